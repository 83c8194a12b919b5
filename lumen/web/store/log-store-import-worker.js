// Records brought in from another device (log-store-import.js starts it): a
// backup file (a zip of the CSV logs and backup.json, made by the page) or
// the CSV logs themselves, the browser's downloads or a desktop's
// session_logs files.
//
// What a file holds, which rows are good, when two rows are the same and
// which device a session came from are the logs' rules, written once in C++
// (lumen/records/log_rules, lumen/records/log_import_batch) and compiled to WebAssembly as
// the game's records module (records.js beside the page). This file is the
// plumbing around it: it hands the module a file's bytes as it asks for
// them, tells it the rows the store holds, and adds the chunks it hands out
// to the store's IndexedDB database.
//
// The page runs this file as a Worker (served as lumen/log-store-import-
// worker.js beside the page, with log-store-format.js and csv.js), so the
// rows read and the chunks written live in the worker's memory, never in the
// page's: the page receives only the counts. The same file is linked into
// the game's program with the store's other parts, so where no worker starts
// the page does the same work itself, in slices.
//
// The store's rows of a session's start are read, told to the module and
// the module's new rows for them added in one transaction: transactions that
// write the store run one at a time, so however many windows bring in what,
// every row is kept once, and each window counts only what it added. A
// session brought in keeps its device (`origin` on its chunk): the device
// that made the backup for the sessions it played, the device a backup's
// origins name for the sessions it was given, nothing for a device's own
// sessions coming back in its own backup.
//
// The work goes in slices, each followed by a yield, and waits altogether
// while a round is played (the page says when, in the worker too).
(function (root) {
  'use strict';

  var WORKER = typeof WorkerGlobalScope !== 'undefined' && root instanceof WorkerGlobalScope;
  if (WORKER) {
    // Beside this file in the page's folder: the series' CSV reader (which
    // the store's format reads with) and the format; the game's records
    // module at the top.
    root.importScripts('csv.js', 'log-store-format.js', '../records.js');
  }

  var parts = root.lumenLogStoreParts = root.lumenLogStoreParts || {};
  var CHUNKS = parts.format.CHUNKS;
  var DIGESTS = parts.format.DIGESTS;
  var HEADER = parts.format.HEADER;

  // Bytes read by the module between two looks at the clock.
  var STEP_BYTES = 128 * 1024;
  // How often a paused import looks whether the round is over, in
  // milliseconds.
  var PAUSED_LOOK_MS = 250;
  // Sessions' starts written in one transaction.
  var GROUPS_PER_WRITE = 100;

  function now() {
    return typeof performance !== 'undefined' ? performance.now() : Date.now();
  }

  // Yields once `budget` milliseconds of work are spent, through `yielder`
  // (a function taking a callback), and waits while `paused()` (a round is
  // played), telling `waiting` (if given) true as it begins to wait and
  // false as it goes on. The returned function gives null while the slice
  // goes on, else a promise to wait on.
  function pacer(paused, budget, yielder, waiting) {
    var start = now();
    var told = false;
    function tell(now) {
      if (now === told || typeof waiting !== 'function') return;
      told = now;
      waiting(now);
    }
    return function () {
      if (now() - start < budget && !paused()) return null;
      return new Promise(function (resolve) {
        yielder(function look() {
          if (paused()) {
            tell(true);
            setTimeout(look, PAUSED_LOOK_MS);
            return;
          }
          tell(false);
          start = now();
          resolve();
        });
      });
    };
  }

  function done(tx) {
    return new Promise(function (resolve, reject) {
      tx.oncomplete = function () { resolve(); };
      tx.onabort = function () { reject(tx.error || new Error('aborted')); };
    });
  }

  // ---- the module ----------------------------------------------------------------------

  // The game's records module (a factory's promise) as calls on texts.
  function records(M) {
    // A call that answers a text.
    function call(name, args) {
      return M.UTF8ToString(M['_lumen_records_' + name].apply(null, args));
    }
    // A text passed in as UTF-8 bytes: [pointer, length], freed by the caller.
    function bytesOf(text) {
      var n = M.lengthBytesUTF8(text);
      var at = M._malloc(n + 1);
      M.stringToUTF8(text, at, n + 1);
      return [at, n];
    }
    function withText(text, f) {
      var b = bytesOf(text);
      try {
        return f(b[0], b[1]);
      } finally {
        M._free(b[0]);
      }
    }
    var readers = {};
    M.lumenRecordsRead = function (h, at, n) { return readers[h](at, n); };
    return {
      logs: function () { return JSON.parse(call('logs', [])); },
      // What an import says it did: [[key, n]], keys of the game's "import." texts.
      sentences: function (r, failed) {
        return JSON.parse(call('sentences', [r.added, r.already, r.pictures, r.skipped, failed ? 1 : 0]));
      },
      batch: function (deviceId) {
        var h = withText(deviceId || '', function (at) { return M._lumen_records_new(at); });
        return {
          begin: function (size, read) {
            readers[h] = read;
            M._lumen_records_begin_file(h, size);
          },
          // The one backup a centre file holds under `folder`/.
          beginFolder: function (size, read, folder) {
            readers[h] = read;
            withText(folder, function (at) { M._lumen_records_begin_folder(h, size, at); });
          },
          // After a file was read: the people of a centre file, [{ folder, id, name, mark }].
          people: function () { return JSON.parse(call('people', [h])); },
          step: function (bytes) { return M._lumen_records_step(h, bytes) === 1; },
          outcome: function () { return JSON.parse(call('file_outcome', [h])); },
          groups: function () { return JSON.parse(call('groups', [h])); },
          known: function (kind, text) {
            withText(kind, function (k) {
              withText(text, function (at, n) { M._lumen_records_known(h, k, at, n); });
            });
          },
          take: function (group) {
            return JSON.parse(withText(group, function (g) { return call('take_group', [h, g]); }));
          },
          counts: function () { return JSON.parse(call('counts', [h])); },
          free: function () {
            delete readers[h];
            M._lumen_records_free(h);
          }
        };
      }
    };
  }

  // A file's bytes for the module, asked for synchronously: in a worker
  // read from the file as they are asked for; on the page (which cannot read
  // a file synchronously) read whole first, unless it is larger than the
  // module reads (which then refuses it unread).
  async function reader(blob, limit) {
    if (WORKER && typeof root.FileReaderSync === 'function') {
      var sync = new root.FileReaderSync();
      return function (at, n) { return new Uint8Array(sync.readAsArrayBuffer(blob.slice(at, at + n))); };
    }
    var all = blob.size > limit ? new Uint8Array(0) : new Uint8Array(await blob.arrayBuffer());
    return function (at, n) { return all.subarray(at, at + n); };
  }

  function describe(blob) {
    return typeof blob.name === 'string' && blob.name !== '' ? blob.name : '';
  }

  // ---- one import ----------------------------------------------------------------------

  // Brings `files` (File or Blob objects) into the store, with `env`:
  //   module      the records module's factory result (a promise)
  //   db()        the store's open database
  //   queued()    the chunks handed to the store and not kept yet
  //   deviceId    this store's own id (its backups carry it)
  //   pace        a pacer's function
  //   digest      the game's report digest (text, gameKey), or null
  //   gameKey
  //   read(result)   the files are read (refused files and skipped rows counted):
  //                  a promise, db() and queued() answer once it resolved
  //   found(result)  the rows to add are known; writing begins
  //   wrote()        a transaction added chunks
  //   people(list)   a centre file's people: a promise of { dbs, made, queued } (as
  //                  the worker's message below), their databases made by then;
  //                  none where a centre file is refused as today
  //   openDb(name), closeDb(db)   a person's database opened for the writing, and let go
  // Fills `result` ({ added, already, pictures, picturesThere, skipped, refused:
  // [{ name, reason }], sentences }), counting only what was added, with the sentences
  // that say it (keys of the game's "import." texts with their numbers); resolves to whether digests are left for the
  // reader to make. Throws once writing failed (what was added stays).
  async function run(files, env, result) {
    var M = records(await env.module);
    var facts = M.logs();
    var logs = facts.logs;
    var batch = M.batch(env.deviceId);
    var failed = true;
    var centres = [];
    var there = { sessions: 0, rows: 0 };
    var found = false;
    try {
      for (var n = 0; n < files.length; n++) {
        var blob = files[n];
        var read;
        try {
          read = await reader(blob, facts.limit);
        } catch (e) {
          result.refused.push({ name: describe(blob), reason: 'unreadable' });
          continue;
        }
        batch.begin(blob.size, read);
        while (!batch.step(STEP_BYTES)) {
          var wait = env.pace();
          if (wait) await wait;
        }
        var outcome = batch.outcome();
        result.skipped += outcome.skipped || 0;
        if (outcome.refusal === 'many_people' && env.people) {
          // A centre file: each person's folder goes to that person.
          var listed = batch.people();
          if (listed.length > 0) {
            centres.push({ blob: blob, read: read, people: listed });
            continue;
          }
        }
        if (outcome.refusal) result.refused.push({ name: describe(blob), reason: outcome.refusal });
      }
      await env.read(result);
      var groups = batch.groups();
      var left = false;
      if (groups.length > 0) {
        env.queued().forEach(function (c) { batch.known(c.file, c.text); });
        env.found(result);
        found = true;
        left = await write(groups, batch, logs, env, result);
      }
      for (var k = 0; k < centres.length; k++) {
        if (await centre(M, centres[k], env, logs, result, there, found)) left = true;
        found = true;
      }
      failed = false;
      return left;
    } finally {
      var counts = batch.counts();
      result.already = there.sessions + (counts.sessionsThere || 0);
      result.picturesThere = there.rows + (counts.rowsThere || 0);
      result.sentences = M.sentences(result, failed);
      batch.free();
    }
  }

  // Brings in the centre file `c` ({ blob, read, people }): the people the
  // device lacks are made (matched by id), then each person's folder is read
  // on its own, as the backup it holds, and its new rows added to that
  // person's history. `there` counts the rows the histories held already.
  // Resolves to whether digests are left for the reader to make.
  async function centre(M, c, env, logs, result, there, found) {
    var answer = await env.people(c.people);
    var dbs = answer.dbs || {};
    var queued = answer.queued || {};
    var left = false;
    result.people = result.people || [];
    for (var i = 0; i < c.people.length; i++) {
      var p = c.people[i];
      var name = dbs[p.id];
      var said = { id: p.id, name: p.name, mark: p.mark, made: !!(answer.made && answer.made[p.id]), added: 0, pictures: 0 };
      result.people.push(said);
      if (typeof name !== 'string') continue;
      var batch = M.batch(env.deviceId);
      var db = null;
      try {
        batch.beginFolder(c.blob.size, c.read, p.folder);
        while (!batch.step(STEP_BYTES)) {
          var wait = env.pace();
          if (wait) await wait;
        }
        var outcome = batch.outcome();
        result.skipped += outcome.skipped || 0;
        if (outcome.refusal) {
          var file = describe(c.blob);
          result.refused.push({ name: file ? file + ' · ' + p.folder : p.folder, reason: outcome.refusal });
          continue;
        }
        var groups = batch.groups();
        if (groups.length === 0) continue;
        (queued[name] || []).forEach(function (q) { batch.known(q.file, q.text); });
        db = await env.openDb(name);
        if (!found) {
          env.found(result);
          found = true;
        }
        var before = { added: result.added, pictures: result.pictures };
        var person = Object.assign({}, env, { db: function () { return db; } });
        if (await write(groups, batch, logs, person, result)) left = true;
        said.added = result.added - before.added;
        said.pictures = result.pictures - before.pictures;
      } finally {
        var counts = batch.counts();
        there.sessions += counts.sessionsThere || 0;
        there.rows += counts.rowsThere || 0;
        batch.free();
        if (db && env.closeDb) env.closeDb(db);
      }
    }
    return left;
  }

  // Adds the module's new rows, GROUPS_PER_WRITE sessions' starts to a
  // transaction, each kept to the disk before the next: the store's rows of
  // those starts are read in the transaction and told to the module first,
  // so only rows the store lacks at that moment are added. A picture chunk
  // of a session the store held no rows of goes with its digest; otherwise
  // the session's cached digests are dropped, made old by the rows added.
  async function write(groups, batch, logs, env, result) {
    var headers = {};
    logs.forEach(function (l) { headers[l.kind] = l.columns.join(',') + '\r\n'; });
    var left = false;
    for (var i = 0; i < groups.length; i += GROUPS_PER_WRITE) {
      var wait = env.pace();
      if (wait) await wait;
      var slice = groups.slice(i, i + GROUPS_PER_WRITE);
      var tx;
      try {
        tx = env.db().transaction([CHUNKS, DIGESTS], 'readwrite', { durability: 'strict' });
      } catch (e) {
        tx = env.db().transaction([CHUNKS, DIGESTS], 'readwrite');
      }
      var finished = done(tx);
      var counted = { added: 0, pictures: 0 };
      var made = [];
      (function (tx, slice, counted) {
        var store = tx.objectStore(CHUNKS);
        var digests = tx.objectStore(DIGESTS);
        var index = store.index('session');
        var uids = store.index('uid');
        var others = {};  // group -> sessions of other keys kept in it
        var waiting = slice.length;
        slice.forEach(function (group) {
          var r = index.getAll(IDBKeyRange.bound([group], [group + '\uffff']));
          r.onsuccess = function () {
            var names = others[group] = {};
            r.result.forEach(function (c) {
              batch.known(c.file, c.text);
              names[c.session] = true;
            });
            if (--waiting === 0) add();
          };
        });
        function add() {
          var kinds = {};
          slice.forEach(function (group) {
            batch.take(group).forEach(function (c) {
              kinds[c.kind] = true;
              var chunk = { uid: c.uid, file: c.kind, session: c.session, text: c.text };
              if (typeof c.origin === 'string') chunk.origin = c.origin;
              var got = uids.getKey(c.uid);
              got.onsuccess = function () {
                if (got.result !== undefined) return;
                store.add(parts.format.record(chunk));
                if (c.kind === logs[0].kind) counted.added += 1;
                else counted.pictures += c.rows;
                if (c.kind === logs[0].kind) return;
                var entry = null;
                if (c.first && env.digest) {
                  try {
                    entry = parts.format.digestEntry(c.session, env.digest(headers[c.kind] + c.text, env.gameKey));
                  } catch (e) {
                    entry = null;
                  }
                }
                if (entry) {
                  digests.put(entry);
                  made.push(c.session);
                } else {
                  left = true;
                  Object.keys(others[group] || {}).concat([c.session]).forEach(function (s) { digests.delete(s); });
                }
              };
            });
          });
          Object.keys(kinds).forEach(function (kind) {
            var uid = kind + HEADER;
            var h = uids.getKey(uid);
            h.onsuccess = function () {
              if (h.result === undefined) store.add(parts.format.record({ uid: uid, file: uid, session: '', text: headers[kind] }));
            };
          });
        }
      })(tx, slice, counted);
      await finished;
      result.added += counted.added;
      result.pictures += counted.pictures;
      if (counted.added + counted.pictures > 0) env.wrote();
      // A session row added without its pictures' digest is the reader's to make.
      if (counted.added > made.length) left = true;
    }
    return left;
  }

  parts.importReading = { pacer: pacer, run: run };

  if (!WORKER) return;

  // ---- the worker --------------------------------------------------------------------
  //
  // The page sends { type: 'start', files, gameKey, deviceId, paused, report, people }, then
  // { type: 'pause', paused } whenever a round begins or ends; `report` is the address of
  // the game's report data (report-data.js, whose digest the report reads), or null when
  // the page's report takes no digests, and `people` whether the page keeps a registry of
  // people (without, a centre file is refused). The worker answers:
  //   { type: 'compare', result }   the files are read (refused files and skipped rows
  //                                  counted); the page answers { type: 'queued', db, chunks }
  //                                  (the store's database name, the chunks not kept yet)
  //                                  once the store is open, or ends the worker;
  //   { type: 'people', people, result }  a centre file's people ([{ folder, id, name,
  //                                  mark }]): the page makes those the device lacks and
  //                                  answers { type: 'people', dbs: { id: database name },
  //                                  made: { id: true }, queued: { name: chunks not kept yet } };
  //   { type: 'waiting', waiting }  the work waits for a round to end (true), or goes on
  //                                  once it has (false);
  //   { type: 'found', result }     writing begins;
  //   { type: 'done', result, wrote, digestsLeft }  the end ({ added, already, pictures,
  //                                  skipped, refused }); `wrote`: whether it added a chunk;
  //                                  `digestsLeft`: whether it added rows whose session's
  //                                  digest it did not make;
  //   { type: 'failed', result, wrote, digestsLeft }  the store could not be written after
  //                                  writing began (what was written stays);
  //   { type: 'unable' }            before that: the work cannot be done here (the page
  //                                  does it itself).

  // Work between two yields, in milliseconds: the worker yields only to hear
  // the page say that a round began.
  var BUDGET_MS = 10;
  var paused = false;
  var answer = null;

  var channel = new MessageChannel();
  var ticks = [];
  channel.port1.onmessage = function () { ticks.shift()(); };
  function tick(f) {
    ticks.push(f);
    channel.port2.postMessage(null);
  }

  function ask(message) {
    return new Promise(function (resolve) {
      answer = resolve;
      root.postMessage(message);
    });
  }

  async function start(m) {
    var result = { added: 0, already: 0, pictures: 0, skipped: 0, refused: [] };
    if (typeof root.lumenRecordsModule !== 'function') {
      root.postMessage({ type: 'unable' });
      return;
    }
    var db = null;
    var store = null;
    var sent = false;
    var wrote = false;
    try {
      var left = await run(m.files, {
        module: root.lumenRecordsModule(),
        db: function () { return db; },
        queued: function () { return store.chunks || []; },
        deviceId: typeof m.deviceId === 'string' ? m.deviceId : '',
        pace: pacer(function () { return paused; }, BUDGET_MS, tick, function (waiting) {
          root.postMessage({ type: 'waiting', waiting: waiting });
        }),
        digest: parts.format.reportDigest(m.report),
        gameKey: m.gameKey,
        read: async function () {
          store = await ask({ type: 'compare', result: result });
          db = await parts.format.openByName(store.db);
        },
        found: function () {
          root.postMessage({ type: 'found', result: result });
          sent = true;
        },
        wrote: function () { wrote = true; },
        // A centre file's people: the page makes those the device lacks and
        // says each one's database ({ dbs, made, queued }), made by then.
        people: m.people ? function (list) { return ask({ type: 'people', people: list, result: result }); } : null,
        openDb: function (name) { return parts.format.openByName(name); },
        closeDb: function (d) { d.close(); }
      }, result);
      root.postMessage({ type: 'done', result: result, wrote: wrote, digestsLeft: left });
    } catch (e) {
      root.postMessage(sent ? { type: 'failed', result: result, wrote: wrote, digestsLeft: true } : { type: 'unable' });
    } finally {
      if (db) db.close();
    }
  }

  root.onmessage = function (event) {
    var m = event.data || {};
    if (m.type === 'pause') {
      paused = !!m.paused;
    } else if (m.type === 'start') {
      paused = !!m.paused;
      start(m).catch(function () { root.postMessage({ type: 'unable' }); });
    } else if (answer) {
      var a = answer;
      answer = null;
      a(m);
    }
  };
})(typeof window !== 'undefined' ? window : self);
