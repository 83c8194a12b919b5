// Reading the browser's lasting log store (log-store.js): the game's
// files built from the stored chunks and those still waiting, the inputs of
// the progress report with digests standing for older sessions, and those
// digests made ahead in the browser's idle time.
(function () {
  'use strict';

  var parts = window.lumenLogStoreParts = window.lumenLogStoreParts || {};

  // The version of the digests the cache holds (log-store-format.js).
  var DIGEST_VERSION = parts.format.DIGEST_VERSION;
  // The worker that makes digests ahead (log-store-digests.js), served
  // beside the page's shared parts, and the game's report data (the page's
  // report/report-data.js), whose digest it loads.
  var DIGEST_WORKER_URL = 'lumen/log-store-digests.js';
  var REPORT_DATA_URL = 'report/report-data.js';

  // `io` is the store's state as it is now: db() the open database, isOpen()
  // whether it is open and read, problem() what keeps the logs from being
  // kept, whenOpen(f) calls f once it is, queue() the chunks handed over and
  // not kept yet, oldStarts() the sessions of the build before's file, and
  // gameKey() the game's key.
  parts.reader = function (io) {
    var DIGESTS = parts.format.DIGESTS;
    var HEADER = parts.format.HEADER;
    var request = parts.format.request;

    // ---- reading -------------------------------------------------------------------

    // Whether the store can be read: at once when it can, else once it is
    // opened, waiting a little while it is still being opened the first time.
    function whenReady() {
      return new Promise(function (resolve) {
        if (io.isOpen()) {
          resolve(true);
          return;
        }
        var timer = setTimeout(function () { resolve(false); }, io.problem() === null ? 3000 : 0);
        io.whenOpen(function () {
          clearTimeout(timer);
          resolve(true);
        });
      });
    }

    function db() {
      return io.db();
    }

    // Every stored chunk of an index range, in order.
    function readAll(indexName, lower, upper) {
      return parts.format.readAll(db, indexName, lower, upper);
    }

    function fileChunks(file) {
      return readAll('file', [file, -Infinity], [file, Infinity]);
    }

    // A session's per-picture chunks (log-store-format.js: sessionPictures).
    function pictureChunks(session) {
      return parts.format.sessionPictures(db, session);
    }

    // The chunks handed over but not kept yet, of one file.
    function queued(file, session) {
      var out = [];
      io.queue().forEach(function (item) {
        item.chunks.forEach(function (c) {
          if (c.file !== file || (session !== undefined && c.session !== session)) return;
          var oldStarts = io.oldStarts();
          if (c.legacy && (!oldStarts || oldStarts[c.session.slice(0, 19)])) return;
          out.push(c);
        });
      });
      return out;
    }

    var texts = parts.format.texts;
    var distinctDigests = parts.format.distinctDigests;

    function header(kind) {
      return fileChunks(kind + HEADER).then(function (stored) {
        var all = stored.concat(queued(kind + HEADER));
        return all.length > 0 ? all[0].text : '';
      });
    }

    // The text of one of the game's files (a kind: "sessions" or "pictures"):
    // its header and every row kept or waiting, or null when the store is
    // open and holds none. Fails when the store cannot be read now.
    function readFile(kind) {
      return whenReady().then(function (ok) {
        if (!ok) throw new Error('the log store cannot be read now');
        return Promise.all([header(kind), fileChunks(kind)]).then(function (got) {
          var rows = texts(got[1].concat(queued(kind)));
          return rows === '' && got[0] === '' ? null : got[0] + rows;
        });
      });
    }

    // A cache entry of one session's digests.
    var entryOf = parts.format.digestEntry;

    function digestOf() {
      var report = window.lumenGameReport;
      return report && typeof report.digest === 'function' ? report.digest : null;
    }

    // Where the sessions brought in from another device came from: each
    // row's fields joined by "," to its device text (log-store-import.js).
    function originsOf(chunks) {
      var out = {};
      chunks.forEach(function (c) {
        if (typeof c.origin !== 'string') return;
        parts.format.records(c.text).forEach(function (r) { out[parts.format.fields(r).join(',')] = c.origin; });
      });
      return out;
    }

    // The columns of the origins' file (the desktop's "<game key>_origins.csv").
    var ORIGIN_COLUMNS = ['session', 'device'];

    // A device's text as a cell no spreadsheet would run as a formula (an
    // importer refuses a file holding one): without a leading "=", "+", "@",
    // tab, CR, or "-" not followed by a digit.
    function plainCell(text) {
      return String(text).replace(/^(?:[=+@\t\r]|-(?!\d))+/, '');
    }

    // The origins of the sessions brought in from other devices, as the
    // desktop keeps them beside its logs: the header and, for each session
    // row that came from elsewhere, its key (as originsOf makes it) and its
    // device text; null when there is none. The sessions played here are not
    // listed: a backup's own device stands for them. Fails when the store
    // cannot be read now.
    function readOrigins() {
      return whenReady().then(function (ok) {
        if (!ok) throw new Error('the log store cannot be read now');
        return fileChunks('sessions').then(function (chunks) {
          var origins = originsOf(chunks);
          var keys = Object.keys(origins);
          if (keys.length === 0) return null;
          return parts.format.csvRecord(ORIGIN_COLUMNS) + keys.map(function (key) {
            return parts.format.csvRecord([key, plainCell(origins[key])]);
          }).join('');
        });
      });
    }

    // The digest of one session's per-picture rows, from the cache or made
    // and cached (a derived cache: it may be written again, the rows never),
    // while the session's rows are still those it was made of.
    function digestFor(id, cached, pictureHeader) {
      if (cached[id]) return Promise.resolve(cached[id]);
      var digest = digestOf();
      return pictureChunks(id).then(function (chunks) {
        var entry = entryOf(id, digest(pictureHeader + texts(chunks), io.gameKey()));
        cached[id] = entry;
        try {
          parts.format.keepDigest(io.db().transaction([parts.format.CHUNKS, DIGESTS], 'readwrite'), entry, chunks.counted);
        } catch (e) {
        }
        return entry;
      });
    }

    // What the report is made of: every session row, the per-picture rows of
    // the latest sessions, and digests standing for the older sessions' rows
    // (all per-picture rows when the report cannot take digests).
    function reportInputs() {
      return whenReady().then(function (ok) {
        if (!ok) return null;
        if (!digestOf()) {
          return Promise.all([readFile('sessions'), readFile('pictures')]).then(function (files) {
            return { sessions: files[0] || '', pictures: files[1] || '' };
          });
        }
        return Promise.all([header('sessions'), header('pictures'), fileChunks('sessions'),
          request(io.db().transaction([DIGESTS], 'readonly').objectStore(DIGESTS).getAll())])
          .then(function (got) {
            var sessions = got[2].concat(queued('sessions'));
            var split = parts.format.splitLatest(got[0], sessions);
            var latest = split.latest;
            var older = split.older;
            var cached = {};
            got[3].forEach(function (entry) {
              if (entry && entry.version === DIGEST_VERSION) cached[entry.session] = entry;
            });
            var pictureHeader = got[1];
            return Promise.all([
              Promise.all(latest.map(function (id) {
                return pictureChunks(id).then(function (c) { return c.concat(queued('pictures', id)); });
              })),
              Promise.all(older.map(function (id) { return digestFor(id, cached, pictureHeader); }))
            ]).then(function (parts) {
              var digests = [];
              var skipped = 0;
              parts[1].forEach(function (entry) {
                digests = digests.concat(entry.digests);
                skipped += entry.skipped || 0;
              });
              digests = distinctDigests(digests);
              if (skipped > 0) digests.skipped = skipped;
              var rows = [];
              parts[0].forEach(function (c) { rows = rows.concat(c); });
              return {
                sessions: got[0] + texts(sessions),
                pictures: pictureHeader + texts(rows),
                digests: digests,
                origins: originsOf(sessions)
              };
            });
          });
      }).catch(function () { return null; });
    }

    // Digests of older sessions are made ahead while no round runs, so the
    // report opens quickly also after a long history moved over or brought
    // in: by a worker (log-store-digests.js), or where none starts, on the
    // page in the browser's idle time, a few sessions' rows at a time.
    var digestsScheduled = false;
    var digestsAgain = false;
    var playing = false;

    document.addEventListener('lumen-state', function (event) {
      var s = event.detail || {};
      playing = s.hudVisible === true;
    });

    // The address of the game's report data for a worker, or null when the
    // page's report takes no digests.
    function reportAddress() {
      if (!digestOf()) return null;
      try {
        return new URL(REPORT_DATA_URL, document.baseURI).href;
      } catch (e) {
        return null;
      }
    }

    function idle(f) {
      if (typeof window.requestIdleCallback === 'function') {
        window.requestIdleCallback(f, { timeout: 5000 });
      } else {
        setTimeout(function () { f({ timeRemaining: function () { return 8; } }); }, 50);
      }
    }

    function later(ms) {
      return new Promise(function (resolve) { setTimeout(resolve, ms); });
    }

    // Resolves to true once the worker made every missing digest, or false
    // when it could not (none started, it was lost or the store failed it):
    // the page then makes what is still missing.
    function digestsInWorker(sessionsHeader, pictureHeader) {
      var address = reportAddress();
      var started = address === null ? null
        : parts.format.startWorker(DIGEST_WORKER_URL, function () { return playing; });
      if (started === null) return Promise.resolve(false);
      var worker = started.worker;
      return new Promise(function (resolve) {
        function end(made) {
          if (started.end()) resolve(made);
        }
        worker.onerror = function (event) {
          if (event && event.preventDefault) event.preventDefault();
          end(false);
        };
        worker.onmessageerror = function () { end(false); };
        worker.onmessage = function (event) { end(!!event.data && event.data.type === 'done'); };
        worker.postMessage({
          type: 'start', db: io.db().name, report: address, gameKey: io.gameKey(),
          sessionsHeader: sessionsHeader, pictureHeader: pictureHeader, paused: started.paused
        });
      });
    }

    function digestsOnPage(sessionsHeader, pictureHeader) {
      return parts.digests.makeMissing({
        db: db,
        isOpen: io.isOpen,
        sessionsHeader: sessionsHeader,
        pictureHeader: pictureHeader,
        digest: digestOf(),
        gameKey: io.gameKey(),
        between: async function () {
          while (playing || document.hidden) await later(2000);
        },
        // A slice is an idle period of the browser's.
        slice: function () {
          return new Promise(function (resolve) {
            idle(function (deadline) {
              resolve(function () { return deadline.timeRemaining() > 2 && !playing; });
            });
          });
        }
      });
    }

    // Makes the missing digests a few seconds from now, once no round runs;
    // asked again meanwhile, it looks once more when done.
    function scheduleDigests() {
      if (!digestOf()) return;
      if (digestsScheduled) {
        digestsAgain = true;
        return;
      }
      digestsScheduled = true;
      digestsAgain = false;
      function stop() {
        digestsScheduled = false;
        if (digestsAgain && io.isOpen()) scheduleDigests();
      }
      setTimeout(function begin() {
        if (!io.isOpen()) {
          stop();
          return;
        }
        if (playing || document.hidden) {
          setTimeout(begin, 2000);
          return;
        }
        Promise.all([header('sessions'), header('pictures')]).then(function (headers) {
          return digestsInWorker(headers[0], headers[1]).then(function (made) {
            if (!made && io.isOpen()) return digestsOnPage(headers[0], headers[1]);
          });
        }).then(stop, stop);
      }, 3000);
    }

    // The cache entry of a session whose per-picture rows are `rows` (the
    // text of its rows, each with its line end) with the pictures file's
    // `pictureHeader`, made as the report reads it; null when the report
    // cannot make digests.
    function digestEntry(id, pictureHeader, rows) {
      var digest = digestOf();
      return digest ? entryOf(id, digest(pictureHeader + rows, io.gameKey())) : null;
    }

    return {
      readFile: readFile, readOrigins: readOrigins, reportInputs: reportInputs, scheduleDigests: scheduleDigests,
      digestEntry: digestEntry,
      reportAddress: reportAddress,
      // Whether a round is being played now.
      playing: function () { return playing; }
    };
  };
})();
