// The records' table of cases (tests/fixtures/records/cases.json) against the
// game's records module as the browser runs it: the WebAssembly build
// (records.js in the browser build), driven through the import's own
// plumbing (log-store-import-worker.js's run) over a store of chunks kept in
// memory, under node. The desktop tests run the same table natively
// (tests/records_cases_test.cpp); both must answer as it says.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { createRequire } from 'node:module';
import vm from 'node:vm';
import { BUILD_WEB_DIR, REPO_DIR } from './helpers.mjs';

const FIXTURES = path.join(REPO_DIR, 'tests', 'fixtures', 'records');
const RECORDS = path.join(BUILD_WEB_DIR, 'records.js');
const require = createRequire(import.meta.url);

// The store's format and the import's plumbing, as the page loads them, in
// a context of their own with a stand-in for IndexedDB's few calls used.
function plumbing() {
  const context = {
    console, performance, setTimeout, TextDecoder, Uint8Array, Promise,
    IDBKeyRange: { bound: (lower, upper) => ({ lower, upper }) }
  };
  context.self = context;
  context.window = context;
  vm.createContext(context);
  for (const file of ['lumen/web/csv.js', 'lumen/web/store/log-store-format.js',
    'lumen/web/store/log-store-import-worker.js']) {
    vm.runInContext(fs.readFileSync(path.join(REPO_DIR, file), 'utf8'), context, { filename: file });
  }
  return context.lumenLogStoreParts.importReading;
}

// A store of chunks in memory, answering the transactions the import opens:
// index('session').getAll(range), index('uid').getKey(uid), add, put, delete.
function memoryStore(chunks) {
  function later(f) { queueMicrotask(f); }
  function request(value) {
    const r = {};
    later(() => { r.result = value; if (r.onsuccess) r.onsuccess(); });
    return r;
  }
  const db = {
    transaction() {
      const tx = {};
      const store = {
        index(name) {
          return {
            getAll(range) {
              const [lo, hi] = [range.lower[0], range.upper[0]];
              return request(chunks.filter((c) => c.session >= lo && c.session <= hi));
            },
            getKey(uid) {
              const c = chunks.find((x) => x.uid === uid);
              return request(c ? c.uid : undefined);
            }
          };
        },
        add(record) { chunks.push(record); },
        put() {},
        delete() {}
      };
      tx.objectStore = () => store;
      setTimeout(() => { if (tx.oncomplete) tx.oncomplete(); }, 5);
      return tx;
    }
  };
  return db;
}

function kindOf(file) { return file.includes('pictures') ? 'pictures' : 'sessions'; }

function baseChunks() {
  return ['base-sessions.csv', 'base-pictures.csv'].map((name, i) => {
    const text = fs.readFileSync(path.join(FIXTURES, name), 'utf8');
    return { uid: 'base' + i, file: kindOf(name), session: text.split('\r\n')[1].split(',')[i === 0 ? 2 : 1], text: text.split('\r\n').slice(1).join('\r\n') };
  });
}

// The step's file as a Blob: the fixture, or one of the size it names.
function fileOf(step) {
  if (step.sparse) return { size: step.sparse, name: step.file, slice: () => new Blob([]), arrayBuffer: async () => new ArrayBuffer(0) };
  const bytes = fs.readFileSync(path.join(FIXTURES, step.file));
  return new File([bytes], step.file);
}

// The module (`M`, one instance) called by itself, for what the import's plumbing does not hand
// on: the person a backup names, the people a centre file lists, and one
// person's folder of a centre file read alone. With `chunks`, the rows the
// read found that the store lacks are added to it, as the plumbing adds them.
function direct(M, step, chunks) {
  const text = (s) => {
    const n = M.lengthBytesUTF8(s);
    const at = M._malloc(n + 1);
    M.stringToUTF8(s, at, n + 1);
    return [at, n];
  };
  const call = (name, ...args) => JSON.parse(M.UTF8ToString(M['_lumen_records_' + name](...args)));
  const withText = (s, f) => {
    const [at, n] = text(s);
    try { return f(at, n); } finally { M._free(at); }
  };
  const bytes = step.sparse ? new Uint8Array(0) : fs.readFileSync(path.join(FIXTURES, step.file));
  const size = step.sparse || bytes.length;
  M.lumenRecordsRead = (h, at, n) => bytes.subarray(at, at + n);
  const h = withText('', (at) => M._lumen_records_new(at));
  if (chunks) {
    for (const c of chunks) withText(c.file, (k) => withText(c.text, (at, n) => M._lumen_records_known(h, k, at, n)));
  }
  if (step.folder !== undefined) withText(step.folder, (at) => M._lumen_records_begin_folder(h, size, at));
  else M._lumen_records_begin_file(h, size);
  while (M._lumen_records_step(h, 4096) !== 1) { /* reads on */ }
  const outcome = call('file_outcome', h);
  const got = { outcome, people: call('people', h), sessions_added: 0, rows_added: 0 };
  if (chunks) {
    for (const group of call('groups', h)) {
      for (const c of withText(group, (g) => call('take_group', h, g))) {
        chunks.push({ uid: c.uid, file: c.kind, session: c.session, text: c.text });
        if (c.kind === 'sessions') got.sessions_added += 1;
        else got.rows_added += c.rows;
      }
    }
    const there = call('counts', h);
    got.sessions_there = there.sessionsThere;
    got.rows_there = there.rowsThere;
  }
  M._lumen_records_free(h);
  return got;
}

test('the records module answers the table of cases as the desktop does', { skip: !fs.existsSync(RECORDS) && 'no browser build' }, async () => {
  const factory = require(RECORDS);
  const reading = plumbing();
  const own = await factory();  // the module called by itself
  const { cases } = JSON.parse(fs.readFileSync(path.join(FIXTURES, 'cases.json'), 'utf8'));
  for (const c of cases) {
    const chunks = baseChunks();
    for (const step of c.steps) {
      const label = `${c.name}: ${step.file}${step.folder !== undefined ? ' / ' + step.folder : ''}`;
      const want = {
        refusal: step.refusal || '',
        sessions_added: step.sessions_added || 0,
        sessions_there: step.sessions_there || 0,
        rows_added: step.rows_added || 0,
        rows_there: step.rows_there || 0,
        skipped: step.skipped || 0
      };
      if (step.folder !== undefined) {
        // One person's folder: read alone, its rows added to the store.
        const d = direct(own, step, chunks);
        const got = {
          refusal: d.outcome.refusal,
          sessions_added: d.sessions_added,
          sessions_there: d.sessions_there,
          rows_added: d.rows_added,
          rows_there: d.rows_there,
          skipped: d.outcome.skipped
        };
        assert.deepEqual(got, want, label);
        assert.deepEqual(d.outcome.person, step.person || null, `${label}: person`);
        assert.deepEqual(d.people, step.people || [], `${label}: people`);
        continue;
      }
      const seen = direct(own, step, null);
      assert.deepEqual(seen.outcome.person, step.person || null, `${label}: person`);
      assert.deepEqual(seen.people, step.people || [], `${label}: people`);
      const result = { added: 0, already: 0, pictures: 0, skipped: 0, refused: [] };
      const before = chunks.length;
      const db = memoryStore(chunks);
      await reading.run([fileOf(step)], {
        module: factory(), db: () => db, queued: () => [], deviceId: '', pace: () => null, digest: null,
        gameKey: 'orchard_44_sustained_attention', read: async () => {}, found: () => {}, wrote: () => {}
      }, result);
      const added = chunks.slice(before).filter((x) => !x.uid.endsWith('.header'));
      const got = {
        refusal: result.refused.length > 0 ? result.refused[0].reason : '',
        sessions_added: result.added,
        sessions_there: result.already,
        rows_added: result.pictures,
        rows_there: result.picturesThere,
        skipped: result.skipped
      };
      assert.deepEqual(got, want, label);
      assert.equal(added.filter((x) => x.file === 'sessions').length, want.sessions_added, `${label}: session chunks`);
    }
  }
});

// The series' second game has a records module of its own: its session log
// alone, by its key; this game's log is another game's there.
const EVEN_RECORDS = path.join(BUILD_WEB_DIR, '..', 'web-even', 'records.js');
test('the second game\'s records module takes its own log and refuses this game\'s', { skip: !fs.existsSync(EVEN_RECORDS) && 'no browser build' }, async () => {
  const factory = require(EVEN_RECORDS);
  const reading = plumbing();
  const header = fs.readFileSync(path.join(FIXTURES, 'sessions.csv'), 'utf8').split('\r\n')[0];
  const own = `${header}\r\nlumen_test_even,completed,2026-05-01T10:00:00,2026-05-01T10:05:00,300,ko,1,10,2,0,0,10\r\n`;
  const cases = [
    { file: new File([own], 'even.csv'), want: { added: 1, refused: [] } },
    { file: new File([fs.readFileSync(path.join(FIXTURES, 'sessions.csv'))], 'orchard.csv'),
      want: { added: 0, refused: [{ name: 'orchard.csv', reason: 'other_game' }] } },
    { file: new File([fs.readFileSync(path.join(FIXTURES, 'pictures.csv'))], 'pictures.csv'),
      want: { added: 0, refused: [{ name: 'pictures.csv', reason: 'not_log' }] } }
  ];
  for (const c of cases) {
    const chunks = [];
    const db = memoryStore(chunks);
    const result = { added: 0, already: 0, pictures: 0, skipped: 0, refused: [] };
    await reading.run([c.file], {
      module: factory(), db: () => db, queued: () => [], deviceId: '', pace: () => null, digest: null,
      gameKey: 'lumen_test_even', read: async () => {}, found: () => {}, wrote: () => {}
    }, result);
    assert.deepEqual(JSON.parse(JSON.stringify({ added: result.added, refused: result.refused })), c.want, c.file.name);
  }
});
