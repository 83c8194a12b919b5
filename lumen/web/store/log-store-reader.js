// Reading the browser's lasting log store (log-store.js): the game's
// files built from the stored chunks and those still waiting, the inputs of
// the progress report with digests standing for older sessions, and those
// digests made ahead in the browser's idle time.
(function () {
  'use strict';

  var parts = window.lumenLogStoreParts = window.lumenLogStoreParts || {};

  // `io` is the store's state as it is now: db() the open database, isOpen()
  // whether it is open and read, problem() what keeps the logs from being
  // kept, whenOpen(f) calls f once it is, queue() the chunks handed over and
  // not kept yet, oldStarts() the sessions of the build before's file, and
  // gameKey() the game's key.
  // Sessions whose rows the report reads; older ones come as digests.
  var LATEST_SESSIONS = 10;
  // The version of the digests the cache holds (log-store-format.js).
  var DIGEST_VERSION = parts.format.DIGEST_VERSION;

  // The sessions of the sessions file's chunks, each once, in order of their
  // start (their rows' started_at; in order of writing for equal starts).
  // `header`: the file's header record.
  function byStart(header, chunks) {
    var at = header ? parts.format.fields(header).indexOf('started_at') : -1;
    var seen = {};
    var list = [];
    chunks.forEach(function (c, i) {
      if (seen[c.session]) return;
      seen[c.session] = true;
      list.push({ id: c.session, start: at >= 0 ? parts.format.fields(c.text)[at] || '' : '', i: i });
    });
    list.sort(function (a, b) {
      return a.start < b.start ? -1 : a.start > b.start ? 1 : a.i - b.i;
    });
    return list.map(function (s) { return s.id; });
  }

  // The latest sessions by start, whose per-picture rows the report reads,
  // and the older ones, which digests stand for: { latest, older }, each a
  // list of the sessions' ids in order of start.
  parts.splitLatest = function (header, chunks) {
    var ids = byStart(header, chunks);
    var cut = Math.max(0, ids.length - LATEST_SESSIONS);
    return { latest: ids.slice(cut), older: ids.slice(0, cut) };
  };

  parts.reader = function (io) {
    var CHUNKS = parts.format.CHUNKS;
    var DIGESTS = parts.format.DIGESTS;
    var HEADER = parts.format.HEADER;
    var request = parts.format.request;
    // Records read from the store in one request.
    var PAGE = 5000;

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

    function chunksStore() {
      return io.db().transaction([CHUNKS], 'readonly').objectStore(CHUNKS);
    }

    // Every stored chunk of an index range, in order, read a page at a time.
    function readAll(indexName, lower, upper) {
      var out = [];
      function next(after) {
        var range = after === null
          ? IDBKeyRange.bound(lower, upper)
          : IDBKeyRange.bound(lower.slice(0, -1).concat([after]), upper, true, false);
        return request(chunksStore().index(indexName).getAll(range, PAGE)).then(function (got) {
          out = out.concat(got);
          return got.length < PAGE ? out : next(got[got.length - 1].seq);
        });
      }
      return next(null);
    }

    function fileChunks(file) {
      return readAll('file', [file, -Infinity], [file, Infinity]);
    }

    function sessionChunks(session, file) {
      return readAll('session', [session, file, -Infinity], [session, file, Infinity]);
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

    function texts(chunks) {
      var seen = {};
      return chunks.filter(function (c) {
        if (seen[c.uid]) return false;
        seen[c.uid] = true;
        return true;
      }).map(function (c) { return c.text; }).join('');
    }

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

    // The digest of one session's per-picture rows, from the cache or made
    // and cached (a derived cache: it may be written again, the rows never).
    function digestFor(id, cached, pictureHeader) {
      if (cached[id]) return Promise.resolve(cached[id]);
      var digest = digestOf();
      return sessionChunks(id, 'pictures').then(function (chunks) {
        var entry = entryOf(id, digest(pictureHeader + texts(chunks), io.gameKey()));
        cached[id] = entry;
        try {
          io.db().transaction([DIGESTS], 'readwrite').objectStore(DIGESTS).put(entry);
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
            var split = parts.splitLatest(got[0], sessions);
            var latest = split.latest;
            var older = split.older;
            var cached = {};
            got[3].forEach(function (entry) {
              if (entry && entry.version === DIGEST_VERSION) cached[entry.session] = entry;
            });
            var pictureHeader = got[1];
            return Promise.all([
              Promise.all(latest.map(function (id) {
                return sessionChunks(id, 'pictures').then(function (c) { return c.concat(queued('pictures', id)); });
              })),
              Promise.all(older.map(function (id) { return digestFor(id, cached, pictureHeader); }))
            ]).then(function (parts) {
              var digests = [];
              var skipped = 0;
              parts[1].forEach(function (entry) {
                digests = digests.concat(entry.digests);
                skipped += entry.skipped || 0;
              });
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

    // Digests of older sessions are made ahead in the browser's idle time while
    // no round runs, so the report opens quickly also after a long history
    // moved over: the rows of a few sessions are read at a time, and their
    // digests made while an idle period lasts.
    var digestsScheduled = false;
    var playing = false;
    var DIGEST_BATCH = 20;

    document.addEventListener('lumen-state', function (event) {
      var s = event.detail || {};
      playing = s.hudVisible === true;
    });

    function idle(f) {
      if (typeof window.requestIdleCallback === 'function') {
        window.requestIdleCallback(f, { timeout: 5000 });
      } else {
        setTimeout(function () { f({ timeRemaining: function () { return 8; } }); }, 50);
      }
    }

    function scheduleDigests() {
      if (digestsScheduled || !digestOf()) return;
      digestsScheduled = true;
      function stop() { digestsScheduled = false; }
      setTimeout(function begin() {
        if (!io.isOpen()) {
          stop();
          return;
        }
        if (playing || document.hidden) {
          setTimeout(begin, 2000);
          return;
        }
        Promise.all([fileChunks('sessions'), header('pictures'),
          request(io.db().transaction([DIGESTS], 'readonly').objectStore(DIGESTS).getAll()), header('sessions')])
          .then(function (got) {
            var have = {};
            got[2].forEach(function (entry) {
              if (entry && entry.version === DIGEST_VERSION) have[entry.session] = true;
            });
            var todo = parts.splitLatest(got[3], got[0]).older.filter(function (id) { return !have[id]; });
            var digest = digestOf();
            function batch() {
              if (todo.length === 0 || !io.isOpen()) {
                stop();
                return;
              }
              if (playing || document.hidden) {
                setTimeout(batch, 2000);
                return;
              }
              var ids = todo.splice(0, DIGEST_BATCH);
              Promise.resolve().then(function () {
                return Promise.all(ids.map(function (id) { return sessionChunks(id, 'pictures'); }));
              }).then(function (rows) {
                var made = [];
                function work(deadline) {
                  try {
                    while (made.length < ids.length && (deadline.timeRemaining() > 2 || made.length === 0)) {
                      made.push(entryOf(ids[made.length], digest(got[1] + texts(rows[made.length]), io.gameKey())));
                    }
                  } catch (e) {
                    stop();
                    return;
                  }
                  if (made.length < ids.length) {
                    idle(work);
                    return;
                  }
                  try {
                    var tx = io.db().transaction([DIGESTS], 'readwrite');
                    made.forEach(function (entry) { tx.objectStore(DIGESTS).put(entry); });
                    tx.oncomplete = batch;
                    tx.onabort = stop;
                  } catch (e) {
                    stop();
                  }
                }
                idle(work);
              }, stop);
            }
            batch();
          }).catch(stop);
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
      readFile: readFile, reportInputs: reportInputs, scheduleDigests: scheduleDigests, digestEntry: digestEntry,
      // Whether a round is being played now.
      playing: function () { return playing; }
    };
  };
})();
