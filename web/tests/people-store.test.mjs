// Several people on one device, the store's side: the log store's scripts
// and the people's registry (lumen/web/store/people.js) loaded into blank
// pages of one real Chromium, opened for a made-up game, with a stand-in for
// the game's journal. Each person's rows go to their own database, a window
// recovering another's journal puts it into the person that window played
// for, a device one person plays on stays as it was, a registry that cannot
// be read costs nothing, and a person is removed only once backed up. Needs
// no build. Then a centre file of several people's backups brought into the
// real build in build/web/ (skipped when it is not there).

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  BUILD_WEB_DIR, REPO_DIR, TESTS_DIR, startServer, launchBrowser, waitFor, storedLog, rowsOf, seedStore,
  standInWrite,
} from './helpers.mjs';

const BUILT = fs.existsSync(path.join(BUILD_WEB_DIR, 'orchard_44.js'));
const SKIP = BUILT ? false : `no browser build in ${path.relative(REPO_DIR, BUILD_WEB_DIR)} (make web-build)`;

const KEY = 'people_test_game';
const FIRST_DB = `${KEY}.logs`;
const REGISTRY = `${KEY}.people`;
const STORE_SCRIPTS = [path.join(REPO_DIR, 'lumen', 'web', 'csv.js'), ...['log-store-format.js',
  'log-store-legacy.js', 'log-store-digests.js', 'log-store-reader.js', 'log-store-import.js', 'log-store.js', 'people.js']
  .map((f) => path.join(REPO_DIR, 'lumen', 'web', 'store', f))];
const SESSION_HEADER = 'game,status,started_at,ended_at,duration_seconds,language,levels_cleared,' +
  'correct_actions,wrong_actions,hints_used,restarts,score\r\n';
const PICTURE_HEADER = 'game,session_started_at,level,position,picture,target,pressed,outcome,response_ms,shown_ms,session_id\r\n';
const sessionRow = (status, id) => `${KEY},${status},${id.slice(0, 19)},${id.slice(0, 19)},0,ko,0,1,0,0,0,1\r\n`;
const pictureRows = (id, positions) => positions.map((n) =>
  `${KEY},${id.slice(0, 19)},1,${n},사과,1,1,hit,500,900,${id}\r\n`).join('');
const header = (kind) => ({ uid: `${kind}.header`, file: `${kind}.header`, session: '',
  text: kind === 'sessions' ? SESSION_HEADER : PICTURE_HEADER });

// A whole session of window `w` as the game hands it over: its round's
// picture rows, then its row; `headers` as the game's first write of a load.
function session(w, id, { headers = false, n = 0 } = {}) {
  return [
    ...(headers ? [header('pictures'), header('sessions')] : []),
    { uid: `${w.name}:${n}p`, file: 'pictures', session: id, text: pictureRows(id, [1, 2]) },
    { uid: `${w.name}:${n}s`, file: 'sessions', session: id, text: sessionRow('completed', id) },
  ];
}

let server;
before(async () => {
  server = await startServer(path.join(REPO_DIR, 'web'), { '/blank.html': path.join(TESTS_DIR, 'fixtures', 'blank.html') });
});
after(async () => { await server?.close(); });

async function browser(t, init) {
  const b = await launchBrowser();
  t.after(b.close);
  if (init) await b.context.addInitScript(init);
  return b;
}

// A window of the made-up game in a new page of `context`, its store open
// and its registry read: { page, name }. The 'lumen-log-store' and
// 'lumen-people' events it hears are kept in window.__told and
// window.__peopleChanged. With `facts`, the game's facts are on the page
// first, as the game's page has them, and the registry is read before the
// store is opened.
async function storeWindow(context, { page: given, facts = false } = {}) {
  const page = given || await context.newPage();
  await page.goto(server.url + 'blank.html');
  await page.evaluate(({ facts, key }) => {
    if (facts) window.__lumenGameFacts = { key };
    window.Module = {};
    window.__told = [];
    window.__peopleChanged = 0;
    document.addEventListener('lumen-log-store', (e) => window.__told.push(e.detail));
    document.addEventListener('lumen-people', () => { window.__peopleChanged += 1; });
  }, { facts, key: KEY });
  for (const file of STORE_SCRIPTS) await page.addScriptTag({ path: file });
  const name = await page.evaluate(async ({ key, facts }) => {
    // The game opens its store once its program has loaded, long after
    // the page read the registry.
    if (facts) await window.lumenPeople.ready();
    const n = window.Module.lumenLogStore.open(key);
    await window.lumenPeople.ready();
    return n;
  }, { key: KEY, facts });
  return { page, name };
}

// A write of the stand-in game in window `w` (helpers' gameWrite).
const gameWrite = (w, chunks, unwritten = []) => standInWrite(w, KEY, chunks, unwritten);

const people = (w, call, ...args) => w.page.evaluate(({ call, args }) => window.lumenPeople[call](...args), { call, args });
const personDb = (id) => `${KEY}.person.${id}.logs`;
// The game key that helpers' storedLog reads database `db` by.
const keyOf = (db) => db.slice(0, -'.logs'.length);
const log = (w, db, kind = 'sessions') => storedLog(w.page, kind, keyOf(db));
const databases = (w) => w.page.evaluate(async () => (await indexedDB.databases()).map((d) => d.name).sort());
const journals = (w) => w.page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes('.journal.') || k.includes('.person-of.')));

// Every record of a database's chunks, as stored.
function chunksOf(w, db) {
  return w.page.evaluate((name) => new Promise((resolve, reject) => {
    const req = indexedDB.open(name);
    req.onsuccess = () => {
      const all = req.result.transaction(['chunks']).objectStore('chunks').getAll();
      all.onsuccess = () => { req.result.close(); resolve(all.result); };
      all.onerror = () => reject(all.error);
    };
    req.onerror = () => reject(req.error);
  }), db);
}

// What the registry's database holds, read from IndexedDB itself.
function registryOf(w) {
  return w.page.evaluate((name) => new Promise((resolve, reject) => {
    const req = indexedDB.open(name);
    req.onsuccess = () => {
      const tx = req.result.transaction(['people', 'settings']);
      const got = {};
      tx.objectStore('people').getAll().onsuccess = (e) => { got.people = e.target.result; };
      tx.objectStore('settings').getAll().onsuccess = (e) => { got.settings = e.target.result; };
      tx.oncomplete = () => { req.result.close(); resolve(got); };
    };
    req.onerror = () => reject(req.error);
  }), REGISTRY);
}

// Both files of database `db` once they hold `count` session rows.
async function settled(w, db, count) {
  let last;
  await waitFor(async () => {
    last = [await log(w, db), await log(w, db, 'pictures')];
    return rowsOf(last[0]).length >= count;
  }, { what: `${count} sessions in ${db}`, describe: async () => JSON.stringify(last) });
  return last;
}

describe("several people's histories in the store", () => {
  test("each person's sessions go to their own database, with its header, and a switch keeps what waited for the one before there", async (t) => {
    const { context } = await browser(t);
    const a = await storeWindow(context);
    const first = await people(a, 'current');
    assert.equal(await people(a, 'count'), 1);
    await gameWrite(a, session(a, '2026-12-01T09:00:00.000001', { headers: true, n: 1 }));
    await settled(a, FIRST_DB, 1);

    // A second person is added; this window switches to them at once after
    // a session of the first, whose chunks are still being written. The game
    // wrote its headers this load already: the second person gets them from
    // the store.
    const b = await people(a, 'add', { name: '영희', mark: 'apple' });
    assert.equal(await people(a, 'count'), 2);
    // The session's two writes handed over and the switch asked for at
    // once: the first write is under way, the second waits behind it.
    await a.page.evaluate(async ({ chunks, id }) => {
      const store = window.Module.lumenLogStore;
      for (const c of chunks) store.keep(JSON.stringify([c]), () => {});
      await window.lumenPeople.choose(id);
    }, { chunks: session(a, '2026-12-01T10:00:00.000002', { n: 2 }), id: b.id });
    assert.equal(await people(a, 'current'), b.id);
    const afterSwitch = await log(a, FIRST_DB);
    assert.equal(rowsOf(afterSwitch).length, 2, 'what waited for the first person is kept when the switch resolves');
    await gameWrite(a, session(a, '2026-12-01T11:00:00.000003', { n: 3 }));

    // Another window plays for the second person at the same time, and the
    // first window goes back to the first person.
    const c = await storeWindow(context);
    await people(c, 'choose', b.id);
    await gameWrite(c, session(c, '2026-12-01T11:30:00.000004', { headers: true, n: 1 }));
    await settled(a, personDb(b.id), 2);
    await people(a, 'choose', first);
    await gameWrite(a, session(a, '2026-12-01T12:00:00.000005', { n: 4 }));

    const [firstSessions, firstPictures] = await settled(a, FIRST_DB, 3);
    assert.equal(firstSessions, SESSION_HEADER + ['2026-12-01T09:00:00.000001', '2026-12-01T10:00:00.000002',
      '2026-12-01T12:00:00.000005'].map((id) => sessionRow('completed', id)).join(''));
    assert.equal(firstPictures, PICTURE_HEADER + ['2026-12-01T09:00:00.000001', '2026-12-01T10:00:00.000002',
      '2026-12-01T12:00:00.000005'].map((id) => pictureRows(id, [1, 2])).join(''));
    const [bSessions, bPictures] = await settled(a, personDb(b.id), 2);
    assert.equal(bSessions, SESSION_HEADER + ['2026-12-01T11:00:00.000003', '2026-12-01T11:30:00.000004']
      .map((id) => sessionRow('completed', id)).join(''));
    assert.equal(bPictures, PICTURE_HEADER + ['2026-12-01T11:00:00.000003', '2026-12-01T11:30:00.000004']
      .map((id) => pictureRows(id, [1, 2])).join(''));
    const bChunks = await chunksOf(a, personDb(b.id));
    assert.deepEqual(bChunks.slice(0, 2).map((c) => c.file).sort(), ['pictures.header', 'sessions.header'],
      "the second person's database begins with the headers");
    assert.equal(bChunks.filter((c) => c.file.endsWith('.header')).length, 2, 'each header once');

    // Each window reads the history of the person it plays for.
    assert.equal(await a.page.evaluate(() => window.Module.lumenLogStore.readFile('sessions')), firstSessions);
    assert.equal(await c.page.evaluate(() => window.Module.lumenLogStore.readFile('sessions')), bSessions);
    // The other window heard of the second person; both were noted playing.
    await waitFor(async () => (await people(c, 'list')).length === 2, { what: 'the other window to hear of the change' });
    assert.ok(await c.page.evaluate(() => window.__peopleChanged > 0), "a 'lumen-people' event");
    const listed = await people(a, 'list');
    assert.deepEqual(listed.map((p) => [p.id, p.name, p.mark, p.hidden, p.first]).sort(),
      [[first, '', null, false, true], [b.id, '영희', 'apple', false, false]].sort());
    assert.ok(listed.every((p) => /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/.test(p.lastPlayed)), JSON.stringify(listed));
    assert.deepEqual(await journals(a), [`${KEY}.person-of.${c.name}`],
      'no journal left, and a note of people only of the window playing for another person than the first');

    // A reload of a tab keeps its person; a new tab asks again.
    const again = await storeWindow(context, { page: c.page });
    assert.equal(await people(again, 'current'), b.id, 'the same person after a reload');
    await gameWrite(again, session(again, '2026-12-01T13:00:00.000006', { headers: true, n: 1 }));
    await settled(again, personDb(b.id), 3);
    const fresh = await storeWindow(context);
    assert.equal(await people(fresh, 'current'), null, 'a new visit chooses again');
  });

  for (const end of ['closes', 'crashes']) {
    test(`a window that ${end} with rows not kept is recovered into the person it played for`, async (t) => {
      const { context } = await browser(t, () => {
        // While window.__holdPeople is set, the page's opens of a person's
        // own database (not the first's) never answer.
        const open = IDBFactory.prototype.open;
        IDBFactory.prototype.open = function (name, ...rest) {
          if (window.__holdPeople && String(name).includes('.person.')) return {};
          return open.call(this, name, ...rest);
        };
      });
      // A window that has written nothing this load recovers the journal.
      const keeper = await storeWindow(context);
      const first = await people(keeper, 'current');
      const b = await people(keeper, 'add', { name: '철수', mark: null });

      // Window A plays a session for the first person (the game's first
      // write of the load, with the files' headers), then for the second
      // one, and can keep nothing of it: that session waits in its journal,
      // with the next session's "stopped" row as what leaving would write.
      const a = await storeWindow(context);
      await people(a, 'choose', first);
      const before = '2026-12-02T08:00:00.000001';
      await gameWrite(a, session(a, before, { headers: true, n: 1 }));
      await settled(a, FIRST_DB, 1);
      await waitFor(async () => (await journals(a)).length === 0, { what: "A's journal emptied" });
      await a.page.evaluate(() => { window.__holdPeople = true; });
      await people(a, 'choose', b.id);
      const played = '2026-12-02T09:00:00.000002';
      const open = '2026-12-02T09:10:00.000003';
      await gameWrite(a, session(a, played, { n: 2 }), [header('sessions'),
        { uid: `${a.name}:u:sessions:${open}`, file: 'sessions', session: open, text: sessionRow('stopped', open) }]);
      assert.equal(rowsOf(await log(keeper, personDb(b.id))).length, 0, 'nothing kept while A plays');
      if (end === 'closes') {
        await a.page.close({ runBeforeUnload: false });
      } else {
        const crashed = a.page.waitForEvent('crash');
        (await context.newCDPSession(a.page)).send('Page.crash').catch(() => {});
        await crashed;
      }
      const [sessions, pictures] = await settled(keeper, personDb(b.id), 2);
      assert.equal(sessions, SESSION_HEADER + sessionRow('completed', played) + sessionRow('stopped', open));
      assert.equal(pictures, PICTURE_HEADER + pictureRows(played, [1, 2]), "with the header A's journal no longer held");
      assert.equal(await log(keeper, FIRST_DB), SESSION_HEADER + sessionRow('completed', before),
        "the first person's history gets none of it");
      await waitFor(async () => (await journals(keeper)).length === 0, { what: 'the journal and its note of people gone',
        describe: () => journals(keeper) });
    });
  }

  test('a device one person plays on keeps its history as it was and has no registry until one is needed', async (t) => {
    const { context, page } = await browser(t);
    await page.goto(server.url + 'blank.html');
    const old = [header('sessions'), header('pictures'),
      { uid: 'old:1', file: 'sessions', session: '2026-11-01T09:00:00.000001', text: sessionRow('completed', '2026-11-01T09:00:00.000001') },
      { uid: 'old:2', file: 'pictures', session: '2026-11-01T09:00:00.000001', text: pictureRows('2026-11-01T09:00:00.000001', [1]) }];
    await seedStore(page, KEY, old);
    const before = await chunksOf({ page }, FIRST_DB);

    // The reload as the game's page loads: its facts first.
    for (const load of ['the first load', 'a reload']) {
      const w = await storeWindow(context, { page, facts: load === 'a reload' });
      const id = await people(w, 'current');
      assert.match(id, /^[0-9a-f-]{36}$/, `${load}: the one person is the window's at once`);
      const [one, ...others] = await people(w, 'list');
      assert.deepEqual(others, [], `${load}: one person`);
      assert.deepEqual({ ...one, lastPlayed: null }, { id, name: '', mark: null, hidden: false, lastPlayed: null, backedUpAt: null, first: true });
      if (load === 'the first load') {
        await gameWrite(w, session(w, '2026-12-03T09:00:00.000001', { headers: true, n: 1 }));
        await settled(w, FIRST_DB, 2);
      } else {
        assert.equal(await people(w, 'current'), id, 'the same person at every load');
      }
      assert.equal(await page.evaluate(() => window.Module.lumenLogStore.readFile('sessions')), await log(w, FIRST_DB),
        `${load}: the window reads the history`);
      assert.ok(!(await databases(w)).includes(REGISTRY), `${load}: no registry`);
      assert.deepEqual(await page.evaluate((key) => Object.keys(localStorage)
        .filter((k) => k.startsWith(key) && /people|person|header/.test(k.slice(key.length))), KEY),
      [`${KEY}.people.first`], `${load}: nothing kept of people but the id asked for`);
    }
    const w = { page };
    const now = await chunksOf(w, FIRST_DB);
    assert.deepEqual(now.slice(0, before.length), before, 'the history is as it was, first, its keys unchanged');
    assert.deepEqual((await databases(w)).filter((n) => n.startsWith(KEY)), [FIRST_DB], 'no other database');

    // A backup needs the person's id kept: the registry is made then, with
    // the one person as the first.
    const id = await people(w, 'current');
    const read = await people(w, 'readPerson', id);
    assert.equal(read.sessions, await log(w, FIRST_DB));
    await people(w, 'noteBackup', id);
    const registry = await registryOf(w);
    assert.deepEqual(registry.people.map((p) => p.id), [id]);
    assert.deepEqual(registry.settings.find((s) => s.key === 'first')?.value, id);
    assert.deepEqual(await chunksOf(w, FIRST_DB), now, 'the history untouched by it');
  });

  test('a registry that cannot be opened leaves the window playing for the first person, refuses changes and loses no one', async (t) => {
    const { context } = await browser(t, () => {
      // While localStorage says so, opens of the registry fail as a real
      // one can: a database at a newer version than asked for answers with
      // a VersionError.
      const open = IDBFactory.prototype.open;
      open.call(indexedDB, 'newer-than-asked', 2).onsuccess = (e) => e.target.result.close();
      IDBFactory.prototype.open = function (name, ...rest) {
        if (!String(name).endsWith('.people') || localStorage.getItem('test.failPeople') !== '1') return open.call(this, name, ...rest);
        return open.call(this, 'newer-than-asked', 1);
      };
    });
    const setup = await storeWindow(context);
    const first = await people(setup, 'current');
    const b = await people(setup, 'add', { name: '민수', mark: null });
    await people(setup, 'update', first, { name: '순자' });
    const registry = await registryOf(setup);
    await setup.page.evaluate(() => localStorage.setItem('test.failPeople', '1'));
    await setup.page.close();

    const w = await storeWindow(context);
    assert.equal(await people(w, 'problem'), 'unavailable');
    assert.deepEqual(await w.page.evaluate(() => window.__told.filter((d) => 'people' in d)), [{ people: 'unavailable' }]);
    assert.equal(await people(w, 'count'), 1, 'the one-person state');
    assert.equal(await people(w, 'current'), first, 'playing for the first person');
    await gameWrite(w, session(w, '2026-12-04T09:00:00.000001', { headers: true, n: 1 }));
    await settled(w, FIRST_DB, 1);
    for (const [call, args] of [['add', [{ name: '새 사람' }]], ['update', [b.id, { name: '바뀜' }]], ['setAskEverySession', [true]]]) {
      await assert.rejects(people(w, call, ...args), /people-unavailable/, `${call} refused`);
    }

    // Readable again: every person is there, as they were, and the page hears of it.
    await w.page.evaluate(() => localStorage.removeItem('test.failPeople'));
    await waitFor(async () => (await people(w, 'problem')) === null, { what: 'the registry read again', timeout: 30000 });
    assert.deepEqual(await registryOf(w), registry);
    assert.equal(await people(w, 'count'), 2);
    assert.ok(await w.page.evaluate(() => window.__peopleChanged > 0), "a 'lumen-people' event");
    assert.deepEqual(await w.page.evaluate(() => window.__told.filter((d) => 'people' in d)),
      [{ people: 'unavailable' }, { people: null }]);
  });

  test('a person is removed only after a backup made after their last play, and then their database goes', async (t) => {
    const { context } = await browser(t);
    const w = await storeWindow(context);
    const first = await people(w, 'current');
    await gameWrite(w, session(w, '2026-12-05T08:00:00.000001', { headers: true, n: 1 }));
    await settled(w, FIRST_DB, 1);
    let n = 1;
    // Each case: what happens to a new person before remove() is asked.
    const cases = [
      { what: 'played, never backed up', steps: ['play'], removed: false },
      { what: 'backed up, then played again', steps: ['play', 'backup', 'play'], removed: false },
      { what: 'played, then backed up', steps: ['play', 'backup'], removed: true },
      { what: 'never played', steps: [], removed: true },
    ];
    for (const c of cases) {
      const p = await people(w, 'add', { name: c.what });
      await people(w, 'choose', p.id);
      let played = 0;
      for (const step of c.steps) {
        if (step === 'play') {
          n += 1;
          played += 1;
          await gameWrite(w, session(w, `2026-12-05T09:00:00.0000${String(n).padStart(2, '0')}`, { n }));
          await settled(w, personDb(p.id), played);
        } else {
          const read = await people(w, 'readPerson', p.id);
          assert.equal(rowsOf(read.sessions).length, played, `${c.what}: the backup reads the person's sessions`);
          await people(w, 'noteBackup', p.id);
          assert.match((await people(w, 'list')).find((q) => q.id === p.id).backedUpAt, /^\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}$/);
        }
      }
      await people(w, 'choose', first);
      if (c.removed) {
        await people(w, 'remove', p.id);
        assert.ok(!(await people(w, 'list')).some((q) => q.id === p.id), `${c.what}: off the list`);
        assert.ok(!(await databases(w)).includes(personDb(p.id)), `${c.what}: the database deleted`);
      } else {
        await assert.rejects(people(w, 'remove', p.id), /not-backed-up/, `${c.what}: refused`);
        assert.ok((await people(w, 'list')).some((q) => q.id === p.id), `${c.what}: still listed`);
        assert.equal(rowsOf(await log(w, personDb(p.id))).length, played, `${c.what}: the history kept`);
      }
    }
    // The first person, whose history was kept before there was a registry.
    await assert.rejects(people(w, 'remove', first), /not-backed-up/);
    assert.equal(rowsOf(await log(w, FIRST_DB)).length, 1);
  });
});

// ---- a centre file brought into the game's build ----------------------------------

const GAME = 'orchard_44_sustained_attention';
const RECORDS = path.join(REPO_DIR, 'tests', 'fixtures', 'records');
// The people of the table of cases' centre file, each with the starts of
// the sessions their folder holds (its people.json also lists a folder that
// holds nothing and one whose name may not be a folder's).
const KIM = { id: '5f0c7a2e-1b3d-4c8e-9a41-2d6b7e8f9a01', name: '김영희', mark: '사과', starts: ['2026-04-01T10:00:00', '2026-04-02T10:00:00'] };
const PARK = { id: 'c1d2e3f4-0a1b-4c2d-8e3f-405162738495', name: '', mark: null, starts: ['2026-04-03T10:00:00', '2026-01-01T10:00:00'] };

describe('a centre file brought in', () => {
  // The import in the store's worker, and on the page where the worker's
  // file cannot be loaded.
  for (const where of ['in its worker', 'on the page']) {
    test(`makes the people the device lacks, by id, and fills each one's history once (${where})`, { skip: SKIP, timeout: 300000 }, async (t) => {
      const server = await startServer(BUILD_WEB_DIR, where === 'on the page' ? { '/lumen/log-store-import-worker.js': null } : {});
      t.after(() => server.close());
      const { page } = await browser(t);
      await page.goto(server.url + 'index.html');
      await page.waitForSelector('#start-button:visible', { timeout: 60000 });
      const bring = () => page.evaluate(async (zip) => {
        const file = new File([Uint8Array.from(atob(zip), (c) => c.charCodeAt(0))], '모든 사람의 기록.zip');
        return window.Module.lumenLogStore.importFiles([file]);
      }, fs.readFileSync(path.join(RECORDS, 'centre.zip')).toString('base64'));
      const first = await page.evaluate(() => window.lumenPeople.current());

      const once = await bring();
      assert.equal(once.worker, where === 'in its worker');
      assert.equal(once.failed, false);
      assert.deepEqual(once.refused, []);
      assert.deepEqual(once.people.map((p) => [p.id, p.name, p.mark, p.made, p.added]),
        [KIM, PARK].map((p) => [p.id, p.name, p.mark, true, p.starts.length]));
      const listed = await page.evaluate(() => window.lumenPeople.list());
      assert.deepEqual(listed.map((p) => [p.id, p.name, p.mark]).sort(),
        [[first, '', null], ...[KIM, PARK].map((p) => [p.id, p.name, p.mark])].sort());
      for (const p of [KIM, PARK]) {
        const sessions = await storedLog(page, 'sessions', keyOf(`${GAME}.person.${p.id}.logs`));
        assert.deepEqual(rowsOf(sessions).map((r) => r.split(',')[2]), [...p.starts].sort(),
          `${p.id}: the sessions of their folder, in order of start`);
        assert.equal(rowsOf(await storedLog(page, 'pictures', keyOf(`${GAME}.person.${p.id}.logs`))).length, 2);
      }
      assert.equal(await storedLog(page, 'sessions', GAME), null, "the window's own person gets none of it");

      // Renamed here, then brought in again: the same people, their names
      // as this device keeps them, nothing added.
      await page.evaluate((id) => window.lumenPeople.update(id, { name: '영희 할머니' }), KIM.id);
      const again = await bring();
      assert.deepEqual(again.people.map((p) => [p.id, p.made, p.added, p.pictures]),
        [KIM, PARK].map((p) => [p.id, false, 0, 0]));
      assert.equal(again.added, 0);
      const after = await page.evaluate(() => window.lumenPeople.list());
      assert.equal(after.length, 3, 'no one made twice');
      assert.equal(after.find((p) => p.id === KIM.id).name, '영희 할머니');
      for (const p of [KIM, PARK]) {
        assert.equal(rowsOf(await storedLog(page, 'sessions', keyOf(`${GAME}.person.${p.id}.logs`))).length, p.starts.length,
          `${p.id}: each session once`);
      }
    });
  }
});
