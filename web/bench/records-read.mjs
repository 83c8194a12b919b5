// Reading files brought in from another device with the game's records
// module (records.js of the browser build, the logs' rules in WebAssembly)
// under node, through the import's own plumbing (log-store-import-worker.js's
// run) over a store of chunks kept in memory that holds a small history (the
// records' fixtures base-*.csv). The files: a good per-picture record (the
// `csv file` given, make_history's ten years of another device), one endless
// line just under the 300 MiB limit, a backup holding one row of 200 MB of
// commas (tests/fixtures/records/backup-endless-row.zip) and a session log's
// header then a line of 100 MB of double quotes.
//
// Each file is read in a process of its own, so that node's peak resident
// memory (process.resourceUsage().maxRSS) is that file's, twice: as the
// page's import worker reads it (its bytes read from the file as the module
// asks for them, FileReaderSync's way), and as the page reads it where no
// worker starts (the file read whole first). The work is timed without the
// pauses the page makes for play. Prints JSON; without records.js, a note
// and no figures.
//   node bench/records-read.mjs <web build folder> [csv file]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';
import vm from 'node:vm';

const HERE = fileURLToPath(import.meta.url);
const REPO_DIR = path.resolve(path.dirname(HERE), '..', '..');
const FIXTURES = path.join(REPO_DIR, 'tests', 'fixtures', 'records');
const GAME_KEY = 'orchard_44_sustained_attention';
const LIMIT = 300 * 1024 * 1024;
const require = createRequire(import.meta.url);
// The one call of IndexedDB's key ranges the import makes, for the store below.
const IDBKeyRange = { bound: (lower, upper) => ({ lower, upper }) };

// ---- one file, in this process ------------------------------------------------------

// A file on disk as the plumbing sees a File: its size and name, and slices
// that a FileReaderSync stand-in reads when asked.
function diskFile(file) {
  const fd = fs.openSync(file, 'r');
  const size = fs.fstatSync(fd).size;
  return {
    size,
    name: path.basename(file),
    slice(start, end) {
      const from = Math.min(start, size);
      return { fd, start: from, end: Math.max(from, Math.min(end === undefined ? size : end, size)) };
    }
  };
}

// Bytes the worker's reader was handed.
let bytesRead = 0;

class FileReaderSync {
  readAsArrayBuffer(slice) {
    bytesRead += slice.end - slice.start;
    const buffer = new ArrayBuffer(slice.end - slice.start);
    const bytes = new Uint8Array(buffer);
    for (let done = 0; done < bytes.length;) {
      const n = fs.readSync(slice.fd, bytes, done, bytes.length - done, slice.start + done);
      if (n === 0) break;
      done += n;
    }
    return buffer;
  }
}

// The store's format and the import's plumbing in a context of their own, as
// the page's worker loads them (`worker`: the worker file sees a worker's
// global scope, so it reads a file with FileReaderSync; its messages are not
// used) or as the page does (the file read whole).
function plumbing(worker) {
  const sources = {
    'csv.js': 'lumen/web/csv.js',
    'log-store-format.js': 'lumen/web/store/log-store-format.js'
  };
  function load(context, file) {
    vm.runInContext(fs.readFileSync(path.join(REPO_DIR, file), 'utf8'), context, { filename: file });
  }
  const context = { console, performance, setTimeout, TextDecoder, Uint8Array, Promise, IDBKeyRange };
  if (worker) {
    context.FileReaderSync = FileReaderSync;
    // The worker's channel to itself and to the page, never used here.
    context.MessageChannel = class {
      constructor() {
        this.port1 = {};
        this.port2 = { postMessage() {} };
      }
    };
    context.postMessage = () => {};
    context.importScripts = (...names) => {
      for (const name of names) if (sources[name]) load(context, sources[name]);
    };
  } else {
    context.window = context;
  }
  context.self = context;
  vm.createContext(context);
  // The context's global (`self` in it) is a worker's global scope.
  if (worker) {
    vm.runInContext('globalThis.WorkerGlobalScope = class { static [Symbol.hasInstance](x) { return x === globalThis; } };', context);
  }
  if (!worker) for (const file of Object.values(sources)) load(context, file);
  load(context, 'lumen/web/store/log-store-import-worker.js');
  return context.lumenLogStoreParts.importReading;
}

// A store of chunks in memory answering the transactions the import opens:
// index('session').getAll(range), index('uid').getKey(uid), add, put,
// delete. Chunks are found by their session's first 19 characters (a
// session's start to the second), so a decade's groups are looked up at once.
function memoryStore(chunks) {
  const bySecond = new Map();
  const byUid = new Map();
  function keep(c) {
    const key = c.session.slice(0, 19);
    if (!bySecond.has(key)) bySecond.set(key, []);
    bySecond.get(key).push(c);
    byUid.set(c.uid, c);
  }
  chunks.forEach(keep);
  function request(value) {
    const r = {};
    queueMicrotask(() => { r.result = value; if (r.onsuccess) r.onsuccess(); });
    return r;
  }
  return {
    transaction() {
      const tx = {};
      const store = {
        index(name) {
          return name === 'uid'
            ? { getKey: (uid) => request(byUid.has(uid) ? uid : undefined) }
            : {
                getAll(range) {
                  const [lo, hi] = [range.lower[0], range.upper[0]];
                  const near = lo.length >= 19 ? bySecond.get(lo.slice(0, 19)) || [] : chunks;
                  return request(near.filter((c) => c.session >= lo && c.session <= hi));
                }
              };
        },
        add(record) { chunks.push(record); keep(record); },
        put() {},
        delete() {}
      };
      tx.objectStore = () => store;
      setTimeout(() => { if (tx.oncomplete) tx.oncomplete(); }, 0);
      return tx;
    }
  };
}

// The small history the store holds: the fixtures' two logs, one chunk each.
function baseChunks() {
  return ['base-sessions.csv', 'base-pictures.csv'].map((name, i) => {
    const lines = fs.readFileSync(path.join(FIXTURES, name), 'utf8').split('\r\n');
    return {
      uid: 'base' + i,
      file: i === 0 ? 'sessions' : 'pictures',
      session: lines[1].split(',')[i === 0 ? 2 : 1],
      text: lines.slice(1).join('\r\n')
    };
  });
}

async function readOne(records, file, mode) {
  const reading = plumbing(mode === 'worker');
  const ready = require(path.resolve(records))();
  const module = await ready;
  const blob = mode === 'worker' ? diskFile(file) : await fs.openAsBlob(file);
  const chunks = baseChunks();
  const db = memoryStore(chunks);
  const before = chunks.length;
  const result = { added: 0, already: 0, pictures: 0, skipped: 0, refused: [] };
  const baselineKiB = process.resourceUsage().maxRSS;
  const started = performance.now();
  let readMs = null;
  await reading.run([blob], {
    module: ready,
    db: () => db,
    queued: () => [],
    deviceId: '',
    pace: () => null,
    digest: null,
    gameKey: GAME_KEY,
    read: async () => { readMs = performance.now() - started; },
    found: () => {},
    wrote: () => {}
  }, result);
  const ms = performance.now() - started;
  return {
    seconds: ms / 1000,
    readSeconds: readMs === null ? null : readMs / 1000,
    maxRSSKiB: process.resourceUsage().maxRSS,
    baselineMaxRSSKiB: baselineKiB,
    bytesRead: mode === 'worker' ? bytesRead : blob.size,
    chunksAdded: chunks.length - before,
    // What of that the module's memory is (it only grows), and the text the
    // stand-in store keeps in this process (a browser's store keeps it on disk).
    moduleHeapBytes: module.HEAPU8.length,
    storeTextBytes: chunks.slice(before).reduce((n, c) => n + c.text.length, 0),
    result: {
      refusal: result.refused.length > 0 ? result.refused[0].reason : '',
      added: result.added,
      already: result.already,
      pictures: result.pictures,
      picturesThere: result.picturesThere,
      skipped: result.skipped
    }
  };
}

// ---- the files, each in a process of its own ----------------------------------------

function writeFilled(file, head, fill, bytes) {
  const fd = fs.openSync(file, 'w');
  try {
    fs.writeSync(fd, head);
    const block = Buffer.alloc(8 << 20, fill);
    for (let left = bytes; left > 0; left -= Math.min(left, block.length)) {
      fs.writeSync(fd, block, 0, Math.min(left, block.length));
    }
  } finally {
    fs.closeSync(fd);
  }
}

async function main() {
  const args = process.argv.slice(2);
  if (args[0] === '--one') {
    process.stdout.write(JSON.stringify(await readOne(args[1], args[2], args[3])) + '\n');
    return;
  }
  if (args.length < 1) {
    console.error('usage: node bench/records-read.mjs <web build folder> [csv file]');
    process.exit(2);
  }
  const records = path.resolve(args[0], 'records.js');
  if (!fs.existsSync(records)) {
    console.error(`records-read: no ${records}; the browser build's records module is not built, nothing measured`);
    process.stdout.write(JSON.stringify({ skipped: `no ${path.relative(REPO_DIR, records)}` }) + '\n');
    return;
  }
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'records-read-'));
  try {
    const sessionsHeader = fs.readFileSync(path.join(FIXTURES, 'base-sessions.csv'), 'utf8').split('\r\n')[0] + '\r\n';
    // Each with what the import must say of it (as the records' table of
    // cases says of the fixtures): the refusal, the rows skipped, whether rows are added.
    const inputs = [];
    if (args[1] && fs.existsSync(args[1])) {
      inputs.push({ name: 'a good per-picture record of another device\'s ten years', file: path.resolve(args[1]), want: { refusal: '', skipped: 0, adds: true } });
    } else {
      console.error('records-read: no csv file given; the good per-picture record is not read');
    }
    const endless = path.join(scratch, 'endless-line.csv');
    writeFilled(endless, '', 'x', LIMIT - 1);
    inputs.push({ name: 'one endless line, 300 MiB less a byte', file: endless, want: { refusal: 'not_log', skipped: 0, adds: false } });
    inputs.push({
      name: 'a backup holding one row of 200 MB of commas (backup-endless-row.zip)',
      file: path.join(FIXTURES, 'backup-endless-row.zip'),
      want: { refusal: '', skipped: 1, adds: false }
    });
    const quotes = path.join(scratch, 'line-of-quotes.csv');
    writeFilled(quotes, sessionsHeader, '"', 100000000);
    inputs.push({ name: 'a session log\'s header, then a line of 100 MB of double quotes', file: quotes, want: { refusal: '', skipped: 1, adds: false } });

    const out = [];
    for (const input of inputs) {
      for (const mode of ['worker', 'page']) {
        console.error(`records-read: ${input.name}, read as the ${mode === 'worker' ? 'worker' : 'page'} reads it`);
        const text = execFileSync(process.execPath, [HERE, '--one', records, input.file, mode],
          { encoding: 'utf8', stdio: ['ignore', 'pipe', 'inherit'], maxBuffer: 1 << 20 });
        const got = JSON.parse(text);
        const r = got.result;
        const asExpected = r.refusal === input.want.refusal && r.skipped === input.want.skipped &&
          (r.added + r.pictures > 0) === input.want.adds;
        out.push({ name: input.name, bytes: fs.statSync(input.file).size, mode, ...got, expected: input.want, asExpected });
      }
    }
    process.stdout.write(JSON.stringify({ inputs: out }, null, 1) + '\n');
  } finally {
    fs.rmSync(scratch, { recursive: true, force: true });
  }
}

await main();
