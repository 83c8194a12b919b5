// Measures the browser build in headless Chromium: page load to the first
// state handed to the page, passes of the game loop per second, each
// picture's shown time and passes against its nominal frames, and the main
// thread's time in the game's frame callbacks (the page's own calls taken
// out): at the browser's normal rate, at that rate with the kept frame turned
// off (every pass composed, as before it was kept), with the frame-rate limit
// off, and with animation frames coming 60, 50 and 30 times a second
// (web/tests/frame-rate.mjs). The normal rate is measured three times and
// the run with the median main-thread time is reported.
//   node bench/timing.mjs [build/web] > timing-browser.json
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { BUILD_WEB_DIR, CHROMIUM, startServer } from '../tests/helpers.mjs';
import { throttleAnimationFrames } from '../tests/frame-rate.mjs';
import { instrument } from './instrument.mjs';

const BASE_ARGS = ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync'];
const FAST_ARGS = ['--disable-gpu-vsync', '--disable-frame-rate-limit'];

function stats(values) {
  const v = [...values].sort((a, b) => a - b);
  const at = (p) => v[Math.min(v.length - 1, Math.round(p * (v.length - 1)))];
  const mean = v.reduce((a, b) => a + b, 0) / v.length;
  return { count: v.length, mean, p50: at(0.5), p99: at(0.99), max: v[v.length - 1] };
}

async function measure(url, { fast = false, hz = 0, fresh = false } = {}) {
  const profile = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-bench-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: fast ? [...BASE_ARGS, ...FAST_ARGS] : BASE_ARGS,
    viewport: { width: 1440, height: 900 },
  });
  try {
    const page = context.pages()[0] || await context.newPage();
    await page.addInitScript(instrument, fresh);
    if (hz) await page.addInitScript(throttleAnimationFrames, hz);
    await page.goto(url);
    await page.waitForFunction(() => window.__orchardStates.length > 0, null, { timeout: 60000 });
    const startup = await page.evaluate(() => window.__orchardStates[0].t);
    await page.keyboard.press('Space');  // the menu's start button has the focus
    await page.waitForFunction(() => window.__orchardStates.some((s) => s.text.includes('"hudVisible": true')));
    await page.waitForTimeout(500);
    await page.keyboard.press('Space');  // the pictures begin
    await page.waitForFunction(
      () => window.__orchardStates.some((s) => s.text.includes('"modalVisible": true')),
      null, { timeout: 60000 });
    const { states, log, work } = await page.evaluate(() => ({
      states: window.__orchardStates, log: window.__lumenPassLog, work: window.__orchardWork }));

    // Each picture begins with the state whose "장 N / 12" first shows N while running.
    const running = states.filter((s) => s.text.includes('찾는 그림') || s.text.includes('\\ucc3e\\ub294'));
    const starts = [];
    let last = '';
    for (const s of running) {
      const m = s.text.match(/"leftLines": \["[^"]*", "([^"]*)"\]/);
      if (m && m[1] !== last) { starts.push(s); last = m[1]; }
    }
    const endState = states.find((s) => s.t > starts[0].t && s.text.includes('"modalVisible": true'));
    // Passes run before each state was handed over.
    const passesBefore = (s) => log.slice(0, s.log).filter((x) => x > 0).length;
    const picture_passes = starts.map((s, i) => passesBefore(i + 1 < starts.length ? starts[i + 1] : endState) - passesBefore(s));
    const end = endState.t;
    const startTimes = starts.map((s) => s.t);
    const frame = 1000 / 60;
    const pictures = startTimes.map((t, i) => (i + 1 < startTimes.length ? startTimes[i + 1] : end) - t);
    const nominal = pictures.map((_, i) => (i === 0 ? 74 : 75) * frame);
    const inRound = log.filter((x) => Math.abs(x) >= startTimes[0] && Math.abs(x) <= end);
    const passes = inRound.filter((x) => x > 0);
    const seconds = (end - startTimes[0]) / 1000;
    // One callback may run several passes, all noted with its time.
    const callbacks = new Set(inRound.map((x) => Math.abs(x))).size;
    const roundWork = work.filter(([t]) => t >= startTimes[0] && t <= end).map(([, d]) => d);
    return {
      mode: hz ? `animation frames ${hz} a second` : fast ? 'frame-rate limit off'
        : fresh ? 'normal rate, every pass composed' : 'normal rate',
      retained: !fresh,
      game_main_thread_ms_per_s: roundWork.reduce((a, b) => a + b, 0) / seconds,
      game_callback_ms: stats(roundWork),
      startup_to_first_state_ms: startup,
      callbacks_per_second: callbacks / seconds,
      passes_per_second: passes.length / seconds,
      round_ms: end - startTimes[0],
      round_nominal_ms: 899 * frame,
      round_off_frames: (end - startTimes[0]) / frame - 899,
      picture_passes,
      picture_ms: pictures.map((x) => Math.round(x * 10) / 10),
      picture_error_ms: stats(pictures.map((x, i) => Math.abs(x - nominal[i]))),
      pass_interval_ms: stats(passes.slice(1).map((t, i) => t - passes[i])),
    };
  } finally {
    await context.close().catch(() => {});
    await fsp.rm(profile, { recursive: true, force: true }).catch(() => {});
  }
}

const root = path.resolve(process.argv[2] || BUILD_WEB_DIR);
const server = await startServer(root);
try {
  const results = [];
  // The normal rate three times: its main-thread figure varies from run to
  // run by a tenth on a shared machine, so the run with the median stands.
  const normal = [];
  for (let i = 0; i < 3; i++) normal.push(await measure(server.url, {}));
  normal.sort((a, b) => a.game_main_thread_ms_per_s - b.game_main_thread_ms_per_s);
  results.push({ ...normal[1], game_main_thread_ms_per_s_runs: normal.map((m) => m.game_main_thread_ms_per_s) });
  for (const options of [{ fresh: true }, { fast: true }, { hz: 60 }, { hz: 50 }, { hz: 30 }]) {
    results.push(await measure(server.url, options));
  }
  process.stdout.write(JSON.stringify(results, null, 2) + '\n');
} finally {
  await server.close();
}
