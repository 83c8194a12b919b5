// The browser's lasting store of the logs, with the real build in build/web/:
// a first open of IndexedDB that fails or never answers, two windows of one
// browser playing in turn (with and without Web Locks), the storage filling
// up and being emptied by the browser, and the store of the build before
// moving over; skipped when the build is not there. Then the store's own
// parts in blank pages, which need no build.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  BUILD_WEB_DIR, REPO_DIR, TESTS_DIR, startServer, launchBrowser, waitFor, storedLog, rowsOf, readabilityProblems,
  screenshot, pressEachPicture, seedStore,
  inRecords,
  standInWrite,
} from './helpers.mjs';

const BUILT = fs.existsSync(path.join(BUILD_WEB_DIR, 'orchard_44.js'));
const SKIP = BUILT ? false : `no browser build in ${path.relative(REPO_DIR, BUILD_WEB_DIR)} (make web-build)`;

const GAME = 'orchard_44_sustained_attention';
const STOPPED = '게임이 멈췄습니다. 페이지를 새로 고쳐 주세요.';
const NOT_KEPT = '지금은 기록을 저장하지 못하고 있습니다. 게임은 그대로 하실 수 있고, 저장할 수 있게 되면 그동안의 기록을 저장합니다.';
const FULL = '저장 공간이 가득 차서 지금은 기록을 저장하지 못하고 있습니다. 게임은 그대로 하실 수 있습니다.';
const UNREADABLE = '지금은 저장된 기록을 불러올 수 없습니다. 잠시 뒤에 다시 해 보세요.';
const EMPTIED = '브라우저가 저장 공간을 비우면서 지난 기록을 지웠습니다. 새 기록은 다시 저장합니다.';
const OLD_STORE = JSON.parse(fs.readFileSync(path.join(TESTS_DIR, 'fixtures', 'store-of-the-build-before.json'), 'utf8'));
const LEVEL_TIMEOUT = 120000;
// Without Web Locks: how old a window's last beat is when another window
// takes it for gone (ten minutes, as the README says).
const GONE_AFTER_MS = 10 * 60 * 1000;

// Without Web Locks: moves the clock of the store's window in `page` on to
// `age` milliseconds after the last beat under `beatKey`; the store looks at
// the windows at once, by that time. The beat's time.
async function beatAged(page, beatKey, age) {
  const at = await page.evaluate(({ beatKey, age }) => {
    const beat = Number(localStorage.getItem(beatKey));
    window.Module.lumenLogStore.setClock(() => beat + age);
    return beat;
  }, { beatKey, age });
  assert.ok(at > 0, `a beat under ${beatKey}`);
  return at;
}

const browserClock = (page) => page.evaluate(() => window.Module.lumenLogStore.setClock(null));

// Before the page's scripts: every text the storage notice and the failure
// notice showed is kept in window.__said, again when shown again after
// nothing was said; the game notes its passes in window.__lumenPassLog.
function listen() {
  window.__said = [];
  window.__lumenPassLog = [];
  document.addEventListener('DOMContentLoaded', () => {
    for (const id of ['storage-notice', 'notice-text']) {
      const el = document.getElementById(id);
      let last = null;
      const note = () => {
        const shown = id === 'notice-text' ? !document.getElementById('notice').hidden : !el.hidden;
        if (!el.textContent) last = null;
        if (shown && el.textContent && last !== el.textContent) window.__said.push(last = el.textContent);
      };
      new MutationObserver(note).observe(el, { attributes: true, childList: true, characterData: true, subtree: true });
    }
  });
}

// Before the page's scripts: the first open of the game's log database never
// answers, as a hung one, once in each page.
function hangFirstOpen() {
  const open = IDBFactory.prototype.open;
  let hung = false;
  IDBFactory.prototype.open = function (name, ...rest) {
    if (hung || !String(name).endsWith('.logs')) return open.call(this, name, ...rest);
    hung = true;
    return {};
  };
}

function withoutWebLocks() {
  delete Navigator.prototype.locks;
}

// Before the page's scripts: the first open of the game's log database fails
// as a real one can, its upgrade cut short, once in each page.
function failFirstOpen() {
  const open = IDBFactory.prototype.open;
  let failed = false;
  IDBFactory.prototype.open = function (name, ...rest) {
    if (failed || !String(name).endsWith('.logs')) return open.call(this, name, ...rest);
    failed = true;
    const request = open.call(this, `fault-${Math.random()}`, 1);
    request.addEventListener('upgradeneeded', (e) => e.target.transaction.abort());
    return request;
  };
}

let server;
before(async () => {
  if (BUILT) server = await startServer(BUILD_WEB_DIR, { '/blank.html': path.join(TESTS_DIR, 'fixtures', 'blank.html') });
});
after(async () => { await server?.close(); });

async function launch(t) {
  const browser = await launchBrowser();
  t.after(() => browser.close());
  await browser.context.addInitScript(listen);
  return browser;
}

async function openGame(page) {
  await page.goto(server.url + 'index.html');
  await page.waitForSelector('#start-button:visible', { timeout: 60000 });
}

const said = (page) => page.evaluate(() => window.__said);

// Lets the game run `n` more passes: a key that reached the page before has
// been taken by then (each callback of the game reads the input first).
async function gamePasses(page, n = 3) {
  const passes = () => page.evaluate(() => window.__lumenPassLog.filter((x) => x > 0).length);
  const start = await passes();
  await waitFor(async () => (await passes()) >= start + n, { what: `${n} passes of the game`, timeout: 60000 });
}

// A short session: level 1 begun, one press on its second picture, then
// Escape back to the menu.
async function shortSession(page) {
  await page.click('#start-button');
  await page.waitForSelector('#hud:visible');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.querySelector('#hud-left')?.textContent.includes('장 2'));
  await page.keyboard.press('Space');
  await gamePasses(page);  // the press counted before the session ends
  await page.keyboard.press('Escape');
  await page.waitForSelector('#start-button:visible');
}

// Level 1 played out with a press on every picture, then back to the menu.
async function playedLevel(page) {
  await page.click('#start-button');
  await page.waitForSelector('#hud:visible');
  await pressEachPicture(page, { timeout: LEVEL_TIMEOUT });
  await page.click('#modal-secondary');
  await page.waitForSelector('#start-button:visible');
}

// Every session row once, in order, each with its own pictures' rows: one
// run of positions from 1 per session, named by the session's start.
function assertWhole(sessions, pictures, count) {
  const rows = rowsOf(sessions);
  assert.equal(rows.length, count, sessions);
  const starts = rows.map((r) => r.split(',')[2]);
  assert.deepEqual([...starts].sort(), starts, 'in order of writing');
  const bySession = new Map();
  for (const r of rowsOf(pictures).map((line) => line.split(','))) {
    const list = bySession.get(r[10]) || [];
    list.push(Number(r[3]));
    bySession.set(r[10], list);
  }
  assert.equal(bySession.size, count, 'the pictures of every session');
  for (const [id, positions] of bySession) {
    assert.ok(starts.includes(id.slice(0, 19)), `a session row for ${id}`);
    assert.deepEqual(positions, positions.map((_, i) => i + 1), `${id}: every picture once, in order`);
  }
}

// One of the game's logs as the store of the window in `page` holds it:
// what it has kept and what waits to be kept. A row handed to the store, or
// taken from a journal, is there at once, before it is written.
function heldLog(page, kind = 'sessions') {
  return page.evaluate((k) => window.Module.lumenLogStore.readFile(k), kind);
}

// The journals in `page`'s storage that list rows the store has yet to keep
// (a journal of only what leaving would write is a window still playing).
function journalsWaiting(page) {
  return page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes('.journal.')).filter((k) => {
    try {
      return JSON.parse(localStorage.getItem(k)).chunks.length > 0;
    } catch (e) {
      return true;
    }
  }));
}

// The two logs of the game `key` once the store of the window in `page`
// has written all it holds and no journal lists a row still to keep: what
// IndexedDB has then is all there is to come.
async function keptLogs(page, key = GAME) {
  let last;
  await waitFor(async () => {
    last = [await storedLog(page, 'sessions', key), await storedLog(page, 'pictures', key)];
    // A store that cannot be read this moment has not kept all it holds.
    const held = await Promise.all([heldLog(page, 'sessions'), heldLog(page, 'pictures')]).catch(() => null);
    return held !== null && last[0] === held[0] && last[1] === held[1] && (await journalsWaiting(page)).length === 0;
  }, { what: 'the store to keep all it holds', describe: async () => JSON.stringify(await journalsWaiting(page)) });
  return last;
}

async function settledLogs(page, count) {
  await waitFor(async () => rowsOf(await storedLog(page)).length >= count, { what: `${count} rows in the store` });
  return keptLogs(page);
}

describe('the log store', () => {
  test('a first open of IndexedDB that fails costs neither the game nor the history, and the page says so', { skip: SKIP, timeout: 300000 }, async (t) => {
    const { context, page } = await launch(t);
    await openGame(page);
    await shortSession(page);
    const [history, historyPictures] = await settledLogs(page, 1);

    await context.addInitScript(failFirstOpen);
    await page.reload();
    await page.waitForSelector('#start-button:visible', { timeout: 60000 });
    await waitFor(async () => (await said(page)).includes(NOT_KEPT), { what: 'the page to say the rows are not kept' });
    assert.deepEqual(await readabilityProblems(page), []);
    await screenshot(page, 'store-not-kept');
    await playedLevel(page);
    const [sessions, pictures] = await settledLogs(page, 2);
    assert.ok(sessions.startsWith(history), 'the stored sessions are all still there, first');
    assert.ok(pictures.startsWith(historyPictures), 'the stored pictures are all still there, first');
    assertWhole(sessions, pictures, 2);
    assert.match(rowsOf(sessions)[1], /,stopped,.*,ko,0,4,8,0,0,4$/);
    assert.equal(await page.isHidden('#storage-notice'), true, 'nothing to say once the rows are kept');
    assert.deepEqual(await said(page), [NOT_KEPT], 'said once; the game never stopped');
    assert.ok(!(await said(page)).includes(STOPPED));
  });

  test('an open of the store that never answers: the records cannot be read now, nor kept, and are kept once it opens', { skip: SKIP, timeout: 300000 }, async (t) => {
    const { context, page } = await launch(t);
    await context.addInitScript(hangFirstOpen);
    await openGame(page);
    await inRecords(page, async () => {
      await page.click('#download-button');
      await waitFor(async () => (await page.textContent('#download-message')) !== '', { what: 'the download to say something' });
      assert.equal(await page.textContent('#download-message'), UNREADABLE, 'not "nothing kept yet"');
    });
    await waitFor(async () => (await said(page)).includes(NOT_KEPT), { what: 'the page to say the rows are not kept', timeout: 30000 });
    await shortSession(page);
    const [sessions] = await settledLogs(page, 1);
    await waitFor(() => page.isHidden('#storage-notice'), { what: 'nothing to say once the rows are kept' });
    const [download] = await inRecords(page, () => Promise.all([page.waitForEvent('download'), page.click('#download-button')]));
    assert.equal(fs.readFileSync(await download.path(), 'utf8'), sessions);
  });

  for (const locks of [true, false]) {
  test(`two windows of one browser${locks ? '' : ' without Web Locks'} playing in turn keep every row once, and a window that goes is recovered by the other`, { skip: SKIP, timeout: 300000 }, async (t) => {
    const { context, page: a } = await launch(t);
    if (!locks) await context.addInitScript(withoutWebLocks);
    const b = await context.newPage();
    await openGame(a);
    await openGame(b);
    for (const page of [a, b, a, b]) await shortSession(page);
    const [sessions, pictures] = await settledLogs(a, 4);
    assertWhole(sessions, pictures, 4);
    assert.equal(await storedLog(b), sessions, 'both windows read the one store');

    // A window that crashes mid-round: the other one, still playing, takes in
    // the rows it left at once; it writes nothing for a window still there.
    // B hears of A's journal with the open session's row after its store,
    // which listens first, has looked at it.
    const aName = await a.evaluate(() => window.Module.lumenLogStore.open());
    await b.evaluate((key) => {
      window.__heardOpen = false;
      window.addEventListener('storage', (e) => {
        if (e.key !== key || !e.newValue) return;
        if (JSON.parse(e.newValue).unwritten.some((c) => c.file === 'sessions')) window.__heardOpen = true;
      });
    }, `${GAME}.journal.${aName}`);
    await a.click('#start-button');
    await a.waitForSelector('#hud:visible');
    await a.keyboard.press('Space');
    await a.waitForFunction(() => document.querySelector('#hud-left')?.textContent.includes('장 2'));
    await waitFor(() => b.evaluate(() => window.__heardOpen), { what: "B to hear of A's open session" });
    if (locks) {
      // B takes a journal only holding its window's lock: it waits for it.
      await waitFor(() => b.evaluate(async (name) => (await navigator.locks.query()).pending.some((l) => l.name === name),
        `${GAME}.window.${aName}`), { what: "B to wait for A's window to go" });
    }
    assert.equal(rowsOf(await heldLog(b)).length, 4, 'no row for a session still played, kept or to be kept');
    assert.equal(rowsOf(await storedLog(b)).length, 4, 'no row for a session still played');
    const crashed = a.waitForEvent('crash');
    (await context.newCDPSession(a)).send('Page.crash').catch(() => {});
    await crashed;
    if (!locks) {
      // Without Web Locks a crashed window is known by its beat growing old:
      // time passes on B's clock, to just before that and then to it.
      await beatAged(b, `${GAME}.window.${aName}`, GONE_AFTER_MS - 1);
      assert.equal(rowsOf(await heldLog(b)).length, 4, 'not while its last beat is younger than that');
      await beatAged(b, `${GAME}.window.${aName}`, GONE_AFTER_MS);
    }
    const [after, afterPictures] = await settledLogs(b, 5);
    if (!locks) await browserClock(b);
    assert.ok(after.startsWith(sessions) && afterPictures.startsWith(pictures));
    assert.match(rowsOf(after)[4], /,stopped,/);
    await shortSession(b);
    const [last, lastPictures] = await settledLogs(b, 6);
    assertWhole(last, lastPictures, 6);
    assert.deepEqual(await b.evaluate(() => Object.keys(localStorage).filter((k) => k.includes('.journal.'))), [],
      'no journal is left behind');
  });
  }

  test('storage that fills up, and a store the browser empties, are said at each change while play goes on', { skip: SKIP, timeout: 300000 }, async (t) => {
    const { context, page } = await launch(t);
    await openGame(page);
    await shortSession(page);
    await settledLogs(page, 1);

    // The page's storage filled to the brim: the window's journal no longer fits.
    const fill = () => page.evaluate(() => {
      let n = 0;
      for (let size = 1 << 20; size >= 16; size >>= 1) {
        try {
          for (;;) localStorage.setItem(`filler-${n++}`, 'x'.repeat(size));
        } catch (e) {
          // next, a smaller piece
        }
      }
    });
    await fill();
    await shortSession(page);
    await waitFor(async () => (await said(page)).includes(FULL), { what: 'the page to say the storage is full' });
    assert.deepEqual(await readabilityProblems(page), []);
    await screenshot(page, 'store-full');
    const [sessions, pictures] = await settledLogs(page, 2);
    assertWhole(sessions, pictures, 2);
    await page.evaluate(() => {
      for (const key of Object.keys(localStorage)) if (key.startsWith('filler-')) localStorage.removeItem(key);
    });
    await shortSession(page);
    await settledLogs(page, 3);
    await waitFor(() => page.isHidden('#storage-notice'), { what: 'nothing to say once the journal fits again' });

    // Full again: said again.
    await fill();
    await shortSession(page);
    await waitFor(async () => (await said(page)).filter((s) => s === FULL).length === 2,
      { what: 'the page to say again that the storage is full', describe: () => said(page) });
    await settledLogs(page, 4);
    await page.evaluate(() => {
      for (const key of Object.keys(localStorage)) if (key.startsWith('filler-')) localStorage.removeItem(key);
    });
    await shortSession(page);
    await settledLogs(page, 5);
    await waitFor(() => page.isHidden('#storage-notice'), { what: 'nothing to say once the journal fits again' });

    // The browser empties the store under the page.
    const cdp = await context.newCDPSession(page);
    await cdp.send('Storage.clearDataForOrigin', { origin: new URL(server.url).origin, storageTypes: 'indexeddb' });
    await waitFor(async () => (await said(page)).includes(EMPTIED), { what: 'the page to say the store was emptied' });
    await shortSession(page);
    const [again, againPictures] = await settledLogs(page, 1);
    assertWhole(again, againPictures, 1);
    assert.equal(await page.isHidden('#storage-notice'), true, 'said until play began');
    assert.deepEqual(await said(page), [FULL, FULL, EMPTIED]);
  });

  test("the store of the build before moves over once, untouched, with the session its journal held", { skip: SKIP, timeout: 300000 }, async (t) => {
    const { page } = await launch(t);
    await page.goto(server.url + 'blank.html');
    // The build before's database and journal, as it left them.
    await page.evaluate((old) => new Promise((resolve, reject) => {
      for (const [k, v] of Object.entries(old.localStorage)) localStorage.setItem(k, v);
      const req = indexedDB.open(old.database, old.version);
      req.onupgradeneeded = () => {
        const store = req.result.createObjectStore(old.stores[0]);
        for (const index of old.indexes) store.createIndex(index, index, { unique: false });
      };
      req.onsuccess = () => {
        const tx = req.result.transaction(old.stores, 'readwrite');
        for (const e of old.entries) {
          tx.objectStore(old.stores[0]).put({ timestamp: new Date(e.timestamp), mode: e.mode,
            contents: new TextEncoder().encode(e.contents) }, e.key);
        }
        tx.oncomplete = () => { req.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
      req.onerror = () => reject(req.error);
    }), OLD_STORE);
    const oldFile = (kind) => OLD_STORE.entries.find((e) => e.key.endsWith(`_${kind}.csv`)).contents;

    // What the build before would have written at its next load from its
    // journal: each session its file lacks, ended at its last activity.
    const time = (micros) => new Date(micros / 1000).toISOString().slice(0, 19);
    const journal = OLD_STORE.localStorage[`${GAME}.open_session`].trim().split('\n').map((line) => {
      const [status, started, ended, , ...counters] = line.split(' ');
      const end = Math.max(Number(ended), Number(started));
      return `${GAME},${status === '-' ? 'stopped' : status},${time(Number(started))},${time(end)},` +
        `${Math.floor((end - Number(started)) / 1e6)},ko,${counters.join(',')}\r\n`;
    }).filter((row) => !oldFile('sessions').includes(`,${row.split(',')[2]},`));
    assert.ok(journal.length > 0, 'the fixture holds a session its file lacks');

    await openGame(page);
    const expected = [oldFile('sessions') + journal.join(''), oldFile('pictures')];
    await waitFor(async () => (await storedLog(page)) === expected[0],
      { what: 'the sessions moved over', describe: () => storedLog(page) });
    assert.equal(await storedLog(page, 'pictures'), expected[1]);
    const [download] = await inRecords(page,
      () => Promise.all([page.waitForEvent('download'), page.click('#download-pictures-button')]));
    assert.equal(fs.readFileSync(await download.path(), 'utf8'), expected[1]);

    await page.reload();
    await page.waitForSelector('#start-button:visible', { timeout: 60000 });
    // The store tells its id once it was opened and read: what this load
    // moves of the old store is moved by then.
    await page.evaluate(() => window.Module.lumenLogStore.deviceId());
    assert.deepEqual(await keptLogs(page), expected, 'moved once');
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), `${GAME}.open_session`), null,
      "the old journal's sessions are kept");
    const left = await page.evaluate((old) => new Promise((resolve) => {
      const req = indexedDB.open(old.database);
      req.onsuccess = () => {
        const out = [];
        const tx = req.result.transaction(old.stores, 'readonly');
        tx.objectStore(old.stores[0]).openCursor().onsuccess = (e) => {
          const c = e.target.result;
          if (!c) return;
          out.push({ key: c.key, timestamp: c.value.timestamp.getTime(), mode: c.value.mode,
            contents: new TextDecoder().decode(c.value.contents) });
          c.continue();
        };
        tx.oncomplete = () => { req.result.close(); resolve({ version: req.result.version, entries: out }); };
      };
    }), OLD_STORE);
    assert.deepEqual(left, { version: OLD_STORE.version, entries: OLD_STORE.entries }, 'the old store is untouched');
  });
});

// ---- the store's parts in real pages, without the game ------------------------------
//
// The store's scripts loaded into blank pages of one browser and opened for a
// made-up game of its own, with a stand-in for the game's journal: each write
// hands its chunks over and keeps them in the window's journal, beside what
// leaving would write, until the store has them. Needs no build.

const KEY = 'store_test_game';
// The store as a game's program holds it: the series' CSV reader first, no report.
const STORE_SCRIPTS = [path.join(REPO_DIR, 'lumen', 'web', 'csv.js'), ...['log-store-format.js',
  'log-store-legacy.js', 'log-store-digests.js', 'log-store-reader.js', 'log-store.js'].map((f) => path.join(REPO_DIR, 'lumen', 'web', 'store', f))];
const SESSION_HEADER = 'game,status,started_at,ended_at,duration_seconds,language,levels_cleared,' +
  'correct_actions,wrong_actions,hints_used,restarts,score\r\n';
const PICTURE_HEADER = 'game,session_started_at,level,position,picture,target,pressed,outcome,response_ms,shown_ms,session_id\r\n';
const sessionRow = (status, started, ended = started) => `${KEY},${status},${started},${ended},0,ko,0,1,0,0,0,1\r\n`;
const pictureRows = (id, positions) => positions.map((n) =>
  `${KEY},${id.slice(0, 19)},1,${n},사과,1,1,hit,500,900,${id}\r\n`).join('');
const headers = (kind) => ({ uid: `${kind}.header`, file: `${kind}.header`, session: '',
  text: kind === 'sessions' ? SESSION_HEADER : PICTURE_HEADER });

let blankServer;
before(async () => {
  blankServer = await startServer(path.join(REPO_DIR, 'web'), { '/blank.html': path.join(TESTS_DIR, 'fixtures', 'blank.html') });
});
after(async () => { await blankServer?.close(); });

// A window of the made-up game in a new page of `context`: { page, name }.
// Every 'lumen-log-store' event it hears is kept in window.__told.
async function storeWindow(context) {
  const page = await context.newPage();
  await page.goto(blankServer.url + 'blank.html');
  await page.evaluate(() => {
    window.Module = {};
    window.__told = [];
    document.addEventListener('lumen-log-store', (e) => window.__told.push(e.detail));
  });
  for (const file of STORE_SCRIPTS) await page.addScriptTag({ path: file });
  const name = await page.evaluate((key) => window.Module.lumenLogStore.open(key), KEY);
  return { page, name };
}

// A write of the stand-in game in window `w` (helpers' gameWrite).
const gameWrite = (w, chunks, unwritten = []) => standInWrite(w, KEY, chunks, unwritten);

const keysOf = (page) => page.evaluate(() => Object.keys(localStorage).sort());

// The two files' headers and, for each of `days` in that order (written in
// that order), a completed session begun then and two picture rows, its id
// `id(day)`, the chunks' uids starting with `prefix`.
function sessionsOfDays(days, id, prefix) {
  return [
    { uid: 'sessions.header', file: 'sessions.header', session: '', text: SESSION_HEADER },
    { uid: 'pictures.header', file: 'pictures.header', session: '', text: PICTURE_HEADER },
    ...days.flatMap((day, n) => [
      { uid: `${prefix}:s${n}`, file: 'sessions', session: id(day), text: sessionRow('completed', day) },
      { uid: `${prefix}:p${n}`, file: 'pictures', session: id(day), text: pictureRows(id(day), [1, 2]) }]),
  ];
}

// The store's scripts on a blank page, with the game's report, whose
// digests the store keeps for it.
async function storeWithReport(page) {
  await page.evaluate(() => { window.Module = {}; });
  for (const file of STORE_SCRIPTS) await page.addScriptTag({ path: file });
  await page.addScriptTag({ path: path.join(REPO_DIR, 'web', 'report', 'report-data.js') });
}

describe("the log store's parts in two real pages", () => {
  test('without Web Locks a window recovers only the journal of a window that left or whose beat is old', async (t) => {
    const { context, page: first, close } = await launchBrowser();
    t.after(close);
    await first.close();
    await context.addInitScript(() => {
      delete Navigator.prototype.locks;
      // What every transaction that writes chunks asks for.
      const transaction = IDBDatabase.prototype.transaction;
      window.__durability = [];
      IDBDatabase.prototype.transaction = function (stores, mode, options) {
        if (mode === 'readwrite' && [].concat(stores).includes('chunks')) window.__durability.push(options?.durability);
        return transaction.apply(this, arguments);
      };
    });
    const a = await storeWindow(context);
    const b = await storeWindow(context);
    assert.equal(await a.page.evaluate(() => navigator.locks), undefined);

    // A's first write of a session: round 1's rows, with the session's
    // "stopped" row and round 2's rows so far waiting in its journal.
    const s1 = '2026-12-17T10:00:00.000001';
    const round = (w, n, id, positions) => ({ uid: `${w.name}:${n}`, file: 'pictures', session: id, text: pictureRows(id, positions) });
    // What leaving now would write: the open round's rows, the session's row.
    const openRound = (w, id, positions) => [headers('pictures'),
      { uid: `${w.name}:u:pictures:${id}`, file: 'pictures', session: id, text: pictureRows(id, positions) }];
    const stoppedRow = (w, id) => [headers('sessions'),
      { uid: `${w.name}:u:sessions:${id}`, file: 'sessions', session: id, text: sessionRow('stopped', id.slice(0, 19)) }];
    await gameWrite(a, [headers('pictures'), round(a, 1, s1, [1, 2])], [...openRound(a, s1, [3]), ...stoppedRow(a, s1)]);
    await waitFor(async () => (await storedLog(b.page, 'pictures', KEY)) === PICTURE_HEADER + pictureRows(s1, [1, 2]),
      { what: "A's first rows", describe: () => storedLog(b.page, 'pictures', KEY) });
    // B looks at the windows with A's last beat just younger than a gone
    // window's.
    await beatAged(b.page, `${KEY}.window.${a.name}`, GONE_AFTER_MS - 1);
    assert.equal(await heldLog(b.page, 'sessions'), null, 'no row for a session A still plays, kept or to be kept');
    await browserClock(b.page);

    // A ends the session: its row and round 2's rows, then nothing waits.
    await gameWrite(a, [headers('sessions'), { uid: `${a.name}:2`, file: 'sessions', session: s1,
      text: sessionRow('completed', s1.slice(0, 19)) }, round(a, 3, s1, [3, 4])]);
    await waitFor(async () => !(await keysOf(a.page)).includes(`${KEY}.journal.${a.name}`), { what: "A's journal emptied" });
    const [sessions1, pictures1] = await keptLogs(b.page, KEY);
    assert.equal(sessions1, SESSION_HEADER + sessionRow('completed', s1.slice(0, 19)));
    assert.equal(pictures1, PICTURE_HEADER + pictureRows(s1, [1, 2, 3, 4]), 'each picture once');

    // A leaves mid-session: B recovers what its leaving would write, at once.
    // While A is there, B looking at the windows (now, by the browser's
    // clock) takes nothing of it.
    const s2 = '2026-12-17T10:05:00.000002';
    await gameWrite(a, [round(a, 4, s2, [1])], stoppedRow(a, s2));
    await waitFor(async () => (await heldLog(b.page, 'pictures') || '').includes(s2), { what: "A's rows of its second session" });
    await browserClock(b.page);
    assert.equal(rowsOf(await heldLog(b.page, 'sessions')).length, 1, 'no row for the session A still plays');
    await a.page.goto('about:blank');
    await waitFor(async () => rowsOf(await storedLog(b.page, 'sessions', KEY)).length === 2,
      { what: "B to recover the journal of A, which left", timeout: 10000 });
    assert.equal(rowsOf(await storedLog(b.page, 'sessions', KEY))[1], sessionRow('stopped', s2.slice(0, 19)).trim());

    // C crashes mid-session: its journal stays until its last beat is old.
    const c = await storeWindow(context);
    const s3 = '2026-12-17T10:10:00.000003';
    await gameWrite(c, [round(c, 1, s3, [1])], stoppedRow(c, s3));
    await waitFor(async () => (await storedLog(b.page, 'pictures', KEY) || '').includes(s3), { what: "C's rows" });
    const crashed = c.page.waitForEvent('crash');
    (await context.newCDPSession(c.page)).send('Page.crash').catch(() => {});
    await crashed;
    // Time passes on B's clock: C's last beat grows old, to just before a
    // gone window's and then to it.
    await beatAged(b.page, `${KEY}.window.${c.name}`, GONE_AFTER_MS - 1);
    assert.equal(rowsOf(await heldLog(b.page, 'sessions')).length, 2, 'a beat younger than that keeps the journal');
    assert.ok((await keysOf(b.page)).includes(`${KEY}.journal.${c.name}`), "C's journal is left");
    await beatAged(b.page, `${KEY}.window.${c.name}`, GONE_AFTER_MS);
    await waitFor(async () => rowsOf(await storedLog(b.page, 'sessions', KEY)).length === 3,
      { what: 'B to recover the journal of C, whose beat is old', timeout: 20000 });
    // Once the journal is taken in, B marks C's beat as taken.
    await waitFor(async () => /^taken /.test(await b.page.evaluate((k) => localStorage.getItem(k), `${KEY}.window.${c.name}`) || ''),
      { what: "B to mark C's window taken" });
    await browserClock(b.page);

    // D is frozen by the browser mid-session for longer than a beat may be
    // old, and taken for gone; back again, it ends that session: its row
    // stays the one written for it, once, and no picture is written twice.
    const d = await storeWindow(context);
    const s4 = '2026-12-17T10:15:00.000004';
    await gameWrite(d, [round(d, 1, s4, [1])], [...openRound(d, s4, [2]), ...stoppedRow(d, s4)]);
    await waitFor(async () => (await storedLog(b.page, 'pictures', KEY) || '').includes(s4), { what: "D's rows" });
    const dCdp = await context.newCDPSession(d.page);
    await dCdp.send('Page.setWebLifecycleState', { state: 'frozen' });
    await b.page.evaluate((k) => localStorage.setItem(k, String(Date.now() - 24 * 60 * 60 * 1000)), `${KEY}.window.${d.name}`);
    await waitFor(async () => rowsOf(await storedLog(b.page, 'sessions', KEY)).length === 4,
      { what: 'B to take D for gone', timeout: 20000 });
    await dCdp.send('Page.setWebLifecycleState', { state: 'active' });
    await gameWrite(d, [headers('sessions'), { uid: `${d.name}:2`, file: 'sessions', session: s4,
      text: sessionRow('completed', s4.slice(0, 19)) }, round(d, 3, s4, [2, 3])]);
    await waitFor(async () => !(await keysOf(d.page)).includes(`${KEY}.journal.${d.name}`), { what: "D's journal emptied" });
    await d.page.goto('about:blank');
    await waitFor(async () => !(await keysOf(b.page)).some((k) => k.includes('.journal.')), { what: 'no journal left' });
    assert.equal(rowsOf(await storedLog(b.page, 'pictures', KEY)).filter((r) => r.endsWith(s4)).length, 2,
      "D's pictures once each");
    assert.deepEqual(rowsOf(await storedLog(b.page, 'sessions', KEY)), [sessionRow('completed', s1.slice(0, 19)),
      sessionRow('stopped', s2.slice(0, 19)), sessionRow('stopped', s3.slice(0, 19)), sessionRow('stopped', s4.slice(0, 19))]
      .map((r) => r.trim()));
    const leftBehind = async () => (await keysOf(b.page)).filter((k) => k.includes('.journal.') ||
      (k.includes('.window.') && !k.endsWith(b.name) && !k.endsWith(c.name)));
    await waitFor(async () => (await leftBehind()).length === 0, { timeout: 20000,
      what: 'no journal, nor the beat of a window gone, left behind',
      describe: async () => `${await leftBehind()} (a ${a.name}, d ${d.name})` });
    assert.match(await b.page.evaluate((k) => localStorage.getItem(k), `${KEY}.window.${c.name}`), /^taken \d+ \[/,
      'the taking of a window that stopped beating is kept, for it to find if it was only frozen');
    const asked = await b.page.evaluate(() => window.__durability);
    assert.ok(asked.length > 0 && asked.every((d) => d === 'strict'), `chunk writes ask for strict durability: ${asked}`);
  });

  test("an open that never answers, and a store closed while the old one is moved, are tried again; the page hears of it", async (t) => {
    const { context, page: first, close } = await launchBrowser();
    t.after(close);
    await first.close();
    await context.addInitScript((key) => {
      // This page's first open of the store never answers; its first read of
      // the build before's store waits for window.__letOldRead().
      const open = IDBFactory.prototype.open;
      let hung = false;
      let held = false;
      IDBFactory.prototype.open = function (name, ...rest) {
        if (name === `${key}.logs` && !hung && window.__hangFirstOpen) {
          hung = true;
          return {};
        }
        if (name === '/session_logs' && !held && window.__holdOldRead) {
          held = true;
          const waiting = {};
          window.__letOldRead = () => {
            const real = open.call(this, name, ...rest);
            for (const p of ['result', 'error', 'transaction']) Object.defineProperty(waiting, p, { get: () => real[p] });
            for (const h of ['onupgradeneeded', 'onsuccess', 'onerror']) real[h] = (e) => waiting[h]?.(e);
          };
          return waiting;
        }
        return open.call(this, name, ...rest);
      };
    }, KEY);
    const row = { uid: 'w:1', file: 'sessions', session: '2026-12-17T11:00:00.000001', text: sessionRow('completed', '2026-12-17T11:00:00') };
    const readNow = (w) => w.page.evaluate(() => window.Module.lumenLogStore.readFile('sessions').then(
      (text) => ({ text }), () => 'cannot be read now'));

    // An open that hangs: a read says it cannot be read now (not that there
    // is nothing), and after a while the page hears that nothing is kept.
    await context.addInitScript(() => { window.__hangFirstOpen = true; });
    const a = await storeWindow(context);
    await gameWrite(a, [headers('sessions'), row]);
    assert.equal(await readNow(a), 'cannot be read now');
    await waitFor(async () => (await storedLog(a.page, 'sessions', KEY)) === SESSION_HEADER + row.text,
      { what: 'the row kept once the store opens', timeout: 40000, describe: () => a.page.evaluate(() => JSON.stringify(window.__told)) });
    await waitFor(async () => (await a.page.evaluate(() => window.__told)).some((d) => d.problem === null),
      { what: 'the page to hear the rows are kept again' });
    assert.deepEqual(await a.page.evaluate(() => window.__told), [{ problem: 'unavailable' }, { problem: null }]);
    assert.deepEqual(await readNow(a), { text: SESSION_HEADER + row.text });
    await a.page.close();

    // The store closed under the page while the build before's store is read.
    await context.addInitScript(() => { window.__hangFirstOpen = false; window.__holdOldRead = true; });
    const b = await storeWindow(context);
    await b.page.waitForFunction(() => typeof window.__letOldRead === 'function');
    const cdp = await context.newCDPSession(b.page);
    await cdp.send('Storage.clearDataForOrigin', { origin: new URL(blankServer.url).origin, storageTypes: 'indexeddb' });
    await b.page.evaluate(() => window.__letOldRead());
    await gameWrite(b, [headers('sessions'), { ...row, uid: 'w:2' }]);
    await waitFor(async () => (await storedLog(b.page, 'sessions', KEY)) === SESSION_HEADER + row.text,
      { what: 'the row kept once the store is open again', timeout: 30000 });
  });

  test("the report's latest ten sessions are the latest by start, and digests of another version are made again", async (t) => {
    const { page, close } = await launchBrowser();
    t.after(close);
    await page.goto(blankServer.url + 'blank.html');
    // Twelve sessions a day apart; the earliest written last (rows brought
    // in from elsewhere), and a cached digest of day 2 made by an older digest.
    const days = Array.from({ length: 12 }, (_, i) => `2026-11-${String(i + 1).padStart(2, '0')}T09:00:00`);
    const id = (day) => `${day}.000001`;
    const order = [...days.slice(1), days[0]];
    await seedStore(page, KEY, sessionsOfDays(order, id, 'w'), [{ session: id(order[0]), digests: [{ id: id(order[0]), started: order[0],
      hits: 99, misses: 0, falsePresses: 0, passes: 0, highestLevel: 1, times: [] }], skipped: 0 }]);
    await storeWithReport(page);
    const got = await page.evaluate(async (key) => {
      window.Module.lumenLogStore.open(key);
      const inputs = await window.Module.lumenLogStore.reportInputs();
      return {
        latest: [...new Set(window.lumenCsv.parse(inputs.pictures).slice(1).map((r) => r[10]))].sort(),
        digests: JSON.parse(JSON.stringify([...inputs.digests])),
      };
    }, KEY);
    assert.deepEqual(got.latest, days.slice(2).map(id), 'the rows of the ten latest by start');
    const expected = await page.evaluate(({ key, text }) => JSON.parse(JSON.stringify([...window.lumenGameReport.digest(text, key)])),
      { key: KEY, text: PICTURE_HEADER + days.slice(0, 2).map((d) => pictureRows(id(d), [1, 2])).join('') });
    assert.deepEqual(got.digests.sort((x, y) => (x.started < y.started ? -1 : 1)), expected,
      'digests of the two earliest, made anew where the cached one is of another version');
  });

  test('a digest made ahead is kept only while its session\'s rows are those it was made of', async (t) => {
    const { page, close } = await launchBrowser();
    t.after(close);
    await page.goto(blankServer.url + 'blank.html');
    // Twelve sessions: the two earliest are older than the latest ten.
    const days = Array.from({ length: 12 }, (_, i) => `2026-10-${String(i + 1).padStart(2, '0')}T09:00:00`);
    const id = (day) => `${day}.000002`;
    await seedStore(page, KEY, sessionsOfDays(days, id, 'd'));
    await storeWithReport(page);
    // While the digests are made, more rows of the earliest session are
    // added (as an import elsewhere adds them).
    const got = await page.evaluate(async ({ key, late, sessionsHeader, pictureHeader }) => {
      const db = await new Promise((resolve) => {
        const req = indexedDB.open(`${key}.logs`);
        req.onsuccess = () => resolve(req.result);
      });
      let added = false;
      const made = await window.lumenLogStoreParts.digests.makeMissing({
        db: () => db, isOpen: () => true, sessionsHeader, pictureHeader,
        digest: window.lumenGameReport.digest, gameKey: key,
        between: () => Promise.resolve(),
        slice: async () => {
          if (!added) {
            added = true;
            await new Promise((resolve) => {
              const tx = db.transaction(['chunks'], 'readwrite');
              tx.objectStore('chunks').add(late);
              tx.oncomplete = resolve;
            });
          }
          return () => true;
        },
      });
      const kept = await new Promise((resolve) => {
        const r = db.transaction(['digests']).objectStore('digests').getAllKeys();
        r.onsuccess = () => resolve(r.result);
      });
      db.close();
      return { made, kept };
    }, { key: KEY, late: { uid: 'late', file: 'pictures', session: id(days[0]), text: pictureRows(id(days[0]), [3]) },
      sessionsHeader: SESSION_HEADER, pictureHeader: PICTURE_HEADER });
    assert.deepEqual(got, { made: 1, kept: [id(days[1])] }, 'the digest of the session that grew is left to be made again');
  });

  test("a digest made as the report is read is kept only while its session's rows are those it was made of", async (t) => {
    const { page, close } = await launchBrowser();
    t.after(close);
    await page.goto(blankServer.url + 'blank.html');
    const days = Array.from({ length: 12 }, (_, i) => `2026-09-${String(i + 1).padStart(2, '0')}T09:00:00`);
    const id = (day) => `${day}.000003`;
    await seedStore(page, KEY, sessionsOfDays(days, id, 'r'));
    await storeWithReport(page);
    const late = { uid: 'late', file: 'pictures', session: id(days[0]), text: pictureRows(id(days[0]), [3]) };
    // As the report's digest is made of the earliest session's rows read,
    // more of its rows are added (as an import elsewhere adds them), ahead
    // of the store's writing of the digest.
    const got = await page.evaluate(async ({ key, late }) => {
      const db = await new Promise((resolve) => {
        const req = indexedDB.open(`${key}.logs`);
        req.onsuccess = () => resolve(req.result);
      });
      const report = window.lumenGameReport;
      const digest = report.digest;
      let added = false;
      report.digest = function (text) {
        if (!added && text.includes(late.session)) {
          added = true;
          db.transaction(['chunks'], 'readwrite').objectStore('chunks').add(late);
        }
        return digest.apply(this, arguments);
      };
      const store = window.Module.lumenLogStore;
      store.open(key);
      const of = (inputs) => JSON.parse(JSON.stringify([...inputs.digests].filter((d) => d.id === late.session)));
      const first = of(await store.reportInputs());
      report.digest = digest;
      const again = of(await store.reportInputs());
      db.close();
      return { added, first, again };
    }, { key: KEY, late });
    const digestOf = (positions) => page.evaluate(({ key, text }) => JSON.parse(JSON.stringify([...window.lumenGameReport.digest(text, key)])),
      { key: KEY, text: PICTURE_HEADER + pictureRows(id(days[0]), positions) });
    assert.equal(got.added, true, 'the rows were added between the reading and the writing');
    assert.deepEqual(got.first, await digestOf([1, 2]), 'the digest of the rows read');
    assert.deepEqual(got.again, await digestOf([1, 2, 3]), 'made again over the rows added, not taken from the cache');
  });

  test("a window of the build before still open mid-session: its later rows move at the next loads, its open session is left to it", async (t) => {
    const { context, page: first, close } = await launchBrowser();
    t.after(close);
    await first.goto(blankServer.url + 'blank.html');
    const OLD_SESSIONS = SESSION_HEADER + sessionRow('completed', '2026-12-01T09:00:00');
    const OLD_PICTURES = PICTURE_HEADER.replace(',session_id', '') + `${KEY},2026-12-01T09:00:00,1,1,사과,1,1,hit,500,900\r\n`;
    // The old window's store, as its IDBFS keeps the two files whole.
    const putOld = (files) => first.evaluate(({ key, files }) => new Promise((resolve, reject) => {
      const req = indexedDB.open('/session_logs', 21);
      req.onupgradeneeded = () => req.result.createObjectStore('FILE_DATA');
      req.onsuccess = () => {
        const tx = req.result.transaction(['FILE_DATA'], 'readwrite');
        for (const [kind, text] of Object.entries(files)) {
          tx.objectStore('FILE_DATA').put({ timestamp: new Date(), mode: 33206, contents: new TextEncoder().encode(text) },
            `/session_logs/${key}_${kind}.csv`);
        }
        tx.oncomplete = () => { req.result.close(); resolve(); };
        tx.onerror = () => reject(tx.error);
      };
      req.onerror = () => reject(req.error);
    }), { key: KEY, files });
    await putOld({ sessions: OLD_SESSIONS, pictures: OLD_PICTURES });

    // The first load of this build: the old files move; of the old journal's
    // sessions (as the game hands them over), one ended two days ago is
    // written, one whose last activity was a minute ago is left where it is.
    const local = (ms) => {
      const d = new Date(ms);
      const p = (n) => String(n).padStart(2, '0');
      return `${d.getFullYear()}-${p(d.getMonth() + 1)}-${p(d.getDate())}T${p(d.getHours())}:${p(d.getMinutes())}:${p(d.getSeconds())}`;
    };
    const now = Date.now();
    const gone = sessionRow('stopped', local(now - 2 * 86400000 - 60000), local(now - 2 * 86400000));
    const live = sessionRow('stopped', local(now - 300000), local(now - 60000));
    const a = await storeWindow(context);
    await a.page.evaluate(({ chunks }) => {
      window.__oldJournalTaken = false;
      window.Module.lumenLogStore.keep(JSON.stringify(chunks), () => { window.__oldJournalTaken = true; });
    }, { chunks: [headers('sessions'),
      { uid: 'legacy/gone', file: 'sessions', session: gone.split(',')[2], text: gone, legacy: true },
      { uid: 'legacy/live', file: 'sessions', session: live.split(',')[2], text: live, legacy: true }] });
    await waitFor(async () => (await storedLog(a.page, 'sessions', KEY)) === OLD_SESSIONS + gone,
      { what: 'the old files and the session that ended', describe: () => storedLog(a.page, 'sessions', KEY) });
    // The store leaves such a session out as it takes the chunks: by the
    // time the one that ended is kept, it would wait with it.
    assert.equal((await keptLogs(a.page, KEY))[0], OLD_SESSIONS + gone, 'the session still played is not written');
    assert.equal(await a.page.evaluate(() => window.__oldJournalTaken), false, 'the old journal stays for a later load');
    assert.equal(await storedLog(a.page, 'pictures', KEY), OLD_PICTURES);

    // The old window goes on: its session's rows and row join its files.
    const more = sessionRow('completed', live.split(',')[2], local(now));
    const morePictures = `${KEY},${live.split(',')[2]},1,1,우산,1,1,hit,400,900\r\n${KEY},${live.split(',')[2]},1,2,컵,0,0,pass,,900\r\n`;
    await putOld({ sessions: OLD_SESSIONS + more, pictures: OLD_PICTURES + morePictures });
    for (const load of ['the next load', 'a load after it']) {
      const w = await storeWindow(context);
      await waitFor(async () => (await storedLog(w.page, 'sessions', KEY)) === OLD_SESSIONS + gone + more,
        { what: `the old window's later rows moved at ${load}`, describe: () => storedLog(w.page, 'sessions', KEY) });
      // The store tells its id once it was opened and read: what this load
      // moves of the old store is moved by then.
      await w.page.evaluate(() => window.Module.lumenLogStore.deviceId());
      const [movedSessions, movedPictures] = await keptLogs(w.page, KEY);
      assert.equal(movedSessions, OLD_SESSIONS + gone + more, `each row once at ${load}`);
      assert.equal(movedPictures, OLD_PICTURES + morePictures, `each picture once at ${load}`);
      await w.page.close();
    }
  });
});
