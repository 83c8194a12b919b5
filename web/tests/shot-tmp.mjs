import { startServer, launchBrowser } from '/work/wt/web-records/web/tests/helpers.mjs';
const server = await startServer(process.env.ROOT);
const b = await launchBrowser({ viewport: { width: 1024, height: 600 } });
await b.page.goto(server.url + 'index.html');
await b.page.waitForSelector('#start-button:visible', { timeout: 60000 });
await b.page.waitForTimeout(500);
for (const [w, h] of (process.argv[2] || '1024x600').split(',').map((s) => s.split('x').map(Number))) {
  await b.page.setViewportSize({ width: w, height: h });
  await b.page.waitForTimeout(300);
  const m = await b.page.evaluate(() => { const el = document.querySelector('#menu'); return [el.scrollHeight, el.clientHeight, Math.round(document.querySelector('.menu-panel').getBoundingClientRect().height)]; });
  console.log(w, h, m);
  await b.page.screenshot({ path: `/tmp/shot-${w}x${h}.png` });
}
await b.close(); await server.close();
