// What the page costs the browser, beside what a page doing nothing of the
// game costs it, each pair measured in turn in one run on one machine:
//
// - the main thread's time per second while a round's pictures run, against
//   a bare page of the same canvas whose requestAnimationFrame loop does
//   nothing (Chromium's own count of the renderer's main-thread tasks,
//   DevTools' Performance.getMetrics: TaskDuration, and its CPU time,
//   ThreadTime; the renderer process's CPU time, ProcessTime, beside them);
// - page load to the game's first state handed to the page, against a bare
//   page that fetches the game's three files (its program, its WebAssembly,
//   its data) and compiles the WebAssembly; each load cold, in a fresh
//   profile.
//
//   node bench/page-cost.mjs [build/web] [runs] [seconds] [--before=<build>] [--gpu] > page-cost.json
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { BUILD_WEB_DIR, CHROMIUM, gameFacts, startServer } from '../tests/helpers.mjs';

// As the other browser benches: no GPU, so the page is composited in
// software and a WebGL canvas that changed is read back by the page's thread.
// --gpu: composited on a GPU (SwiftShader's), as where the browser has one.
const GPU = process.argv.includes('--gpu');
const ARGS = ['--no-sandbox', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  ...(GPU ? ['--use-angle=swiftshader', '--enable-unsafe-swiftshader'] : ['--disable-gpu'])];
const VIEWPORT = { width: 1440, height: 900 };

// A canvas as large as the game's, and an animation-frame loop that does
// nothing.
const BARE_LOOP = `<!doctype html><html><head><meta charset="utf-8"><title>loop</title>
<style>html,body{margin:0;height:100%;background:#000}canvas{display:block;width:100%;height:100%}</style>
</head><body><canvas id="canvas" width="1440" height="900"></canvas><script>
function frame() { requestAnimationFrame(frame); }
requestAnimationFrame(frame);
</script></body></html>`;

// The game's three files fetched at once, the WebAssembly compiled as it
// arrives; window.__bareDone holds the time it is all done.
const bareFetch = (program) => `<!doctype html><html><head><meta charset="utf-8"><title>fetch</title>
</head><body><script>
Promise.all([
  fetch('${program}.js').then((r) => r.text()),
  fetch('${program}.data').then((r) => r.arrayBuffer()),
  WebAssembly.compileStreaming(fetch('${program}.wasm')),
]).then(() => { window.__bareDone = performance.now(); },
        (e) => { window.__bareDone = -1; window.__bareError = String(e); });
</script></body></html>`;

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  const mid = Math.floor(v.length / 2);
  return v.length % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

async function withBrowser(use) {
  const profile = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-page-cost-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: ARGS, viewport: VIEWPORT,
  });
  try {
    return await use(context, context.pages()[0] || await context.newPage());
  } finally {
    await context.close().catch(() => {});
    await fsp.rm(profile, { recursive: true, force: true }).catch(() => {});
  }
}

// The renderer's main thread over `seconds`: its tasks' time and its CPU
// time, in ms per second.
async function mainThread(context, page, seconds) {
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const read = async () => {
    const { metrics } = await cdp.send('Performance.getMetrics');
    const m = Object.fromEntries(metrics.map(({ name, value }) => [name, value]));
    return { task: m.TaskDuration, cpu: m.ThreadTime, process: m.ProcessTime, at: performance.now() };
  };
  const from = await read();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const to = await read();
  await cdp.detach().catch(() => {});
  const wall = (to.at - from.at) / 1000;
  return {
    task_ms_per_s: ((to.task - from.task) * 1000) / wall,
    cpu_ms_per_s: ((to.cpu - from.cpu) * 1000) / wall,
    renderer_cpu_ms_per_s: ((to.process - from.process) * 1000) / wall,
  };
}

// The states the game hands to the page, each with its time.
function keepStates() {
  window.__states = [];
  let ui;
  Object.defineProperty(window, '__lumenGameUi', {
    configurable: true,
    get: () => ui,
    set: (value) => {
      ui = value;
      if (value && typeof value.setState === 'function' && !value.__kept) {
        const original = value.setState.bind(value);
        value.setState = (text) => {
          window.__states.push({ t: performance.now(), text });
          return original(text);
        };
        value.__kept = true;
      }
    },
  });
}

const hasState = (what) => window.__states.some((s) => s.text.includes(what));

async function roundCost(url, seconds) {
  return withBrowser(async (context, page) => {
    await page.addInitScript(keepStates);
    await page.goto(url);
    await page.waitForFunction(() => window.__states.length > 0, null, { timeout: 60000 });
    await page.keyboard.press('Space');  // level 1: its target picture
    await page.waitForFunction(hasState, '"hudVisible": true');
    await page.waitForTimeout(500);
    await page.keyboard.press('Space');  // the pictures begin
    await page.waitForFunction(hasState, '"phase": "running"');
    await page.waitForTimeout(500);
    const cost = await mainThread(context, page, seconds);
    // Still running at the end: the round's end (a dialog) was not measured.
    const running = await page.evaluate(() => !window.__states.at(-1).text.includes('"modalVisible": true'));
    if (!running) throw new Error(`the round ended within ${seconds} s: measure fewer seconds`);
    return cost;
  });
}

async function loopCost(url, seconds) {
  return withBrowser(async (context, page) => {
    await page.goto(url);
    await page.waitForTimeout(1000);
    return mainThread(context, page, seconds);
  });
}

async function firstState(url) {
  return withBrowser(async (context, page) => {
    await page.addInitScript(keepStates);
    await page.goto(url);
    await page.waitForFunction(() => window.__states.length > 0, null, { timeout: 60000 });
    return page.evaluate(() => window.__states[0].t);
  });
}

async function bareFetchTime(url) {
  return withBrowser(async (context, page) => {
    await page.goto(url);
    await page.waitForFunction(() => window.__bareDone !== undefined, null, { timeout: 60000 });
    const { done, error } = await page.evaluate(() => ({ done: window.__bareDone, error: window.__bareError }));
    if (done < 0) throw new Error(`the bare page could not fetch the game's files: ${error}`);
    return done;
  });
}

// --before=<folder>: another build (the one before a change), measured in
// turn with this one and the bare pages, in the same conditions.
const args = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const before = process.argv.slice(2).find((a) => a.startsWith('--before='));
const root = path.resolve(args[0] || BUILD_WEB_DIR);
const runs = Number(args[1] || 5);
// A level-1 round's pictures run 15 s; the measure starts half a second in.
const seconds = Number(args[2] || 10);
const program = gameFacts().facts.program || 'orchard_44';
const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-bare-'));
await fsp.writeFile(path.join(dir, 'loop.html'), BARE_LOOP);
await fsp.writeFile(path.join(dir, 'fetch.html'), bareFetch(program));
const server = await startServer(root, {
  '/bare-loop.html': path.join(dir, 'loop.html'),
  '/bare-fetch.html': path.join(dir, 'fetch.html'),
});
const builds = [{ name: 'build', url: server.url }];
if (before) {
  const other = await startServer(path.resolve(before.slice('--before='.length)));
  builds.push({ name: 'before', url: other.url, server: other });
}
try {
  const loop = [];
  const bare = [];
  const round = builds.map(() => []);
  const game = builds.map(() => []);
  for (let i = 0; i < runs; i++) {
    loop.push(await loopCost(server.url + 'bare-loop.html', seconds));
    for (const [b, build] of builds.entries()) round[b].push(await roundCost(build.url, seconds));
    bare.push(await bareFetchTime(server.url + 'bare-fetch.html'));
    for (const [b, build] of builds.entries()) game[b].push(await firstState(build.url));
  }
  const tasks = (list) => list.map((m) => m.task_ms_per_s);
  const cpu = (list) => list.map((m) => m.cpu_ms_per_s);
  const figures = (b) => ({
    main_thread: {
      round_task_ms_per_s: median(tasks(round[b])),
      bare_loop_task_ms_per_s: median(tasks(loop)),
      ratio: median(tasks(round[b])) / median(tasks(loop)),
      round_cpu_ms_per_s: median(cpu(round[b])),
      bare_loop_cpu_ms_per_s: median(cpu(loop)),
      cpu_ratio: median(cpu(round[b])) / median(cpu(loop)),
      round_task_ms_per_s_min: Math.min(...tasks(round[b])),
      bare_loop_task_ms_per_s_min: Math.min(...tasks(loop)),
      round_runs: round[b],
      bare_loop_runs: loop,
    },
    first_state: {
      game_ms: median(game[b]),
      bare_fetch_ms: median(bare),
      ratio: median(game[b]) / median(bare),
      game_ms_min: Math.min(...game[b]),
      bare_fetch_ms_min: Math.min(...bare),
      game_runs: game[b],
      bare_fetch_runs: bare,
    },
  });
  const result = { runs, seconds, compositing: GPU ? 'gpu' : 'software', ...figures(0) };
  if (before) result.before = figures(1);
  process.stdout.write(JSON.stringify(result, null, 2) + '\n');
} finally {
  await server.close();
  for (const build of builds) if (build.server) await build.server.close();
  await fsp.rm(dir, { recursive: true, force: true }).catch(() => {});
}
