// Bringing in ten years of another device's records, in headless Chromium on
// the real build: the store of a fresh profile seeded with a decade of this
// browser's own play (`sessions`, default 11,000, about a million picture
// rows), then a backup file of another device's decade chosen through the
// menu's 기록 가져오기 while a round is played. Measures the time until the
// page says what it brought in, and the animation frames meanwhile: the
// longest gap between two frames and how many frames came more than one
// frame late, against the same round played without an import, and the same
// for the frames of play alone (the round's, `hudVisible`), apart from those
// of the round's end and the menu while the import goes on there. Then the
// same backup once more (all already there), and 지난 기록 보기 over both
// decades. The round without an import is played whole before the imports
// and again after them, on the same page, so the two show what the machine's
// own noise gives in the same conditions. Prints JSON. With --frames, stops
// after the imports' rounds (no report); with --on-page, the page has no
// Worker and does the import's reading and comparing itself (as where no
// worker starts).
//   node bench/records-import.mjs [build/web] [sessions] [--frames] [--on-page]
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { BUILD_WEB_DIR, startServer, launchBrowser } from '../tests/helpers.mjs';
import { seed, historyFiles, waitForDigests } from './history.mjs';

const require = createRequire(import.meta.url);
const fflate = require('fflate');

const args = process.argv.slice(2).filter((a) => !a.startsWith('--'));
const FRAMES_ONLY = process.argv.includes('--frames');
const ON_PAGE = process.argv.includes('--on-page');
const BUILD = path.resolve(args[0] || BUILD_WEB_DIR);
const SESSIONS = Number(args[1] || 11000);
const FRAME_MS = 1000 / 60;

// Before the page's scripts: the start of every animation frame, whether a
// round was being played then, and the main thread's long tasks.
function frameClock() {
  window.__frameStarts = [];
  window.__framesPlaying = [];
  window.__longTasks = [];
  let playing = false;
  document.addEventListener('lumen-state', (e) => { playing = !!(e.detail && e.detail.hudVisible === true); });
  try {
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) window.__longTasks.push([Math.round(e.startTime), Math.round(e.duration)]);
    }).observe({ entryTypes: ['longtask'] });
  } catch {
    // no long tasks to see
  }
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((time) => {
    window.__frameStarts.push(performance.now());
    window.__framesPlaying.push(playing);
    return callback(time);
  });
}

const frameFigures = () => {
  const starts = window.__frameStarts;
  const gaps = [];
  const playGaps = [];
  for (let i = 1; i < starts.length; i++) {
    gaps.push(starts[i] - starts[i - 1]);
    if (window.__framesPlaying[i - 1] && window.__framesPlaying[i]) playGaps.push(starts[i] - starts[i - 1]);
  }
  const late = (g) => g > 2 * (1000 / 60) + 1;
  const sorted = gaps.slice().sort((a, b) => a - b);
  return {
    frames: starts.length,
    medianGapMs: sorted[Math.floor(sorted.length / 2)],
    p99GapMs: sorted[Math.floor(sorted.length * 0.99)],
    longestGapMs: sorted.at(-1),
    // Frames that came later than one frame after the one before: each such
    // gap is a frame that waited.
    lateFrames: gaps.filter(late).length,
    // The same while the round was played (its frames of play).
    playFrames: playGaps.length + (playGaps.length > 0 ? 1 : 0),
    playLongestGapMs: playGaps.length > 0 ? Math.max(...playGaps) : null,
    playLateFrames: playGaps.filter(late).length,
    // The longest tasks, [start, ms], beside the import's phases.
    longTasks: window.__longTasks.filter(([s]) => s >= (starts[0] || 0)).sort((a, b) => b[1] - a[1]).slice(0, 8),
  };
};

async function openMenu(page, url) {
  await page.goto(url);
  await page.waitForSelector('#start-button:visible', { timeout: 120000 });
}

// Starts level 1 and its pictures; the round then runs by itself.
async function startRound(page) {
  await page.click('#start-button');
  await page.waitForSelector('#hud:visible');
  await page.keyboard.press('Space');
}

// The page's own thread while a round is played, from Chromium's trace
// (devtools.timeline): start() as the round begins, stop() once it is over,
// then of(frames) with the page's frame starts and whether each was played:
// the time the page's thread spent collecting garbage during play (minor,
// major and incremental marking steps: a heap the import kept on the page
// would show there), and for the late frames of play, how many waited on a
// collection on the page's thread and how many on the page's thread being
// busy for more than a frame of the wait (with what ran then), the others
// having waited on the machine (the page's thread idle).
function pageThreadTrace(cdp, page) {
  let sync = null;
  let events = null;
  return {
    async start() {
      await cdp.send('Tracing.start', {
        traceConfig: { includedCategories: ['devtools.timeline'] }, transferMode: 'ReturnAsStream',
      });
      sync = await page.evaluate(() => { console.timeStamp('records-import-sync'); return performance.now(); });
    },
    async stop() {
      const complete = new Promise((resolve) => cdp.once('Tracing.tracingComplete', resolve));
      await cdp.send('Tracing.end');
      const { stream } = await complete;
      const pieces = [];
      for (;;) {
        const c = await cdp.send('IO.read', { handle: stream, size: 1 << 22 });
        pieces.push(c.base64Encoded ? Buffer.from(c.data, 'base64').toString('utf8') : c.data);
        if (c.eof) break;
      }
      await cdp.send('IO.close', { handle: stream });
      events = JSON.parse(pieces.join('')).traceEvents;
    },
    of(starts, playing) {
      const mark = events.find((e) => e.name === 'TimeStamp' && JSON.stringify(e.args).includes('records-import-sync'));
      if (!mark) return null;
      const offset = mark.ts / 1000 - sync;
      const onPage = events.filter((e) => e.pid === mark.pid && e.tid === mark.tid && e.ph === 'X')
        .map((e) => ({ name: e.name, from: e.ts / 1000 - offset, to: (e.ts + (e.dur || 0)) / 1000 - offset,
          heap: e.args?.usedHeapSizeBefore, fn: e.args?.data?.functionName }));
      const played = starts.filter((_, i) => playing[i]);
      const from = played[0];
      const to = played.at(-1);
      const during = onPage.filter((e) => e.to >= from && e.from <= to);
      const sum = (names) => +during.filter((e) => names.includes(e.name))
        .reduce((n, e) => n + (e.to - e.from), 0).toFixed(1);
      const gcs = during.filter((e) => ['MinorGC', 'MajorGC', 'V8.GC_MC_INCREMENTAL'].includes(e.name));
      const work = during.filter((e) => WORK.includes(e.name));
      let lateWithGc = 0;
      const busy = [];
      for (let i = 1; i < starts.length; i++) {
        if (!playing[i - 1] || !playing[i] || starts[i] - starts[i - 1] <= 2 * FRAME_MS + 1) continue;
        const a = starts[i - 1];
        const b = starts[i];
        if (gcs.some((e) => e.to > a && e.from < b)) lateWithGc += 1;
        // The page thread's time within the wait: the union of what ran.
        const spans = work.filter((e) => e.to > a && e.from < b)
          .map((e) => [Math.max(a, e.from), Math.min(b, e.to), e]).sort((x, y) => x[0] - y[0]);
        let ms = 0;
        let end = a;
        for (const [from, to] of spans) {
          if (to > end) ms += to - Math.max(from, end);
          end = Math.max(end, to);
        }
        if (ms > FRAME_MS) {
          const what = spans.filter(([from, to]) => to - from > 4)
            .map(([from, to, e]) => `${e.name}${e.fn ? ' ' + e.fn : ''} ${Math.round(to - from)}`);
          busy.push({ gapMs: Math.round(b - a), busyMs: Math.round(ms), what: what.slice(0, 4) });
        }
      }
      return {
        minorGcMs: sum(['MinorGC']), majorGcMs: sum(['MajorGC']), markingMs: sum(['V8.GC_MC_INCREMENTAL']),
        longestGcMs: +Math.max(0, ...gcs.map((e) => e.to - e.from)).toFixed(1),
        // The page's heap before its largest collection during play, in MB.
        heapMB: +(Math.max(0, ...gcs.map((e) => e.heap || 0)) / 1e6).toFixed(1),
        lateFramesWithGc: lateWithGc,
        lateFramesPageBusy: busy.length,
        busy: busy.slice(0, 6),
      };
    },
  };
}

// What the page's thread runs, as the trace names it.
const WORK = ['FunctionCall', 'TimerFire', 'FireAnimationFrame', 'EventDispatch', 'FireIdleCallback',
  'EvaluateScript', 'v8.compile', 'ParseHTML', 'UpdateLayoutTree', 'Layout', 'Paint', 'PrePaint', 'Layerize',
  'HitTest', 'MinorGC', 'MajorGC', 'V8.GC_MC_INCREMENTAL'];

const playedFrames = (page) => page.evaluate(() => [window.__frameStarts, window.__framesPlaying]);

// From the round, or from its end's dialog once it played out.
async function backToMenu(page) {
  if (await page.isVisible('#modal-secondary')) await page.click('#modal-secondary');
  else await page.keyboard.press('Escape');
  await page.waitForSelector('#start-button:visible');
}

// The backup chosen in the menu and a round started at once; resolves when
// the page has said what it brought in: { seconds, said, frames }.
async function importWhilePlaying(page, trace, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#import-button')]);
  await page.evaluate(() => {
    window.__imported = new Promise((resolve) => {
      document.addEventListener('lumen-records-imported', (e) => resolve(e.detail), { once: true });
    });
  });
  const t = Date.now();
  await chooser.setFiles(file);
  await startRound(page);
  const pageThread = await traceTheRound(page, trace);
  const result = await page.evaluate(() => window.__imported);
  const seconds = (Date.now() - t) / 1000;
  const frames = await page.evaluate(frameFigures);
  await backToMenu(page);
  const said = await page.$$eval('#import-message p', (ps) => ps.map((p) => p.textContent));
  return { seconds, result, said, frames: { ...frames, pageThread } };
}

// The round under way played to its end, its frames counted afresh, with the
// page's thread traced meanwhile: what the thread did in the played frames.
async function traceTheRound(page, trace) {
  await page.evaluate(() => { window.__frameStarts = []; window.__framesPlaying = []; });
  await trace.start();
  await page.waitForSelector('#modal-secondary:visible', { timeout: 120000 });
  await trace.stop();
  return trace.of(...await playedFrames(page));
}

// A whole round without an import: its frames from its start to its end.
async function roundAlone(page, trace) {
  await startRound(page);
  const pageThread = await traceTheRound(page, trace);
  const frames = await page.evaluate(frameFigures);
  await backToMenu(page);
  return { ...frames, pageThread };
}

async function reportOpen(page) {
  const ms = await page.evaluate(() => new Promise((resolve) => {
    const start = performance.now();
    document.addEventListener('lumen-report-shown', () => resolve(performance.now() - start), { once: true });
    document.getElementById('report-button').click();
  }));
  const rows = await page.evaluate(() => document.querySelectorAll('#report-view tbody tr').length);
  await page.click('#report-close');
  return { ms, tableRows: rows };
}

const server = await startServer(BUILD);
const profile = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-import-bench-'));
const scratch = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-import-files-'));
const browser = await launchBrowser({ profile });
await browser.context.addInitScript(frameClock);
if (ON_PAGE) await browser.context.addInitScript(() => { window.Worker = undefined; });
const { page } = browser;
const url = server.url + 'index.html';
const figures = {};
try {
  await openMenu(page, url);
  let t = Date.now();
  figures.seeded = await page.evaluate(seed, SESSIONS);
  figures.seedSeconds = (Date.now() - t) / 1000;

  // Another device's decade, as its backup file.
  const columns = await page.evaluate(() => ({
    sessions: window.OrchardReport.SESSION_COLUMNS, pictures: window.OrchardReport.PICTURE_COLUMNS,
  }));
  t = Date.now();
  const other = historyFiles(SESSIONS, columns);
  const zip = fflate.zipSync({
    'orchard_44_sustained_attention_sessions.csv': Buffer.from(other.sessions),
    'orchard_44_sustained_attention_pictures.csv': Buffer.from(other.pictures),
    'backup.json': Buffer.from(JSON.stringify({ game: 'orchard_44_sustained_attention', device: 'iPad · Safari',
      made_at: '2026-12-01T10:00:00' })),
  }, { level: 6 });
  const file = path.join(scratch, '그림 파수꾼 기록 2026-12-01.zip');
  fs.writeFileSync(file, zip);
  figures.backup = {
    sessions: other.sessionRows, pictureRows: other.pictureRows,
    csvMB: +((other.sessions.length + other.pictures.length) / 1e6).toFixed(1),
    zipMB: +(zip.length / 1e6).toFixed(1), madeSeconds: (Date.now() - t) / 1000,
  };

  await openMenu(page, url);
  // A round without an import, for comparison, before and after the imports.
  const trace = pageThreadTrace(await browser.context.newCDPSession(page), page);
  figures.roundAlone = await roundAlone(page, trace);
  figures.import = await importWhilePlaying(page, trace, file);
  figures.importAgain = await importWhilePlaying(page, trace, file);
  figures.roundAloneAfter = await roundAlone(page, trace);
  figures.frameMs = FRAME_MS;
  if (!FRAMES_ONLY) {
    await openMenu(page, url);
    // 지난 기록 보기 at once, and once the digests of the sessions brought in
    // are made at the menu (in idle time, as after any long history).
    figures.reportOpenAtOnce = await reportOpen(page);
    figures.digestsAtMenuSeconds = await waitForDigests(page, 2 * SESSIONS - 10, 600000);
    figures.reportOpen = await reportOpen(page);
  }
} finally {
  await browser.close();
  await server.close();
  await fsp.rm(profile, { recursive: true, force: true });
  await fsp.rm(scratch, { recursive: true, force: true });
}
console.log(JSON.stringify(figures, null, 2));
