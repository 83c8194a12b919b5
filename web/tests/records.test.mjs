// Records that follow the player, with the real build in build/web/: the
// menu's one backup file, brought into a fresh browser profile and brought
// in again; a desktop's files (CR LF or LF, pictures of ten or eleven
// columns) joining the browser's history; files that are not this game's
// logs refused with their message while the store stays as it was (read
// from IndexedDB itself); a partly torn file; and the menu's new buttons at
// phone, tablet and desktop sizes. Skipped when the build is not there.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { createRequire } from 'node:module';
import {
  BUILD_WEB_DIR, REPO_DIR, startServer, launchBrowser, waitFor, storedLog, rowsOf, screenshot, rectOf,
  readabilityProblems,
  inRecords,
} from './helpers.mjs';
import { seed, waitForDigests } from '../bench/history.mjs';

const require = createRequire(import.meta.url);
const fflate = require('fflate');

const BUILT = fs.existsSync(path.join(BUILD_WEB_DIR, 'orchard_44.js'));
const SKIP = BUILT ? false : `no browser build in ${path.relative(REPO_DIR, BUILD_WEB_DIR)} (make web-build)`;

const GAME = 'orchard_44_sustained_attention';
const SESSIONS_FILE = `${GAME}_sessions.csv`;
const PICTURES_FILE = `${GAME}_pictures.csv`;
const SESSION_HEADER = 'game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,' +
  'wrong_actions,hints_used,restarts,score';
const PICTURE_HEADER = 'game,session_started_at,level,position,picture,target,pressed,outcome,response_ms,shown_ms,session_id';
const OLD_PICTURE_HEADER = PICTURE_HEADER.replace(/,session_id$/, '');

// The page's sentences (orchard_44/language.h).
const added = (n) => `기록 ${n}회를 새로 가져왔습니다.`;
const already = (n) => `${n}회는 이미 있던 기록입니다.`;
const NONE_ADDED = '새로 가져온 기록은 없습니다.';
const skipped = (n) => `읽을 수 없는 줄 ${n}개는 건너뛰었습니다.`;
// A file refused, as the desktop's import result says it too (orchard_44/texts_ko.h, "import.").
const refused = (file, reason) => `${file}: 가져오지 못했습니다. ${reason}`;
const NOT_LOG = '이 게임의 기록 파일이 아닙니다.';
const OTHER_GAME = '다른 게임의 기록입니다.';
const EMPTY = '빈 파일입니다.';
const TOO_BIG = '파일이 너무 큽니다. 300MB가 넘는 파일은 가져오지 않습니다.';
const FORMULA = '계산식으로 읽힐 수 있는 칸이 있어, 안전을 위해 이 파일은 하나도 가져오지 않았습니다.';
const NO_LOGS = '압축 파일 안에 이 게임의 기록이 없습니다.';
const TORN = '파일이 끝까지 저장되지 않았거나 손상되었습니다. 아무것도 가져오지 않았습니다. 처음 파일을 다시 받아 주세요.';
const KEEP_HINT = '이 브라우저는 기록을 지울 수도 있습니다.';

let server;
let scratch;
before(async () => {
  if (BUILT) server = await startServer(BUILD_WEB_DIR);
  scratch = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-records-'));
});
after(async () => {
  await server?.close();
  if (scratch) await fsp.rm(scratch, { recursive: true, force: true });
});

async function launch(t, options) {
  const browser = await launchBrowser(options);
  t.after(() => browser.close());
  return browser;
}

async function openGame(page) {
  await page.goto(server.url + 'index.html');
  await page.waitForSelector('#start-button:visible', { timeout: 60000 });
}

// A short session: level 1 begun, a press on its first two pictures, then
// Escape back to the menu; its rows reach the store.
async function shortSession(page) {
  const before = rowsOf(await storedLog(page)).length;
  await page.click('#start-button');
  await page.waitForSelector('#hud:visible');
  await page.keyboard.press('Space');
  await page.waitForFunction(() => document.querySelector('#hud-left')?.textContent.includes('장 2'));
  await page.keyboard.press('Space');
  await page.waitForTimeout(300);
  await page.keyboard.press('Escape');
  await page.waitForSelector('#start-button:visible');
  await waitFor(async () => rowsOf(await storedLog(page)).length > before, { what: 'the session in the store' });
}

// Every chunk the store holds, read from IndexedDB itself.
function storedChunks(page) {
  return page.evaluate((db) => new Promise((resolve, reject) => {
    const open = indexedDB.open(db);
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const d = open.result;
      if (!d.objectStoreNames.contains('chunks')) {
        d.close();
        resolve([]);
        return;
      }
      const r = d.transaction(['chunks'], 'readonly').objectStore('chunks').getAll();
      r.onsuccess = () => { d.close(); resolve(r.result); };
      r.onerror = () => reject(r.error);
    };
  }), `${GAME}.logs`);
}

// The files chosen through the menu's 기록 가져오기, and what the page then said.
async function bringIn(page, files) {
  return inRecords(page, async () => {
    const [chooser] = await Promise.all([page.waitForEvent('filechooser'), page.click('#import-button')]);
    const result = page.evaluate(() => new Promise((resolve) => {
      document.addEventListener('lumen-records-imported', (e) => resolve(e.detail), { once: true });
    }));
    await chooser.setFiles(files);
    await result;
    return page.$$eval('#import-message p', (ps) => ps.map((p) => p.textContent));
  });
}

// The report over what the store holds, drawn without the device labels,
// and the inputs it was drawn from.
function reportOf(page) {
  return page.evaluate(async () => {
    const inputs = await window.Module.lumenLogStore.reportInputs();
    const facts = window.__lumenGameFacts;
    const div = document.createElement('div');
    window.OrchardReport.render(div, inputs.sessions, inputs.pictures, facts.key, inputs.digests,
      { title: facts.title, levels: facts.totalLevels });
    const data = window.OrchardReport.readLogs(inputs.sessions, inputs.pictures, facts.key, inputs.digests);
    return {
      text: div.textContent,
      origins: inputs.origins,
      sessions: data.sessions.map((s) => ({ started: s.started.text, status: s.status, pictures: s.pictures })),
    };
  });
}

// ---- a desktop's files --------------------------------------------------------------

const PICTURES = ['apple', 'cup', 'key', 'shoe'];

// The logs of sessions as the desktop writes them: { sessions, pictures }
// texts; `columns` 11 or 10 (the older per-picture file), `eol` its line end.
function desktopLogs(starts, { columns = 11, eol = '\r\n', game = GAME } = {}) {
  const sessions = [SESSION_HEADER];
  const pictures = [columns === 11 ? PICTURE_HEADER : OLD_PICTURE_HEADER];
  starts.forEach((id) => {
    const start = id.slice(0, 19);
    const n = [...id].reduce((sum, c) => sum + c.charCodeAt(0), 0);
    let hits = 0;
    let falses = 0;
    for (let position = 1; position <= 12; position++) {
      const target = position % 3 === 0 ? 1 : 0;
      const pressed = (position + n) % 4 === 0 ? 1 - target : target;
      const outcome = target ? (pressed ? 'hit' : 'miss') : (pressed ? 'false_press' : 'pass');
      if (outcome === 'hit') hits += 1;
      if (outcome === 'false_press') falses += 1;
      const row = [game, start, 1, position, PICTURES[position % 4], target, pressed, outcome,
        pressed ? 400 + 10 * position : '', 1200];
      if (columns === 11) row.push(id);
      pictures.push(row.join(','));
    }
    const ended = start.slice(0, 14) + '05' + start.slice(16);
    sessions.push([game, 'stopped', start, ended, 300, 'ko', 0, hits, falses, 0, 0, hits].join(','));
  });
  return { sessions: sessions.join(eol) + eol, pictures: pictures.join(eol) + eol };
}

function csv(name, text) {
  return { name, mimeType: 'text/csv', buffer: Buffer.from(text, 'utf8') };
}

describe('records that follow the player', () => {
  test('a backup from one profile brought into a fresh one gives the same report, and twice adds nothing', { skip: SKIP, timeout: 300000 }, async (t) => {
    const first = await launch(t);
    await openGame(first.page);
    await shortSession(first.page);
    await shortSession(first.page);

    const [download] = await inRecords(first.page,
      () => Promise.all([first.page.waitForEvent('download'), first.page.click('#backup-button')]));
    const today = await first.page.evaluate(() => {
      const d = new Date();
      return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    });
    assert.equal(download.suggestedFilename(), `그림 파수꾼 기록 ${today}.zip`);
    const zipPath = path.join(scratch, download.suggestedFilename());
    await download.saveAs(zipPath);
    const entries = fflate.unzipSync(fs.readFileSync(zipPath));
    assert.deepEqual(Object.keys(entries).sort(), ['backup.json', PICTURES_FILE, SESSIONS_FILE].sort());
    const info = JSON.parse(Buffer.from(entries['backup.json']).toString('utf8'));
    assert.equal(info.game, GAME);
    assert.match(info.device, /\S/);
    assert.match(info.made_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$/);
    assert.equal(Buffer.from(entries[SESSIONS_FILE]).toString('utf8'), await storedLog(first.page, 'sessions'));
    assert.equal(Buffer.from(entries[PICTURES_FILE]).toString('utf8'), await storedLog(first.page, 'pictures'));
    // The day of the backup beside its button, and no more advice to keep one.
    const [y, m, d] = today.split('-').map(Number);
    assert.equal(await first.page.textContent('#backup-last'), `마지막으로 모두 내려받은 날: ${y}년 ${m}월 ${d}일`);
    assert.ok(await first.page.isHidden('#keep-hint'));
    const wanted = await reportOf(first.page);
    assert.equal(wanted.sessions.length, 2);

    const fresh = await launch(t);
    await openGame(fresh.page);
    const pictureRows = rowsOf(await storedLog(first.page, 'pictures')).length;
    assert.deepEqual(await bringIn(fresh.page, zipPath), [added(2), `그림별 기록 ${pictureRows}줄을 함께 가져왔습니다.`]);
    const got = await reportOf(fresh.page);
    assert.equal(got.text, wanted.text, 'the same report');
    assert.deepEqual(got.sessions, wanted.sessions);
    const keys = rowsOf(await storedLog(fresh.page, 'sessions'));
    assert.deepEqual(Object.keys(got.origins).sort(), keys.sort(), 'every session brought in names its device');
    assert.ok(Object.values(got.origins).every((o) => o === info.device));

    const chunks = await storedChunks(fresh.page);
    assert.deepEqual(await bringIn(fresh.page, zipPath), [NONE_ADDED, already(2)]);
    assert.deepEqual(await storedChunks(fresh.page), chunks, 'the second time adds no chunk');

    // A fresh page reads the same from the store, and the menu's report shows
    // both sessions with their device.
    await fresh.page.reload();
    await fresh.page.waitForSelector('#start-button:visible', { timeout: 60000 });
    assert.equal((await reportOf(fresh.page)).text, wanted.text);
    await fresh.page.click('#report-button');
    await fresh.page.waitForSelector('#report-body:not([aria-busy])');
    await screenshot(fresh.page, 'records-report-brought-in');
  });

  test('a desktop\'s files join the browser\'s history in order, each once', { skip: SKIP, timeout: 300000 }, async (t) => {
    const { page } = await launch(t);
    await openGame(page);
    await shortSession(page);
    const own = rowsOf(await storedLog(page, 'sessions'));

    // Windows, CR LF, pictures with session_id (its sessions file chosen
    // twice, once renamed by a download); an older Linux copy, LF, pictures
    // of ten columns, with a BOM.
    const windows = desktopLogs(['2026-11-02T09:15:01.250000', '2026-11-20T17:40:12.000001']);
    const linux = desktopLogs(['2025-03-04T08:00:00', '2025-06-01T20:10:30'], { columns: 10, eol: '\n' });
    const lines = await bringIn(page, [
      csv(SESSIONS_FILE, windows.sessions), csv(PICTURES_FILE, windows.pictures),
      csv(`${GAME}_sessions (1).csv`, windows.sessions),
      csv('세션.csv', '\ufeff' + linux.sessions), csv('그림별.csv', '\ufeff' + linux.pictures),
    ]);
    assert.deepEqual(lines, [added(4), already(2), '그림별 기록 48줄을 함께 가져왔습니다.']);

    const report = await reportOf(page);
    const starts = report.sessions.map((s) => s.started);
    assert.deepEqual(starts, ['2025-03-04T08:00:00', '2025-06-01T20:10:30', '2026-11-02T09:15:01',
      '2026-11-20T17:40:12', own[0].split(',')[2]], 'one timeline by start');
    for (const s of report.sessions) assert.ok(s.pictures, `${s.started}: its pictures joined`);
    assert.equal(Object.keys(report.origins).length, 4);
    assert.ok(Object.values(report.origins).every((o) => o === ''), 'files that do not say: another device');
    assert.ok(!(own[0] in report.origins), 'the browser\'s own session has no label');

    // The same files again, in another order: nothing new.
    const chunks = await storedChunks(page);
    assert.deepEqual(await bringIn(page, [csv('b.csv', linux.pictures), csv('a.csv', windows.sessions),
      csv('c.csv', linux.sessions), csv('d.csv', windows.pictures.replace(/\r\n/g, '\n'))]), [NONE_ADDED, already(4)]);
    assert.deepEqual(await storedChunks(page), chunks);
  });

  test('files that are not this game\'s logs are refused with their message and change nothing', { skip: SKIP, timeout: 300000 }, async (t) => {
    const { page } = await launch(t);
    await openGame(page);
    await shortSession(page);
    const good = desktopLogs(['2026-10-01T10:00:00.000000', '2026-10-02T10:00:00.000000']);
    const big = path.join(scratch, 'big.csv');
    await fsp.writeFile(big, SESSION_HEADER + '\r\n');
    await fsp.truncate(big, 500 * 1024 * 1024);  // sparse: nothing written to the disk
    const photo = path.join(REPO_DIR, 'orchard_44', 'assets', 'icons',
      fs.readdirSync(path.join(REPO_DIR, 'orchard_44', 'assets', 'icons')).find((f) => f.endsWith('.png')));
    const formula = good.sessions.replace(',ko,', ',"=HYPERLINK(""http://example.com"",""보기"")",');
    const minusFormula = good.pictures.replace(',1200,', ',-A1,');
    const withFormula = fflate.zipSync({
      [SESSIONS_FILE]: Buffer.from(good.sessions), [PICTURES_FILE]: Buffer.from(minusFormula),
      'backup.json': Buffer.from(JSON.stringify({ game: GAME, device: 'iPad · Safari', made_at: '2026-10-03T10:00:00' })),
    });
    const cases = [
      { file: csv('다른 게임.csv', 'game,player,score\r\nsome_other_game,kim,12\r\n'), said: [NONE_ADDED, refused('다른 게임.csv', NOT_LOG)] },
      { file: csv('rows of another game.csv', desktopLogs(['2026-10-01T10:00:00.000000'], { game: 'some_other_game' }).sessions),
        said: [NONE_ADDED, refused('rows of another game.csv', OTHER_GAME)] },
      { file: photo, said: [NONE_ADDED, refused(path.basename(photo), NOT_LOG)] },
      { file: { name: 'photo.jpg', mimeType: 'image/jpeg', buffer: Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a, 0x46]) },
        said: [NONE_ADDED, refused('photo.jpg', NOT_LOG)] },
      { file: csv('empty.csv', ''), said: [NONE_ADDED, refused('empty.csv', EMPTY)] },
      { file: csv('cut in its header.csv', SESSION_HEADER.slice(0, 40)), said: [NONE_ADDED, refused('cut in its header.csv', NOT_LOG)] },
      { file: csv('cut in its row.csv', good.sessions.slice(0, SESSION_HEADER.length + 40)), said: [NONE_ADDED, skipped(1)] },
      { file: big, said: [NONE_ADDED, refused('big.csv', TOO_BIG)] },
      { file: csv('formula.csv', formula), said: [NONE_ADDED, refused('formula.csv', FORMULA)] },
      { file: { name: 'backup.zip', mimeType: 'application/zip', buffer: Buffer.from(withFormula) },
        said: [NONE_ADDED, refused('backup.zip', FORMULA)] },
      { file: { name: 'no logs.zip', mimeType: 'application/zip', buffer: Buffer.from(fflate.zipSync({ 'a.txt': Buffer.from('hello') })) },
        said: [NONE_ADDED, refused('no logs.zip', NO_LOGS)] },
      { file: { name: 'torn.zip', mimeType: 'application/zip', buffer: Buffer.from(fflate.zipSync({ [SESSIONS_FILE]: Buffer.from(good.sessions) })).subarray(0, 60) },
        said: [NONE_ADDED, refused('torn.zip', TORN)] },
    ];
    const before = await storedChunks(page);
    for (const c of cases) {
      const name = c.file.name || path.basename(c.file);
      assert.deepEqual(await bringIn(page, c.file), c.said, name);
      assert.deepEqual(await storedChunks(page), before, `${name} changed nothing`);
    }
    // Play goes on after them all.
    await shortSession(page);
    assert.equal((await storedChunks(page)).filter((c) => c.file === 'sessions').length,
      before.filter((c) => c.file === 'sessions').length + 1);
  });

  test('a partly torn file gives its whole rows and counts the rest', { skip: SKIP, timeout: 300000 }, async (t) => {
    const { page } = await launch(t);
    await openGame(page);
    const logs = desktopLogs(['2026-09-01T10:00:00.000000', '2026-09-02T10:00:00.000000', '2026-09-03T10:00:00.000000',
      '2026-09-04T10:00:00.000000']);
    const rows = logs.sessions.split('\r\n');
    rows[2] = rows[2].replace(',300,', ',3x0,');  // a bad number
    rows[3] = rows[3].split(',').slice(0, 7).join(',');  // a torn line
    const torn = rows.join('\r\n').slice(0, -20);  // and cut off in its last row
    const pictures = logs.pictures.split('\r\n');
    pictures[5] = pictures[5].replace(/,(hit|miss|pass|false_press),/, ',hot,');
    assert.deepEqual(await bringIn(page, [csv('torn.csv', torn), csv('pictures.csv', pictures.join('\r\n'))]),
      [added(1), '그림별 기록 47줄을 함께 가져왔습니다.', skipped(4)]);
    const stored = rowsOf(await storedLog(page, 'sessions'));
    assert.deepEqual(stored, [rows[1]]);
    await page.reload();
    await page.waitForSelector('#start-button:visible', { timeout: 60000 });
    assert.deepEqual(rowsOf(await storedLog(page, 'sessions')), [rows[1]], 'kept in the store');
  });

  test('an import waits while a round is played and completes after it, its sessions\' digests kept with them', { skip: SKIP, timeout: 300000 }, async (t) => {
    const { page } = await launch(t);
    await openGame(page);
    const ids = Array.from({ length: 30 }, (_, i) =>
      `2025-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}T10:00:00.${100000 + i}`);
    const logs = desktopLogs(ids);
    // Half of one older session's pictures first: its digest, made of them,
    // is old once the rest comes in.
    const half = ids[3];
    const halfRows = logs.pictures.split('\r\n').filter((r) => r.endsWith(half)).slice(0, 6);
    assert.deepEqual(await bringIn(page, [csv('half.csv', [PICTURE_HEADER, ...halfRows, ''].join('\r\n'))]),
      ['그림별 기록 6줄을 새로 가져왔습니다.']);

    // Begun while level 1 is played: nothing is written during the round.
    await page.click('#start-button');
    await page.waitForSelector('#hud:visible');
    await page.evaluate(({ sessions, pictures }) => {
      const files = [new File([sessions], 'sessions.csv'), new File([pictures], 'pictures.csv')];
      window.__imported = null;
      window.Module.lumenLogStore.importFiles(files)
        .then((r) => { window.__imported = r; });
    }, logs);
    await waitFor(() => page.evaluate(() => window.Module.lumenLogStore.importWaiting()), { what: 'the import waiting for the round' });
    assert.equal(await page.evaluate(() => window.__imported), null, 'still waiting while the round is played');
    const during = await storedChunks(page);
    assert.equal(during.filter((c) => c.uid.startsWith('import:sessions:')).length, 0, 'no row written during the round');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#start-button:visible');
    await waitFor(() => page.evaluate(() => window.__imported !== null), { what: 'the import to complete' });
    const result = await page.evaluate(() => window.__imported);
    assert.equal(result.added, ids.length);
    assert.equal(result.failed, false);

    // Right after it, each session brought in has the report's digest of
    // all its rows in IndexedDB (the half one none, or that of all its rows),
    // and the report takes them as they are. A session brought in is kept
    // under its start, which its row and its pictures' rows both hold.
    const digests = () => page.evaluate((db) => new Promise((resolve, reject) => {
      const open = indexedDB.open(db);
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const r = open.result.transaction(['digests'], 'readonly').objectStore('digests').getAll();
        r.onsuccess = () => { open.result.close(); resolve(r.result); };
        r.onerror = () => reject(r.error);
      };
    }), `${GAME}.logs`);
    const kept = await digests();
    const chunks = await storedChunks(page);
    const header = chunks.find((c) => c.file === 'pictures.header').text;
    const wanted = await page.evaluate(({ ids, chunks, header }) => Object.fromEntries(ids.map((id) => {
      const rows = chunks.filter((c) => c.file === 'pictures' && c.session === id.slice(0, 19)).map((c) => c.text).join('');
      return [id, Array.from(window.OrchardReport.digest(header + rows, window.__lumenGameFacts.key))];
    })), { ids, chunks, header });
    const byId = Object.fromEntries(kept.map((e) => [ids.find((id) => id.startsWith(e.session)), e]));
    for (const id of ids) {
      if (id === half && !byId[id]) continue;  // made again when the report needs it
      assert.ok(byId[id], `${id}: its digest made with the import`);
      assert.deepEqual(byId[id].digests, wanted[id], `${id}: the digest of all its rows`);
    }
    const inputs = await page.evaluate(() => window.Module.lumenLogStore.reportInputs().then((i) => i !== null));
    assert.ok(inputs);
    const after = Object.fromEntries((await digests()).map((e) => [ids.find((id) => id.startsWith(e.session)), e]));
    for (const id of ids.filter((id) => id !== half)) {
      assert.deepEqual(after[id], byId[id], `${id}: taken by the report as kept`);
    }
  });

  // The page's Worker, for each way it fails: where none starts, or it is
  // lost before it found anything, the page brings the records in itself.
  const WORKER_FILE = 'log-store-import-worker.js';
  const workerCases = [
    { name: 'the worker', worker: true },
    { name: 'no Worker in the browser', init: () => { window.Worker = undefined; } },
    { name: 'a Worker the browser refuses', init: () => {
      window.Worker = function () { throw new DOMException('refused', 'SecurityError'); };
    } },
    { name: 'a worker file that cannot be loaded', init: (file) => {
      const Real = window.Worker;
      window.Worker = function (url, options) { return new Real(String(url).replace(file, 'no-such-worker.js'), options); };
    } },
    { name: 'a worker lost once started', init: () => {
      const script = URL.createObjectURL(new Blob(["self.onmessage = () => { throw new Error('lost'); };"]));
      const Real = window.Worker;
      window.Worker = function (url, options) { return new Real(script, options); };
    } },
    { name: 'a worker that cannot read the store', init: (file) => {
      // The real worker, whose database cannot be opened there.
      const Real = window.Worker;
      window.Worker = function (url, options) {
        const real = new URL(String(url), document.baseURI).href;
        const script = URL.createObjectURL(new Blob([
          `self.indexedDB.open = () => { throw new DOMException('no store here', 'InvalidStateError'); };
           const load = self.importScripts.bind(self);
           self.importScripts = (...urls) => load(...urls.map((u) => new URL(u, ${JSON.stringify(real)}).href));
           importScripts(${JSON.stringify(real)});`]));
        return new Real(script, options);
      };
    } },
  ];
  test('where the import\'s worker does not start or is lost, the page brings the records in itself', { skip: SKIP, timeout: 300000 }, async (t) => {
    const browser = await launch(t);
    for (const [n, c] of workerCases.entries()) {
      const page = await browser.context.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      if (c.init) await page.addInitScript(c.init, WORKER_FILE);
      await openGame(page);
      const ids = [`2024-0${n + 1}-01T10:00:00.000000`, `2024-0${n + 1}-02T10:00:00.000000`];
      const logs = desktopLogs(ids);
      const result = page.evaluate(() => new Promise((resolve) => {
        document.addEventListener('lumen-records-imported', (e) => resolve(e.detail), { once: true });
      }));
      assert.deepEqual(await bringIn(page, [csv(SESSIONS_FILE, logs.sessions), csv(PICTURES_FILE, logs.pictures)]),
        [added(2), '그림별 기록 24줄을 함께 가져왔습니다.'], c.name);
      assert.equal((await result).worker, !!c.worker, `${c.name}: where the work ran`);
      const stored = rowsOf(await storedLog(page, 'sessions'));
      assert.deepEqual(stored.filter((r) => r.includes('2024-0' + (n + 1))), logs.sessions.split('\r\n').slice(1, 3),
        `${c.name}: kept`);
      assert.equal(rowsOf(await storedLog(page, 'pictures')).filter((r) => r.endsWith(ids[0]) || r.endsWith(ids[1])).length,
        24, `${c.name}: each picture row once`);
      assert.deepEqual(await bringIn(page, [csv(SESSIONS_FILE, logs.sessions), csv(PICTURES_FILE, logs.pictures)]),
        [NONE_ADDED, already(2)], `${c.name}: twice adds nothing`);
      assert.deepEqual(errors, [], c.name);
      await page.close();
    }
  });

  // The digests of older sessions, made ahead at the menu (a history moved
  // over, or one whose digests are of another version): by their own worker,
  // so the page's heap never holds the rows, else by the page, each the
  // report's digest of the session's rows.
  test('the older sessions\' digests are made ahead by a worker, and by the page where that worker fails', { skip: SKIP, timeout: 300000 }, async (t) => {
    const OLDER = 6;
    // Each case in its own browser, all at once: most of their time is the
    // page's wait before it begins.
    await Promise.all(workerCases.map(async (c) => {
      const { page } = await launch(t);
      const errors = [];
      page.on('pageerror', (e) => errors.push(String(e)));
      // The page's own digest calls, counted over its loads (the first may
      // already find the sessions seeded).
      await page.addInitScript(() => {
        let report;
        Object.defineProperty(window, 'lumenGameReport', {
          configurable: true,
          get: () => report,
          set: (r) => {
            const digest = r.digest;
            r.digest = function (...args) {
              localStorage.setItem('test.pageDigests', String(Number(localStorage.getItem('test.pageDigests') || 0) + 1));
              return digest.apply(this, args);
            };
            report = r;
          },
        });
      });
      if (c.init) await page.addInitScript(c.init, 'log-store-digests.js');
      await openGame(page);
      await page.evaluate(seed, 10 + OLDER);
      await openGame(page);
      await waitForDigests(page, OLDER, 60000);
      const chunks = await storedChunks(page);
      const header = chunks.find((x) => x.file === 'pictures.header').text;
      const { kept, wanted } = await page.evaluate(({ chunks, header, db }) => new Promise((resolve, reject) => {
        const open = indexedDB.open(db);
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          const r = open.result.transaction(['digests'], 'readonly').objectStore('digests').getAll();
          r.onerror = () => reject(r.error);
          r.onsuccess = () => {
            open.result.close();
            const kept = r.result.map((e) => ({ ...e, digests: JSON.parse(JSON.stringify(e.digests)) }));
            const wanted = kept.map((e) => JSON.parse(JSON.stringify(Array.from(window.OrchardReport.digest(
              header + chunks.filter((x) => x.file === 'pictures' && x.session === e.session).map((x) => x.text).join(''),
              window.__lumenGameFacts.key)))));
            resolve({ kept, wanted });
          };
        };
      }), { chunks, header, db: `${GAME}.logs` });
      const sessions = chunks.filter((x) => x.file === 'sessions').map((x) => x.session).sort();
      assert.deepEqual(kept.map((e) => e.session).sort(), sessions.slice(0, OLDER), `${c.name}: the older sessions'`);
      kept.forEach((e, i) => assert.deepEqual(e.digests, wanted[i], `${c.name}: ${e.session}`));
      const onPage = await page.evaluate(() => Number(localStorage.getItem('test.pageDigests') || 0)) - kept.length;
      if (c.worker) assert.equal(onPage, 0, 'none made on the page');
      else assert.ok(onPage >= OLDER, `${c.name}: made on the page`);
      assert.deepEqual(errors, [], c.name);
    }));
  });

  test('two windows bringing in the same files at once keep each row once, and each window reads them', { skip: SKIP, timeout: 300000 }, async (t) => {
    // The worker writes into the store's database itself: a row written by
    // one window's worker is found there by the other window's worker and by
    // the other window's own reading.
    const { page, context } = await launch(t);
    await openGame(page);
    const other = await context.newPage();
    await openGame(other);
    const ids = Array.from({ length: 24 }, (_, i) => `2022-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}T08:00:00.${300000 + i}`);
    const logs = desktopLogs(ids);
    const bring = (p) => p.evaluate(({ sessions, pictures }) => {
      const files = [new File([sessions], 'sessions.csv'), new File([pictures], 'pictures.csv')];
      return window.Module.lumenLogStore.importFiles(files);
    }, logs);
    const results = await Promise.all([bring(page), bring(other)]);
    for (const r of results) {
      assert.equal(r.worker, true);
      assert.equal(r.failed, false);
      assert.equal(r.added + r.already, ids.length);
    }
    const sessionRows = logs.sessions.split('\r\n').slice(1, -1);
    const pictureRows = logs.pictures.split('\r\n').slice(1, -1);
    assert.deepEqual(rowsOf(await storedLog(page, 'sessions')).filter((r) => r.includes(',2022-')).sort(),
      sessionRows.slice().sort(), 'each session row once');
    assert.deepEqual(rowsOf(await storedLog(page, 'pictures')).filter((r) => r.includes(',2022-')).sort(),
      pictureRows.slice().sort(), 'each picture row once');
    for (const p of [page, other]) {
      const read = await p.evaluate(() => Promise.all([window.Module.lumenLogStore.readFile('sessions'),
        window.Module.lumenLogStore.readFile('pictures')]));
      assert.deepEqual(rowsOf(read[0]).filter((r) => r.includes(',2022-')).sort(), sessionRows.slice().sort());
      assert.equal(rowsOf(read[1]).filter((r) => r.includes(',2022-')).length, pictureRows.length);
    }
    // A third try from the other window finds them all there.
    assert.deepEqual(await bringIn(other, [csv(SESSIONS_FILE, logs.sessions), csv(PICTURES_FILE, logs.pictures)]),
      [NONE_ADDED, already(ids.length)]);

    // Files that overlap without being the same (every other picture of each
    // session in one window, all of them in the other): each row once, and
    // the two windows' counts of what they added make the whole.
    const more = Array.from({ length: 24 }, (_, i) => `2021-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}T08:00:00.${400000 + i}`);
    const moreLogs = desktopLogs(more);
    const moreRows = moreLogs.pictures.split('\r\n').slice(1, -1);
    const odd = [PICTURE_HEADER, ...moreRows.filter((r, n) => n % 2 === 0), ''].join('\r\n');
    const bringText = (p, texts) => p.evaluate((texts) =>
      window.Module.lumenLogStore.importFiles(texts.map((t, n) => new File([t], `f${n}.csv`))), texts);
    const overlapping = await Promise.all([bringText(page, [moreLogs.sessions, odd]), bringText(other, [moreLogs.pictures])]);
    assert.equal(overlapping[0].pictures + overlapping[1].pictures, moreRows.length, 'what each said it added');
    assert.deepEqual(rowsOf(await storedLog(page, 'pictures')).filter((r) => r.includes(',2021-')).sort(),
      moreRows.slice().sort(), 'each overlapping row once');
  });

  test('the log\'s two files one after the other give the report of both at once; older and torn files come in whole', { skip: SKIP, timeout: 300000 }, async (t) => {
    const ids = ['2024-02-01T10:00:00.111111', '2024-02-02T10:00:00.222222', '2024-02-03T10:00:00.333333'];
    const logs = desktopLogs(ids);
    const files = [csv(SESSIONS_FILE, logs.sessions), csv(PICTURES_FILE, logs.pictures)];
    const both = await launch(t);
    await openGame(both.page);
    assert.deepEqual(await bringIn(both.page, files), [added(3), `그림별 기록 ${3 * 12}줄을 함께 가져왔습니다.`]);
    const wanted = await reportOf(both.page);
    assert.ok(wanted.sessions.every((s) => s.pictures !== null), 'each session with its pictures');

    const oneByOne = await launch(t);
    await openGame(oneByOne.page);
    assert.deepEqual(await bringIn(oneByOne.page, files[0]), [added(3)]);
    assert.deepEqual(await bringIn(oneByOne.page, files[1]), [`그림별 기록 ${3 * 12}줄을 새로 가져왔습니다.`]);
    assert.deepEqual(await reportOf(oneByOne.page), wanted, 'the same report');

    // A per-picture file under the older header over rows of both lengths
    // (a desktop log begun by the build before), and one quote never closed.
    const older = desktopLogs(['2024-03-01T10:00:00.444444'], { columns: 10 }).pictures.split('\r\n').slice(0, -1);
    const newer = desktopLogs(['2024-03-02T10:00:00.555555']).pictures.split('\r\n').slice(1, -1);
    assert.deepEqual(await bringIn(oneByOne.page, csv('older.csv', [...older, ...newer, ''].join('\r\n'))),
      [`그림별 기록 ${24}줄을 새로 가져왔습니다.`]);
    const quoted = desktopLogs(['2024-03-03T10:00:00.666666']).pictures.split('\r\n');
    quoted[5] = quoted[5].replace(',1200,', ',"1200,');
    assert.deepEqual(await bringIn(oneByOne.page, csv('quoted.csv', quoted.join('\r\n'))),
      [`그림별 기록 ${11}줄을 새로 가져왔습니다.`, skipped(1)]);
  });

  test('a backup cut short changes nothing, and a backup of a backup keeps each session\'s device', { skip: SKIP, timeout: 300000 }, async (t) => {
    const WINDOWS = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36';
    const ANDROID = 'Mozilla/5.0 (Linux; Android 14; SM-X710) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Safari/537.36';
    async function backupOf(page, name) {
      const [download] = await inRecords(page, () => Promise.all([page.waitForEvent('download'), page.click('#backup-button')]));
      const file = path.join(scratch, name);
      await download.saveAs(file);
      return file;
    }
    const first = await launch(t, { userAgent: WINDOWS });
    await openGame(first.page);
    await shortSession(first.page);
    await shortSession(first.page);
    const firstZip = await backupOf(first.page, 'first.zip');
    const firstReport = await reportOf(first.page);

    const second = await launch(t, { userAgent: ANDROID });
    await openGame(second.page);
    const cut = path.join(scratch, 'first cut.zip');
    const whole = fs.readFileSync(firstZip);
    fs.writeFileSync(cut, whole.subarray(0, whole.length - 30));
    assert.deepEqual(await bringIn(second.page, cut), [NONE_ADDED, refused('first cut.zip', TORN)]);
    assert.equal(await storedLog(second.page, 'sessions'), null, 'nothing kept of a cut backup');
    assert.equal((await bringIn(second.page, firstZip))[0], added(2));
    assert.deepEqual((await reportOf(second.page)).sessions, firstReport.sessions, 'the history of the whole backup');
    await shortSession(second.page);
    const secondZip = await backupOf(second.page, 'second.zip');

    const third = await launch(t);
    await openGame(third.page);
    assert.equal((await bringIn(third.page, secondZip))[0], added(3));
    const devices = Object.values((await reportOf(third.page)).origins).sort();
    assert.deepEqual(devices, ['Android · Chrome', 'Windows PC · Chrome', 'Windows PC · Chrome']);
    // The second device's own backup brought back to it adds nothing and
    // leaves its sessions its own.
    assert.deepEqual(await bringIn(second.page, secondZip), [NONE_ADDED, already(3)]);
    assert.deepEqual(Object.values((await reportOf(second.page)).origins).sort(), ['Windows PC · Chrome', 'Windows PC · Chrome']);
  });

  test('the import\'s worker ends with the import, and when the page leaves in the middle of one', { skip: SKIP, timeout: 300000 }, async (t) => {
    const { page, context } = await launch(t);
    await openGame(page);
    const importWorkers = () => page.workers().filter((w) => w.url().endsWith(WORKER_FILE));
    const ids = Array.from({ length: 40 }, (_, i) => `2023-${String(1 + (i % 12)).padStart(2, '0')}-${String(1 + (i % 28)).padStart(2, '0')}T09:00:00.${200000 + i}`);
    const logs = desktopLogs(ids);
    const files = [csv(SESSIONS_FILE, logs.sessions), csv(PICTURES_FILE, logs.pictures)];

    // Begun as a round starts, the worker waits; the page leaves.
    await page.click('#start-button');
    await page.waitForSelector('#hud:visible');
    const started = page.waitForEvent('worker', { predicate: (w) => w.url().endsWith(WORKER_FILE) });
    await page.evaluate(({ sessions, pictures }) => {
      const files = [new File([sessions], 'sessions.csv'), new File([pictures], 'pictures.csv')];
      window.Module.lumenLogStore.importFiles(files);
    }, logs);
    const worker = await started;
    const closed = new Promise((resolve) => worker.on('close', resolve));
    await waitFor(() => page.evaluate(() => window.Module.lumenLogStore.importWaiting()), { what: 'the worker waiting for the round' });
    assert.equal(importWorkers().length, 1, 'working while the page lives');
    await page.goto('about:blank');
    await closed;

    // Back again: nothing half kept; the files bring in every row once, and
    // the worker is gone once the page has said so.
    const again = await context.newPage();
    await openGame(again);
    assert.deepEqual(rowsOf(await storedLog(again, 'sessions')).filter((r) => r.includes(',2023-')), []);
    assert.deepEqual(await bringIn(again, files), [added(40), `그림별 기록 ${40 * 12}줄을 함께 가져왔습니다.`]);
    await waitFor(() => again.workers().every((w) => !w.url().endsWith(WORKER_FILE)), { what: 'the worker ended' });
    assert.deepEqual(await bringIn(again, files), [NONE_ADDED, already(40)]);

    // Begun at the menu with a long history, it is writing when a round
    // begins (the worker waits between two transactions) and the page
    // leaves: what was written is whole, and the files again add the rest.
    const long = Array.from({ length: 3000 }, (_, i) =>
      new Date(Date.UTC(2011, 0, 1) + i * 7200e3).toISOString().slice(0, 19) + '.123456');
    const longLogs = desktopLogs(long);
    const kept = (p) => p.evaluate((db) => new Promise((resolve, reject) => {
      const open = indexedDB.open(db);
      open.onerror = () => reject(open.error);
      open.onsuccess = () => {
        const r = open.result.transaction(['chunks'], 'readonly').objectStore('chunks').index('file')
          .count(IDBKeyRange.bound(['sessions', -Infinity], ['sessions', Infinity]));
        r.onsuccess = () => { open.result.close(); resolve(r.result); };
        r.onerror = () => reject(r.error);
      };
    }), `${GAME}.logs`);
    const busy = await context.newPage();
    await openGame(busy);
    const before = await kept(busy);
    await busy.evaluate(({ sessions, pictures }) => {
      window.Module.lumenLogStore.importFiles([new File([sessions], 'sessions.csv'), new File([pictures], 'pictures.csv')]);
    }, longLogs);
    await waitFor(async () => (await kept(busy)) > before, { timeout: 60000, interval: 20, what: 'the first rows written' });
    await busy.click('#start-button');
    await busy.waitForSelector('#hud:visible');
    await waitFor(() => busy.evaluate(() => window.Module.lumenLogStore.importWaiting()), { what: 'the import waiting for the round' });
    const partly = (await kept(busy)) - before;
    assert.ok(partly > 0 && partly < long.length, `written in part when the page leaves: ${partly}`);
    await busy.goto('about:blank');
    await busy.close();

    const back = await context.newPage();
    await openGame(back);
    const writtenRows = rowsOf(await storedLog(back, 'sessions')).filter((r) => r.includes(',2011-') || r.includes(',2012-'));
    assert.equal(writtenRows.length, partly, 'only whole transactions, nothing after the page left');
    assert.equal(new Set(writtenRows).size, writtenRows.length, 'each row once');
    const rest = await bringIn(back, [csv(SESSIONS_FILE, longLogs.sessions), csv(PICTURES_FILE, longLogs.pictures)]);
    assert.equal(rest[0], added(long.length - partly));
    assert.equal(rest[1], already(partly));
    const all = rowsOf(await storedLog(back, 'pictures')).filter((r) => r.includes(',2011-') || r.includes(',2012-'));
    assert.equal(all.length, long.length * 12, 'every picture row');
    assert.equal(new Set(all).size, all.length, 'each picture row once');
  });

  test('the menu\'s record buttons are large and whole on phones, tablets and the desktop', { skip: SKIP, timeout: 300000 }, async (t) => {
    const { page } = await launch(t);
    await openGame(page);
    // Nothing to keep yet: no advice.
    assert.ok(await page.isHidden('#keep-hint'));
    await shortSession(page);
    await waitFor(() => page.isVisible('#keep-hint'), { what: 'the advice to keep the records' });
    assert.ok((await page.textContent('#keep-hint')).startsWith(KEEP_HINT));
    for (const [w, h] of [[390, 844], [360, 780], [768, 1024], [1440, 900]]) {
      await page.setViewportSize({ width: w, height: h });
      await page.waitForTimeout(200);
      const at = `${w}x${h}`;
      assert.deepEqual(await readabilityProblems(page), [], at);
      const start = await rectOf(page, '#start-button');
      assert.ok(start, `the start button at ${at}`);
      await page.$eval('#menu', (el) => { el.scrollTop = 0; });
      await screenshot(page, `records-menu-${at}`);
      await inRecords(page, async () => {
        assert.deepEqual(await readabilityProblems(page), [], `기록 옮기기 at ${at}`);
        for (const id of ['#backup-button', '#import-button', '#download-button', '#download-pictures-button']) {
          await page.$eval(id, (el) => el.scrollIntoView({ block: 'center' }));
          const r = await rectOf(page, id);
          assert.ok(r && r.left >= 0 && r.right <= w + 0.5, `${id} whole across at ${at}`);
          assert.ok(r.height >= 64, `${id} large at ${at}`);
        }
        const doc = await page.evaluate(() => document.documentElement.scrollWidth);
        assert.ok(doc <= w, `nothing wider than the window at ${at}`);
        await page.$eval('#import-button', (el) => el.scrollIntoView({ block: 'center' }));
        await screenshot(page, `records-menu-buttons-${at}`);
      });
    }
  });
});
