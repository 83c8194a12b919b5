// The menu's backup file ("기록 모두 내려받기"), with the real build in
// build/web/: backup.json first in the archive, the store's id in it the same
// over reloads (kept in the store and in localStorage, read back from either),
// and the origins of the sessions brought in from other devices as a third
// CSV entry. Skipped when the build is not there.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import { BUILD_WEB_DIR, REPO_DIR, TESTS_DIR, startServer, launchBrowser, seedStore, inRecords } from './helpers.mjs';

const require = createRequire(import.meta.url);
const fflate = require('fflate');

const BUILT = fs.existsSync(path.join(BUILD_WEB_DIR, 'orchard_44.js'));
const SKIP = BUILT ? false : `no browser build in ${path.relative(REPO_DIR, BUILD_WEB_DIR)} (make web-build)`;

const GAME = 'orchard_44_sustained_attention';
const SESSIONS_FILE = `${GAME}_sessions.csv`;
const PICTURES_FILE = `${GAME}_pictures.csv`;
const ORIGINS_FILE = `${GAME}_origins.csv`;
const DEVICE_KEY = `${GAME}.device.id`;
const SESSION_HEADER = 'game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,' +
  'wrong_actions,hints_used,restarts,score\r\n';
const PICTURE_HEADER = 'game,session_started_at,level,position,picture,target,pressed,outcome,response_ms,shown_ms,session_id\r\n';
const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

const sessionRow = (started) => `${GAME},completed,${started},${started},0,ko,1,4,0,0,0,4\r\n`;
const pictureRow = (started) => `${GAME},${started},1,1,사과,1,1,hit,500,900,${started}.000001\r\n`;

// A session as the store keeps it: its row and its pictures' row, with the
// device it was brought in from (none for one played here).
function session(started, n, origin) {
  const from = origin === undefined ? {} : { origin };
  return [
    { uid: `s${n}`, file: 'sessions', session: `${started}.000001`, text: sessionRow(started), ...from },
    { uid: `p${n}`, file: 'pictures', session: `${started}.000001`, text: pictureRow(started), ...from },
  ];
}

const HEADERS = [
  { uid: 'sessions.header', file: 'sessions.header', session: '', text: SESSION_HEADER },
  { uid: 'pictures.header', file: 'pictures.header', session: '', text: PICTURE_HEADER },
];
const OWN = session('2026-11-01T09:00:00', 0);
// Brought in: from a backup of an iPad, from one whose device text needs
// quoting, from CSV files that do not say, and from a device whose text a
// spreadsheet would take for a formula.
const BROUGHT = [
  ['2026-11-02T09:00:00', 'iPad · Safari'],
  ['2026-11-03T09:00:00', 'Galaxy "Tab", S9'],
  ['2026-11-04T09:00:00', ''],
  ['2026-11-05T09:00:00', '=HYPERLINK("x")'],
];

let server;
before(async () => {
  if (BUILT) server = await startServer(BUILD_WEB_DIR, { '/blank.html': path.join(TESTS_DIR, 'fixtures', 'blank.html') });
});
after(async () => { await server?.close(); });

// The store's own note of its id, or undefined; with `remove`, it is removed.
function storedDevice(page, { remove = false } = {}) {
  return page.evaluate(({ name, remove }) => new Promise((resolve, reject) => {
    const req = indexedDB.open(name);
    req.onsuccess = () => {
      const tx = req.result.transaction(['meta'], 'readwrite');
      const get = tx.objectStore('meta').get('device');
      let note;
      get.onsuccess = () => {
        note = get.result;
        if (remove) tx.objectStore('meta').delete('device');
      };
      tx.oncomplete = () => { req.result.close(); resolve(note && note.id); };
      tx.onerror = () => reject(tx.error);
    };
    req.onerror = () => reject(req.error);
  }), { name: `${GAME}.logs`, remove });
}

async function openGame(page) {
  await page.goto(server.url + 'index.html');
  await page.waitForSelector('#start-button:visible', { timeout: 60000 });
}

// The names of a zip's entries in the order they stand in the file (its
// local headers, as a download cut short keeps them).
function entryOrder(zip) {
  const names = [];
  for (let at = 0; zip.readUInt32LE(at) === 0x04034b50;) {
    const size = zip.readUInt32LE(at + 18);
    const nameLength = zip.readUInt16LE(at + 26);
    const extraLength = zip.readUInt16LE(at + 28);
    names.push(zip.subarray(at + 30, at + 30 + nameLength).toString('utf8'));
    at += 30 + nameLength + extraLength + size;
  }
  return names;
}

// The menu's backup, downloaded: { order, texts }, the entries' names in
// the file's order and their texts by name.
async function backup(page) {
  const [download] = await inRecords(page, () => Promise.all([page.waitForEvent('download'), page.click('#backup-button')]));
  const zip = fs.readFileSync(await download.path());
  await page.waitForFunction(() => document.getElementById('backup-button').getAttribute('aria-disabled') === 'false');
  const texts = Object.fromEntries(Object.entries(fflate.unzipSync(zip)).map(([name, data]) =>
    [name, Buffer.from(data).toString('utf8')]));
  return { order: entryOrder(zip), texts };
}

describe('the backup file', () => {
  test("backup.json comes first with the store's id, the same over reloads, and the origins of sessions brought in follow the logs", { skip: SKIP, timeout: 300000 }, async (t) => {
    const { page, close } = await launchBrowser();
    t.after(close);
    await page.goto(server.url + 'blank.html');
    await seedStore(page, GAME, [...HEADERS, ...OWN]);
    await openGame(page);

    // Only sessions played here: no origins.
    const first = await backup(page);
    assert.deepEqual(first.order, ['backup.json', SESSIONS_FILE, PICTURES_FILE]);
    const note = JSON.parse(first.texts['backup.json']);
    assert.deepEqual(Object.keys(note), ['game', 'device', 'made_at', 'device_id', 'person']);
    // The one person of the device, unnamed, kept by an id of their own that the next backup repeats.
    assert.match(note.person.id, UUID);
    assert.equal(note.person.name, '');
    assert.equal(note.game, GAME);
    assert.match(note.device, /\S/);
    assert.match(note.made_at, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d$/);
    assert.match(note.device_id, UUID);
    assert.equal(await page.evaluate((k) => localStorage.getItem(k), DEVICE_KEY), note.device_id);
    assert.equal(await storedDevice(page), note.device_id);
    assert.equal(first.texts[SESSIONS_FILE], SESSION_HEADER + sessionRow('2026-11-01T09:00:00'));

    // Sessions brought in from other devices join the store.
    await seedStore(page, GAME, BROUGHT.flatMap(([started, origin], i) => session(started, i + 1, origin)));
    const second = await backup(page);
    assert.deepEqual(second.order, ['backup.json', SESSIONS_FILE, PICTURES_FILE, ORIGINS_FILE]);
    assert.equal(JSON.parse(second.texts['backup.json']).device_id, note.device_id);
    assert.equal(JSON.parse(second.texts['backup.json']).person.id, note.person.id);
    const key = (started) => `"${sessionRow(started).trim()}"`;
    assert.equal(second.texts[ORIGINS_FILE], 'session,device\r\n' +
      `${key(BROUGHT[0][0])},iPad · Safari\r\n` +
      `${key(BROUGHT[1][0])},"Galaxy ""Tab"", S9"\r\n` +
      `${key(BROUGHT[2][0])},\r\n` +
      `${key(BROUGHT[3][0])},"HYPERLINK(""x"")"\r\n`,
    'a row for each session brought in, by its fields joined by commas, quoted as the logs are; not the one played here');
    assert.equal(second.texts[SESSIONS_FILE], SESSION_HEADER +
      [OWN, ...BROUGHT].map((s, i) => sessionRow(i === 0 ? '2026-11-01T09:00:00' : s[0])).join(''));

    // The id over reloads: kept in both places, and read back from either
    // when the other lost it.
    for (const lost of ['nothing', 'localStorage', 'the store']) {
      if (lost === 'localStorage') await page.evaluate((k) => localStorage.removeItem(k), DEVICE_KEY);
      if (lost === 'the store') await storedDevice(page, { remove: true });
      await page.reload();
      await page.waitForSelector('#start-button:visible', { timeout: 60000 });
      const again = await backup(page);
      assert.equal(JSON.parse(again.texts['backup.json']).device_id, note.device_id, `the same id with ${lost} lost`);
      assert.equal(await page.evaluate((k) => localStorage.getItem(k), DEVICE_KEY), note.device_id, `in localStorage again (${lost} lost)`);
      assert.equal(await storedDevice(page), note.device_id, `in the store again (${lost} lost)`);
      assert.deepEqual(again.order, second.order);
    }
  });
});
