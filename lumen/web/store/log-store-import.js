// Records brought in from another device, for the browser's lasting log
// store (log-store.js): a backup file or the CSV logs of another browser or
// of a desktop, read, checked, compared with what the store holds and the
// new rows written by log-store-import-worker.js (which says how a file is
// known and which rows are new).
//
// All of it runs in a Worker, which writes the new rows into the store's
// database itself, so the rows read (a decade is about a million strings),
// the keys they are compared with and the rows written never reach the
// page's memory, whose collection would hold up the frames of play: the
// page hands the worker the files and the chunks it has not kept yet, and
// receives only the counts. Where no worker starts (the browser refuses it,
// its file cannot be loaded, it cannot read the store) or it is lost before
// it has found the new rows, the page does the same work itself, in slices.
// The worker ends with the import, or with the page when it leaves first;
// what was written stays, and the same files brought in again add the rest.
//
// Reading, checking and writing go in slices of a few milliseconds, each
// followed by a yield, and wait altogether while a round is played (the
// worker is told when one begins and ends), so no frame of play waits on
// them: an import begun at the menu goes on at the menu or the end of the
// round. The digests the report reads for older sessions are made of the
// rows brought in as they are written and kept with them (by the worker
// with the game's report data, which it loads), so the report over the
// longer history opens at once; one not made there is made ahead at the
// menu (log-store-digests.js), or by the reader when the report needs it.
(function () {
  'use strict';

  var parts = window.lumenLogStoreParts = window.lumenLogStoreParts || {};
  var CHUNKS = parts.format.CHUNKS;
  var DIGESTS = parts.format.DIGESTS;
  var reading = parts.importReading;

  // The worker's file, served beside the page's shared parts.
  var WORKER_URL = 'lumen/log-store-import-worker.js';
  // Work between two yields to the browser, in milliseconds.
  var BUDGET_MS = 5;
  // Text written in one transaction.
  var WRITE_TEXT = 1 << 20;

  function now() {
    return typeof performance !== 'undefined' ? performance.now() : Date.now();
  }

  function afterTimeout(f) {
    setTimeout(f, 0);
  }

  function done(tx) {
    return new Promise(function (resolve, reject) {
      tx.oncomplete = function () { resolve(); };
      tx.onabort = function () { reject(tx.error || new Error('aborted')); };
    });
  }

  // `io`: as the reader's (log-store-reader.js), and scheduleDigests(),
  // playing(), digestEntry(id, pictureHeader, rows) and reportAddress()
  // (the game's report data for the worker, or null) from the reader.
  parts.importer = function (io) {
    function playing() {
      return !!(io.playing && io.playing());
    }

    function whenReady() {
      return new Promise(function (resolve) {
        if (io.isOpen()) {
          resolve(true);
          return;
        }
        var timer = setTimeout(function () { resolve(false); }, 5000);
        io.whenOpen(function () {
          clearTimeout(timer);
          resolve(true);
        });
      });
    }

    // The chunks handed to the store and not kept yet that pass `test`.
    function queuedChunks(test) {
      var out = [];
      io.queue().forEach(function (item) {
        item.chunks.forEach(function (c) { if (test(c)) out.push(c); });
      });
      return out;
    }

    // Where no worker starts: adds the chunks (newChunks' items) a slice at a
    // time, as the worker does (log-store-import-worker.js); each transaction
    // adds only chunks whose uid the store does not hold, and is kept to the
    // disk before the next. With an added picture chunk goes the digest of
    // its session's rows (a session the store held no rows of), or the
    // removal of its session's cached digest, which the added rows have made
    // old.
    async function write(items, pictureHeader, pace) {
      for (var i = 0; i < items.length;) {
        var tx;
        try {
          tx = io.db().transaction([CHUNKS, DIGESTS], 'readwrite', { durability: 'strict' });
        } catch (e) {
          tx = io.db().transaction([CHUNKS, DIGESTS], 'readwrite');
        }
        var store = tx.objectStore(CHUNKS);
        var digests = tx.objectStore(DIGESTS);
        var uids = store.index('uid');
        var text = 0;
        var began = now();
        var finished = done(tx);
        while (i < items.length && (text < WRITE_TEXT && now() - began < BUDGET_MS || text === 0)) {
          (function (item) {
            var digest = item.digest === 'make' ? digestEntry(item.chunk.session, pictureHeader, item.chunk.text) : null;
            var r = uids.getKey(item.chunk.uid);
            r.onsuccess = function () {
              if (r.result !== undefined) return;
              store.add(item.chunk);
              if (digest) digests.put(digest);
              else if (item.digest) digests.delete(item.chunk.session);
            };
          })(items[i]);
          text += items[i].chunk.text.length + 1;
          items[i] = null;
          i += 1;
        }
        await finished;
        var wait = pace();
        if (wait) await wait;
      }
    }

    // A session's digest as the reader makes it, or null (made again by the
    // reader when it needs it).
    function digestEntry(session, pictureHeader, rows) {
      try {
        return typeof io.digestEntry === 'function' ? io.digestEntry(session, pictureHeader, rows) : null;
      } catch (e) {
        return null;
      }
    }

    function counted(result, from) {
      ['added', 'already', 'pictures', 'skipped'].forEach(function (k) { result[k] = from[k]; });
      result.refused = from.refused;
    }

    // The import in a worker, which writes the new rows itself. Resolves to
    // true once it is over (`result` filled in), or false when the worker
    // could not do it and had written nothing: the page then does it itself.
    function inWorker(files, options, result, phase) {
      var started = parts.format.startWorker(WORKER_URL, playing);
      if (started === null) return Promise.resolve(false);
      var worker = started.worker;
      return new Promise(function (resolve) {
        var found = false;
        var over = false;
        function end(outcome) {
          over = true;
          if (started.end()) resolve(outcome);
        }
        // Lost before it found the new rows: nothing written, the page does
        // it itself; after: what was written stays (a second try adds the
        // rest).
        function lost() {
          if (found) {
            result.failed = true;
            result.wrote = true;  // perhaps some
            result.digestsLeft = true;
          }
          end(found);
        }
        worker.onerror = function (event) {
          if (event && event.preventDefault) event.preventDefault();
          lost();
        };
        worker.onmessageerror = lost;
        worker.onmessage = function (event) {
          if (over) return;
          var m = event.data || {};
          if (m.type === 'compare') {
            phase('compare');
            counted(result, m.result);
            whenReady().then(function (ready) {
              if (over) return;
              if (!ready) {
                result.failed = true;
                end(true);
                return;
              }
              worker.postMessage({ type: 'queued', db: io.db().name, chunks: queuedChunks(function () { return true; }) });
            });
          } else if (m.type === 'found') {
            found = true;
            counted(result, m.result);
            phase('write');
          } else if (m.type === 'done' || m.type === 'failed') {
            counted(result, m.result);
            if (m.wrote) result.wrote = true;
            if (m.digestsLeft) result.digestsLeft = true;
            if (m.type === 'failed') result.failed = true;
            end(true);
          } else {
            lost();  // 'unable'
          }
        };
        worker.postMessage({
          type: 'start', files: files, format: options.format, gameKey: io.gameKey(), paused: started.paused,
          report: io.reportAddress()
        });
      });
    }

    // The same on the page's own thread.
    async function onPage(files, options, result, phase, pace) {
      var kinds = reading.layouts(options.format, io.gameKey());
      var read = await reading.readFiles(files, kinds, pace, result);
      if (!read.some(function (f) { return f.kind === 'sessions' || f.kind === 'pictures'; })) return;
      if (!(await whenReady())) {
        result.failed = true;
        return;
      }
      try {
        phase('compare');
        var found = await reading.newChunks(kinds, read, result, pace, {
          db: io.db,
          queued: queuedChunks
        });
        read = null;
        phase('write');
        await write(found.items, found.pictureHeader, pace);
        result.wrote = found.items.length > 0;
        result.digestsLeft = result.wrote;
      } catch (e) {
        result.failed = true;
      }
    }

    // Brings in `files` (File or Blob objects). `options`: { format } (see
    // layouts, log-store-import-worker.js). Resolves to { added, already,
    // pictures, skipped, refused: [{ name, reason }], failed, worker,
    // phases } where reason is 'not_log', 'empty', 'too_big', 'formula',
    // 'no_logs' or 'unreadable'; failed says the store could not be written
    // (nothing or part of the new rows kept: a second try adds the rest);
    // worker whether the work ran in a worker; phases when each step began,
    // in the page's milliseconds, for measurements.
    async function importFiles(files, options) {
      var result = { added: 0, already: 0, pictures: 0, skipped: 0, refused: [], failed: false, worker: true, phases: [] };
      function phase(name) { result.phases.push([name, Math.round(now())]); }
      phase('read');
      if (io.gameKey() === null) {
        result.failed = true;
        return result;
      }
      var pace = reading.pacer(playing, BUDGET_MS, afterTimeout);
      if (!(await inWorker(files, options, result, phase))) {
        result.worker = false;
        result.phases = [];
        phase('read');
        await onPage(files, options, result, phase, pace);
      }
      phase('done');
      if (result.wrote) {
        try {
          window.localStorage.setItem(io.gameKey() + '.logs.kept', '1');
        } catch (e) {
        }
        // The digests the import did not make, made in idle time at the
        // menu; where it made them all, the page reads nothing more (the
        // next load looks again, as it always does).
        if (result.digestsLeft) io.scheduleDigests();
      }
      delete result.wrote;
      delete result.digestsLeft;
      return result;
    }

    return { importFiles: importFiles };
  };
})();
