// The browser's log store under ten years of daily play: seeds the store of
// a fresh profile with `sessions` sessions (default 11,000) and their
// per-picture rows (about a million), made from the column lists report.js
// exports, then measures in headless Chromium, on the real build:
//   - the digests of older sessions made in idle time at the menu,
//   - 지난 기록 보기 opened from the menu, until the report is shown,
//   - a round's end: the longest animation frame of the round and its end,
//     the page's share of it (handing the rows to the store), and the time
//     until the store has kept them,
// the last also for a store of 10 sessions. Prints JSON.
//   node bench/store-history.mjs [build/web] [sessions]
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { BUILD_WEB_DIR, startServer, launchBrowser } from '../tests/helpers.mjs';
import { seed, waitForDigests } from './history.mjs';

const BUILD = path.resolve(process.argv[2] || BUILD_WEB_DIR);
const SESSIONS = Number(process.argv[3] || 11000);

// Before the page's scripts: every animation frame's callback is timed, and
// the store's hand-overs once it is there.
function timing() {
  window.__frames = [];
  window.__keeps = [];
  window.__journal = [];
  const setItem = Storage.prototype.setItem;
  Storage.prototype.setItem = function (key, value) {
    const start = performance.now();
    try {
      return setItem.call(this, key, value);
    } finally {
      if (String(key).includes('.journal.')) window.__journal.push([start, performance.now() - start, String(value).length]);
    }
  };
  const raf = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = (callback) => raf((time) => {
    const start = performance.now();
    try {
      return callback(time);
    } finally {
      window.__frames.push([start, performance.now() - start]);
    }
  });
  const watch = setInterval(() => {
    const store = window.Module && window.Module.lumenLogStore;
    if (!store || store.__timed) return;
    clearInterval(watch);
    const keep = store.keep;
    store.keep = function (json, done) {
      const entry = { at: performance.now(), bytes: json.length };
      window.__keeps.push(entry);
      keep.call(this, json, () => {
        entry.kept = performance.now() - entry.at;
        if (done) done();
      });
      entry.ms = performance.now() - entry.at;
    };
    store.__timed = true;
  }, 1);
}

async function openMenu(page, url) {
  await page.goto(url);
  await page.waitForSelector('#start-button:visible', { timeout: 120000 });
}

const ends = () => {
  const frames = window.__frames.slice();
  const during = (at) => frames.find(([s, d]) => at >= s && at <= s + d);
  const sorted = frames.map(([, d]) => d).sort((a, b) => a - b);
  return {
    frames: frames.length,
    medianFrameMs: sorted[Math.floor(sorted.length / 2)],
    longestFrameMs: sorted.at(-1),
    // When the longest frame came, in ms after the first one.
    longestFrameAtMs: (() => {
      const longest = frames.reduce((a, b) => (b[1] > a[1] ? b : a), frames[0]);
      return longest[0] - frames[0][0];
    })(),
    // Each hand-over of rows to the store: the page's part, the frame it
    // came in, and when the store had kept them.
    handOvers: window.__keeps.map((k) => ({ chars: k.bytes, pageMs: k.ms, frameMs: during(k.at)?.[1],
      keptAfterMs: k.kept })),
    journalWrites: window.__journal.length,
    longestJournalWriteMs: Math.max(0, ...window.__journal.map(([, d]) => d)),
  };
};

// Level 1 played out, its end (the round's rows), then the menu from the
// level's end (the session's row): the figures of each.
async function roundAndSessionEnd(page) {
  const reset = () => page.evaluate(() => { window.__frames = []; window.__keeps = []; window.__journal = []; });
  await reset();
  await page.click('#start-button');
  await page.waitForSelector('#hud:visible');
  await page.keyboard.press('Space');
  await page.waitForSelector('#modal-lines', { state: 'visible', timeout: 120000 });
  await page.waitForTimeout(2000);
  const round = await page.evaluate(ends);
  await reset();
  await page.click('#modal-secondary');
  await page.waitForSelector('#start-button:visible');
  await page.waitForTimeout(2000);
  return { round, session: await page.evaluate(ends) };
}

async function reportOpen(page) {
  const ms = await page.evaluate(() => new Promise((resolve) => {
    const start = performance.now();
    document.addEventListener('lumen-report-shown', () => resolve(performance.now() - start), { once: true });
    document.getElementById('report-button').click();
  }));
  const sessions = await page.evaluate(() => document.querySelectorAll('#report-view tbody tr').length);
  await page.click('#report-close');
  return { ms, tableRows: sessions };
}

const server = await startServer(BUILD);
const results = {};
for (const count of [SESSIONS, 10]) {
  const profile = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-store-bench-'));
  const browser = await launchBrowser({ profile });
  await browser.context.addInitScript(timing);
  const { page } = browser;
  const url = server.url + 'index.html';
  const figures = results[count] = {};
  try {
    await openMenu(page, url);
    let t = Date.now();
    figures.seeded = await page.evaluate(seed, count);
    figures.seedSeconds = (Date.now() - t) / 1000;
    await openMenu(page, url);
    if (count > 10) {
      // Digests of the older sessions, made at the menu in idle time.
      await page.evaluate(() => { window.__frames = []; });
      figures.digestsAtMenuSeconds = await waitForDigests(page, count - 10);
      figures.menuLongestFrameMs = await page.evaluate(() => Math.max(...window.__frames.map(([, d]) => d)));
      figures.reportOpen = [await reportOpen(page), await reportOpen(page)];
      await openMenu(page, url);
      figures.reportOpenAfterLoad = await reportOpen(page);
    }
    figures.ends = await roundAndSessionEnd(page);
    figures.storage = await page.evaluate(() => navigator.storage.estimate());
  } finally {
    await browser.close();
    await fsp.rm(profile, { recursive: true, force: true });
  }
}
await server.close();
console.log(JSON.stringify(results, null, 2));
