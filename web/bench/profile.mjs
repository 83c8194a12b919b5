// Where the main thread's time goes while a round runs: starts level 1 in
// headless Chromium, samples the main thread with the DevTools profiler for a
// few seconds of running pictures, and prints the functions by their own time
// and by the time spent in them and what they call, per second. Wasm
// functions carry names only in a build linked with --profiling-funcs.
//   node bench/profile.mjs [build/web] [seconds] [rows] [function whose callers to list...]
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { BUILD_WEB_DIR, CHROMIUM, startServer } from '../tests/helpers.mjs';
import { instrument } from './instrument.mjs';

const ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];

function tally(profile) {
  const byId = new Map(profile.nodes.map((n) => [n.id, n]));
  const parent = new Map();
  for (const n of profile.nodes) for (const c of n.children || []) parent.set(c, n.id);
  const name = (n) => {
    const f = n.callFrame;
    const file = f.url ? path.basename(f.url) : '';
    return `${f.functionName || '(anonymous)'} ${file}`.trim();
  };
  const self = new Map();
  const total = new Map();
  const callers = new Map();  // 'callee <- caller' for the functions asked about
  let sampled = 0;
  profile.samples.forEach((id, i) => {
    const dt = (profile.timeDeltas[i + 1] ?? 0) / 1000;  // µs to ms, each sample's share
    const node = byId.get(id);
    sampled += dt;
    self.set(name(node), (self.get(name(node)) || 0) + dt);
    const seen = new Set();
    // The caller past the trampolines between JavaScript and wasm.
    let up = parent.get(id);
    while (up !== undefined && /^(wasm-to-js|js-to-wasm)/.test(name(byId.get(up)))) up = parent.get(up);
    if (up !== undefined && CALLERS_OF.some((c) => name(node).startsWith(c))) {
      const key = `${name(node)}  <-  ${name(byId.get(up))}`;
      callers.set(key, (callers.get(key) || 0) + dt);
    }
    for (let at = id; at !== undefined; at = parent.get(at)) {
      const key = name(byId.get(at));
      if (seen.has(key)) continue;
      seen.add(key);
      total.set(key, (total.get(key) || 0) + dt);
    }
  });
  return { self, total, callers, sampled };
}

const root = path.resolve(process.argv[2] || BUILD_WEB_DIR);
const seconds = Number(process.argv[3] || 8);
const rows = Number(process.argv[4] || 40);
// Further arguments: names whose callers are listed (own time by caller).
const CALLERS_OF = process.argv.slice(5);
const server = await startServer(root);
const profileDir = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-profile-'));
const context = await chromium.launchPersistentContext(profileDir, {
  executablePath: CHROMIUM, headless: true, args: ARGS, viewport: { width: 1440, height: 900 },
});
try {
  const page = context.pages()[0] || await context.newPage();
  await page.addInitScript(instrument, false);
  await page.goto(server.url);
  await page.waitForFunction(() => window.__orchardStates.length > 0, null, { timeout: 60000 });
  await page.keyboard.press('Space');
  await page.waitForFunction(() => window.__orchardStates.some((s) => s.text.includes('"hudVisible": true')));
  await page.waitForTimeout(500);
  await page.keyboard.press('Space');
  await page.waitForTimeout(500);
  const cdp = await context.newCDPSession(page);
  await cdp.send('Profiler.enable');
  await cdp.send('Profiler.setSamplingInterval', { interval: 50 });
  await cdp.send('Profiler.start');
  await page.waitForTimeout(seconds * 1000);
  const { profile } = await cdp.send('Profiler.stop');
  const { self, total, callers, sampled } = tally(profile);
  const wall = (profile.endTime - profile.startTime) / 1e6;
  const busy = sampled - (self.get('(idle)') || 0) - (self.get('(program)') || 0);
  const show = (title, map) => {
    process.stdout.write(`\n${title} (ms per second)\n`);
    [...map.entries()].sort((a, b) => b[1] - a[1]).slice(0, rows)
      .forEach(([k, v]) => process.stdout.write(`${(v / wall).toFixed(3).padStart(9)}  ${k}\n`));
  };
  process.stdout.write(`sampled ${wall.toFixed(1)} s; busy outside (idle) and (program): ${(busy / wall).toFixed(2)} ms/s\n`);
  show('own time', self);
  show('with callees', total);
  if (CALLERS_OF.length) show('own time by caller', callers);
} finally {
  await context.close().catch(() => {});
  await server.close();
  await fsp.rm(profileDir, { recursive: true, force: true }).catch(() => {});
}
