// The browser parts shared by the series take the game's key and keep to it:
// the lasting log store (lumen/web/store/) opened for a second, made-up game next
// to this game's data, and the offline worker (lumen/web/page/offline-worker.js)
// of a second game next to this game's caches. Needs no build of the game.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import vm from 'node:vm';
import {
  WEB_DIR, REPO_DIR, TESTS_DIR, BUILD_WEB_DIR, startServer, launchBrowser, waitFor, sharedPageFiles,
} from './helpers.mjs';

const GAME = 'orchard_44_sustained_attention';
const OTHER = 'made_up_game';
// The store as a game's program holds it: the series' CSV reader first, no report.
const STORE_SCRIPTS = [path.join(REPO_DIR, 'lumen', 'web', 'csv.js'), ...['log-store-format.js',
  'log-store-legacy.js', 'log-store-digests.js', 'log-store-reader.js', 'log-store-import.js', 'log-store.js']
  .map((f) => path.join(REPO_DIR, 'lumen', 'web', 'store', f))];
const WORKER = path.join(REPO_DIR, 'lumen', 'web', 'page', 'offline-worker.js');
const OLD_STORE = JSON.parse(fs.readFileSync(path.join(TESTS_DIR, 'fixtures', 'store-of-the-build-before.json'), 'utf8'));

// A service worker of the made-up game, stamped as make-web-app stamps one.
const OTHER_BUILD = { version: 'cccccccccccccccc', files: ['blank.html'], cachePrefix: 'made-up-game-' };
const otherWorker = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'orchard-lumen-')), 'made-up-sw.js');
fs.writeFileSync(otherWorker, `'use strict';\nconst BUILD = ${JSON.stringify(OTHER_BUILD)};\n` +
  "importScripts('lumen/offline-worker.js');\nself.lumenOfflineWorker(BUILD);\n");

let server;
before(async () => {
  server = await startServer(WEB_DIR, {
    ...sharedPageFiles(),
    '/blank.html': path.join(TESTS_DIR, 'fixtures', 'blank.html'),
    '/made-up-sw.js': otherWorker,
  });
});
after(async () => { await server?.close(); });

async function blankPage(t) {
  const browser = await launchBrowser();
  t.after(() => browser.close());
  await browser.page.goto(server.url + 'blank.html');
  return browser;
}

// The databases of the origin, and what each of this game's holds.
function storageOf(page) {
  return page.evaluate(async (old) => {
    const dump = (name, stores) => new Promise((resolve) => {
      const req = indexedDB.open(name);
      req.onsuccess = () => {
        const d = req.result;
        const out = {};
        const tx = d.transaction(stores, 'readonly');
        for (const s of stores) {
          out[s] = [];
          tx.objectStore(s).openCursor().onsuccess = (e) => {
            const c = e.target.result;
            if (!c) return;
            out[s].push([c.key, c.value.contents ? new TextDecoder().decode(c.value.contents) : c.value]);
            c.continue();
          };
        }
        tx.oncomplete = () => { d.close(); resolve(out); };
      };
    });
    const names = (await indexedDB.databases()).map((d) => d.name).sort();
    const local = {};
    for (let i = 0; i < localStorage.length; i++) local[localStorage.key(i)] = localStorage.getItem(localStorage.key(i));
    return {
      names,
      legacy: await dump(old.database, old.stores),
      logs: await dump(`${old.game}.logs`, ['chunks', 'meta']),
      local,
    };
  }, { ...OLD_STORE, game: GAME });
}

describe("a second game's log store", () => {
  test('keeps to its own database, journals and locks, and leaves this game\'s alone', async (t) => {
    const { page } = await blankPage(t);
    // This game's data: the store of the build before, its own store with a
    // row, and the journal of a window of it that is gone.
    const gameJournal = JSON.stringify({ chunks: [{ uid: 'w0:1', file: 'sessions', session: 's', text: 'x\r\n' }] });
    await page.evaluate(({ old, game, journal }) => new Promise((resolve, reject) => {
      localStorage.setItem(`${game}.journal.gone`, journal);
      const req = indexedDB.open(old.database, old.version);
      req.onupgradeneeded = () => req.result.createObjectStore(old.stores[0]);
      req.onsuccess = () => {
        const tx = req.result.transaction(old.stores, 'readwrite');
        for (const e of old.entries) {
          tx.objectStore(old.stores[0]).put({ timestamp: new Date(e.timestamp), mode: e.mode,
            contents: new TextEncoder().encode(e.contents) }, e.key);
        }
        tx.oncomplete = () => {
          req.result.close();
          const own = indexedDB.open(`${game}.logs`, 1);
          own.onupgradeneeded = () => {
            own.result.createObjectStore('chunks', { keyPath: 'seq', autoIncrement: true });
            own.result.createObjectStore('meta', { keyPath: 'key' });
          };
          own.onsuccess = () => {
            const t2 = own.result.transaction(['chunks'], 'readwrite');
            t2.objectStore('chunks').add({ file: 'sessions', session: 's', uid: 'w9:1', text: 'row\r\n' });
            t2.oncomplete = () => { own.result.close(); resolve(); };
          };
          own.onerror = () => reject(own.error);
        };
      };
      req.onerror = () => reject(req.error);
    }), { old: OLD_STORE, game: GAME, journal: gameJournal });
    const before = await storageOf(page);

    // The made-up game: the journal of a window of its own that is gone.
    const header = 'game_key,status\r\n';
    const row = `${OTHER},stopped\r\n`;
    await page.evaluate(({ other, header, row }) => {
      localStorage.setItem(`${other}.journal.gone`, JSON.stringify({ chunks: [
        { uid: 'sessions.header', file: 'sessions.header', session: '', text: header },
        { uid: 'gone:1', file: 'sessions', session: '2025-05-01T09:30:05.000001', text: row },
      ] }));
      window.Module = {};
    }, { other: OTHER, header, row });
    for (const file of STORE_SCRIPTS) await page.addScriptTag({ path: file });
    const windowName = await page.evaluate((key) => window.Module.lumenLogStore.open(key), OTHER);

    await waitFor(() => page.evaluate(() => window.Module.lumenLogStore.readFile('sessions')).then((text) => text === header + row),
      { what: "the made-up game's journal in its store" });
    const deviceId = await page.evaluate(() => window.Module.lumenLogStore.deviceId());
    const locks = await page.evaluate(async () => (await navigator.locks.query()).held.map((l) => l.name));
    const afterOpen = await storageOf(page);

    assert.deepEqual(locks, [`${OTHER}.window.${windowName}`], 'the window lock carries the key');
    assert.deepEqual(afterOpen.names, [...before.names, `${OTHER}.logs`].sort(), 'a database of its own');
    assert.deepEqual(afterOpen.legacy, before.legacy, "the build before's store is untouched");
    assert.deepEqual(afterOpen.logs, before.logs, "this game's store is untouched");
    assert.equal(await page.evaluate(() => window.Module.lumenLogStore.readFile('pictures')), null,
      "nothing of this game's old files moved over");
    const expectedLocal = { ...before.local, [`${OTHER}.logs.kept`]: '1', [`${OTHER}.device.id`]: deviceId };
    assert.deepEqual(afterOpen.local, expectedLocal,
      "its own journal recovered and removed, its store's id under its key, this game's journal left where it is");
  });
});

describe("a second game's offline worker", () => {
  // The names of older caches of a game, as its worker tells them from others'.
  const caches = (() => {
    const self = {};
    vm.runInNewContext(fs.readFileSync(WORKER, 'utf8'), { self });
    return self.lumenOfflineCaches;
  })();

  test('tells its older caches from those of other games', () => {
    const CASES = [
      { prefix: 'orchard-44-', name: 'orchard-44-0123456789abcdef', older: true },
      { prefix: 'orchard-44-', name: 'orchard-44-dev', older: true },
      { prefix: 'orchard-44-', name: 'orchard-44-ffffffffffffffff', older: false },  // its own
      { prefix: 'orchard-44-', name: 'orchard-44-two-0123456789abcdef', older: false },
      { prefix: 'orchard-44-', name: 'orchard-44-0123456789ABCDEF', older: false },
      { prefix: 'orchard-44-', name: 'orchard-45-0123456789abcdef', older: false },
      { prefix: '', name: '0123456789abcdef', older: false },  // unstamped: keeps nothing, deletes nothing
    ];
    for (const c of CASES) {
      const names = caches({ version: 'ffffffffffffffff', files: [], cachePrefix: c.prefix });
      assert.equal(names.isOlder(c.name), c.older, `${c.prefix} ${c.name}`);
    }
  });

  const stamp = path.join(BUILD_WEB_DIR, 'sw.js');
  const stamped = fs.existsSync(stamp) && /^const BUILD = (.*);$/m.exec(fs.readFileSync(stamp, 'utf8'));
  test("this game's build takes the caches of the builds before for its own", {
    skip: stamped && JSON.parse(stamped[1]).cachePrefix ? false : 'no stamped build (make web-build)',
  }, () => {
    const names = caches(JSON.parse(stamped[1]));
    assert.ok(names.current.startsWith('orchard-44-'), names.current);
    assert.equal(names.isOlder('orchard-44-0123456789abcdef'), true, 'a cache of a build before');
  });

  test('names its cache by its game and deletes only its own older ones', async (t) => {
    const { page } = await blankPage(t);
    const seeded = ['orchard-44-0123456789abcdef', 'made-up-game-aaaaaaaaaaaaaaaa', 'made-up-game-two-bbbbbbbbbbbbbbbb'];
    await page.evaluate(async (names) => { for (const n of names) await (await caches.open(n)).put('x', new Response('x')); }, seeded);
    await page.evaluate(() => navigator.serviceWorker.register('made-up-sw.js'));
    const expected = ['made-up-game-cccccccccccccccc', 'made-up-game-two-bbbbbbbbbbbbbbbb', 'orchard-44-0123456789abcdef'];
    const left = await waitFor(async () => {
      const names = await page.evaluate(async () => (await caches.keys()).sort());
      return JSON.stringify(names) === JSON.stringify(expected) && names;
    }, { what: 'the worker active', describe: () => page.evaluate(async () => (await caches.keys()).join(' ')) });
    assert.deepEqual(left, expected);
    const kept = await page.evaluate(async () => (await (await caches.open('made-up-game-cccccccccccccccc')).keys())
      .map((r) => new URL(r.url).pathname));
    assert.deepEqual(kept, ['/blank.html']);
  });
});
