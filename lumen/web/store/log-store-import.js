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
  var reading = parts.importReading;

  // The worker's file, served beside the page's shared parts, and the
  // game's records module, at the top of the page's folder.
  var WORKER_URL = 'lumen/log-store-import-worker.js';
  var RECORDS_URL = 'records.js';
  // Work between two yields to the browser, in milliseconds.
  var BUDGET_MS = 5;

  function now() {
    return typeof performance !== 'undefined' ? performance.now() : Date.now();
  }

  function afterTimeout(f) {
    setTimeout(f, 0);
  }

  // `io`: as the reader's (log-store-reader.js), and scheduleDigests(),
  // playing(), digestEntry(id, pictureHeader, rows) and reportAddress()
  // (the game's report data for the worker, or null) from the reader.
  parts.importer = function (io) {
    function playing() {
      return !!(io.playing && io.playing());
    }

    // Imports waiting for a round to end, each told true as it begins to
    // wait and false as it goes on.
    var waitingNow = 0;
    function waitingFor(waiting) {
      waitingNow = Math.max(0, waitingNow + (waiting ? 1 : -1));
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

    // The game's records module (records.js beside the page), loaded on the
    // page once, where no worker starts.
    var moduleLoad = null;
    function recordsModule() {
      if (moduleLoad) return moduleLoad;
      moduleLoad = new Promise(function (resolve, reject) {
        function made() {
          if (typeof window.lumenRecordsModule !== 'function') throw new Error('no records module');
          return window.lumenRecordsModule();
        }
        if (typeof window.lumenRecordsModule === 'function') {
          resolve(made());
          return;
        }
        var script = document.createElement('script');
        script.src = RECORDS_URL;
        script.onload = function () {
          try {
            resolve(made());
          } catch (e) {
            reject(e);
          }
        };
        script.onerror = function () { reject(new Error('the records module cannot be loaded')); };
        document.head.appendChild(script);
      });
      moduleLoad.catch(function () { moduleLoad = null; });
      return moduleLoad;
    }

    // This store's own id (log-store.js), which its backups carry: known
    // once the store was read; "" when it is not within a few seconds (the
    // import then finds the store unreadable too).
    function deviceId() {
      var id;
      try {
        id = typeof io.deviceId === 'function' ? io.deviceId() : '';
      } catch (e) {
        id = '';
      }
      var late = new Promise(function (resolve) { setTimeout(function () { resolve(''); }, 5000); });
      return Promise.race([Promise.resolve(id), late])
        .then(function (got) { return typeof got === 'string' ? got : ''; }, function () { return ''; });
    }

    function counted(result, from) {
      ['added', 'already', 'pictures', 'picturesThere', 'skipped'].forEach(function (k) { result[k] = from[k] || 0; });
      result.refused = from.refused;
      if (from.sentences) result.sentences = from.sentences;
      if (from.people) result.people = from.people;
    }

    // The import in a worker, which writes the new rows itself. Resolves to
    // true once it is over (`result` filled in), or false when the worker
    // could not do it and had written nothing: the page then does it itself.
    function inWorker(files, result, phase, own) {
      var started = parts.format.startWorker(WORKER_URL, playing);
      if (started === null) return Promise.resolve(false);
      var worker = started.worker;
      return new Promise(function (resolve) {
        var found = false;
        var over = false;
        var workerWaits = false;
        function end(outcome) {
          over = true;
          if (workerWaits) waitingFor(workerWaits = false);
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
          } else if (m.type === 'people') {
            counted(result, m.result);
            io.people(m.people).then(function (answer) {
              if (!over) worker.postMessage({ type: 'people', dbs: answer.dbs, made: answer.made, queued: answer.queued });
            }, function () {
              // The people cannot be made: the page tries it itself, and says it failed.
              lost();
            });
          } else if (m.type === 'waiting') {
            if (!!m.waiting !== workerWaits) waitingFor(workerWaits = !!m.waiting);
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
          type: 'start', files: files, gameKey: io.gameKey(), deviceId: own, paused: started.paused,
          report: io.reportAddress(), people: io.hasPeople()
        });
      });
    }

    // The same on the page's own thread.
    async function onPage(files, result, phase, pace, own) {
      var report = window.lumenGameReport;
      var digest = report && typeof report.digest === 'function' ? report.digest : null;
      var writing = false;
      try {
        var left = await reading.run(files, {
          module: recordsModule(),
          db: io.db,
          queued: function () { return queuedChunks(function () { return true; }); },
          deviceId: own,
          pace: pace,
          digest: digest,
          gameKey: io.gameKey(),
          read: async function () {
            phase('compare');
            if (!(await whenReady())) throw new Error('the log store cannot be written now');
          },
          found: function () {
            writing = true;
            phase('write');
          },
          wrote: function () { result.wrote = true; },
          people: io.hasPeople() ? io.people : null,
          openDb: io.openDb,
          closeDb: function () {}
        }, result);
        if (left) result.digestsLeft = true;
      } catch (e) {
        result.failed = true;
        if (writing) result.digestsLeft = true;
      }
    }

    // Brings in `files` (File or Blob objects) into the history of the
    // window's person; a centre file's people each into their own, the
    // people the device lacks made first. Resolves to { added,
    // already, pictures, skipped, refused: [{ name, reason }], failed,
    // worker, phases, people }, counting what was added, where reason is the logs'
    // rules' name of the refusal (lumen::refusal_key: 'not_log', 'empty',
    // 'too_large', 'other_game', 'formula', 'not_zip', 'torn', 'unsupported',
    // 'no_logs', 'unreadable'); failed says the store could not be written
    // (nothing or part of the new rows kept: a second try adds the rest);
    // worker whether the work ran in a worker; phases when each step began,
    // in the page's milliseconds, for measurements; people, with a centre
    // file, its people [{ id, name, mark, made, added, pictures }] (made:
    // new on this device; added, pictures: the sessions and picture rows
    // added to their history).
    async function importFiles(files) {
      var result = { added: 0, already: 0, pictures: 0, skipped: 0, refused: [], failed: false, worker: true, phases: [] };
      function phase(name) { result.phases.push([name, Math.round(now())]); }
      phase('read');
      if (io.gameKey() === null) {
        result.failed = true;
        return result;
      }
      var pace = reading.pacer(playing, BUDGET_MS, afterTimeout, waitingFor);
      var own = await deviceId();
      if (!(await inWorker(files, result, phase, own))) {
        result.worker = false;
        result.phases = [];
        ['added', 'already', 'pictures', 'skipped'].forEach(function (k) { result[k] = 0; });
        result.refused = [];
        result.failed = false;
        delete result.people;
        phase('read');
        await onPage(files, result, phase, pace, own);
      }
      phase('done');
      if (result.wrote) {
        try {
          window.localStorage.setItem(io.keptKey(), '1');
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

    return {
      importFiles: importFiles,
      // Whether an import waits now for the round being played to end.
      importWaiting: function () { return waitingNow > 0; }
    };
  };
})();
