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
// decades. Prints JSON.
//   node bench/records-import.mjs [build/web] [sessions]
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import { BUILD_WEB_DIR, startServer, launchBrowser } from '../tests/helpers.mjs';
import { seed, historyFiles } from './history.mjs';

const require = createRequire(import.meta.url);
const fflate = require('fflate');

const BUILD = path.resolve(process.argv[2] || BUILD_WEB_DIR);
const SESSIONS = Number(process.argv[3] || 11000);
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

// From the round, or from its end's dialog once it played out.
async function backToMenu(page) {
  if (await page.isVisible('#modal-secondary')) await page.click('#modal-secondary');
  else await page.keyboard.press('Escape');
  await page.waitForSelector('#start-button:visible');
}

// The backup chosen in the menu and a round started at once; resolves when
// the page has said what it brought in: { seconds, said, frames }.
async function importWhilePlaying(page, file) {
  const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#import-button')]);
  await page.evaluate(() => {
    window.__imported = new Promise((resolve) => {
      document.addEventListener('lumen-records-imported', (e) => resolve(e.detail), { once: true });
    });
  });
  const t = Date.now();
  await chooser.setFiles(file);
  await startRound(page);
  await page.evaluate(() => { window.__frameStarts = []; window.__framesPlaying = []; });
  const result = await page.evaluate(() => window.__imported);
  const seconds = (Date.now() - t) / 1000;
  const frames = await page.evaluate(frameFigures);
  await backToMenu(page);
  const said = await page.$$eval('#import-message p', (ps) => ps.map((p) => p.textContent));
  return { seconds, result, said, frames };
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
  // A round without an import, for comparison.
  await startRound(page);
  await page.evaluate(() => { window.__frameStarts = []; window.__framesPlaying = []; });
  await page.waitForTimeout(10000);
  figures.roundAlone = await page.evaluate(frameFigures);
  await backToMenu(page);

  figures.import = await importWhilePlaying(page, file);
  figures.importAgain = await importWhilePlaying(page, file);
  await openMenu(page, url);
  // 지난 기록 보기 at once, and once the digests of the sessions brought in
  // are made at the menu (in idle time, as after any long history).
  figures.reportOpenAtOnce = await reportOpen(page);
  t = Date.now();
  for (;;) {
    const made = await page.evaluate(() => new Promise((resolve) => {
      const req = indexedDB.open('orchard_44_sustained_attention.logs');
      req.onsuccess = () => {
        const r = req.result.transaction(['digests']).objectStore('digests').count();
        r.onsuccess = () => { req.result.close(); resolve(r.result); };
      };
    }));
    if (made >= 2 * SESSIONS - 10 || Date.now() - t > 600000) break;
    await new Promise((r) => setTimeout(r, 2000));
  }
  figures.digestsAtMenuSeconds = (Date.now() - t) / 1000;
  figures.reportOpen = await reportOpen(page);
  figures.frameMs = FRAME_MS;
} finally {
  await browser.close();
  await server.close();
  await fsp.rm(profile, { recursive: true, force: true });
  await fsp.rm(scratch, { recursive: true, force: true });
}
console.log(JSON.stringify(figures, null, 2));
