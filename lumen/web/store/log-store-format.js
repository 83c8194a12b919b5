// The format of the browser's lasting log store (log-store.js), which
// its parts share: the names in its database, the records of a CSV text and
// their fields (the series' CSV reader, lumen/web/csv.js), the chunks the
// game hands over, how they are read, and which sessions the report reads
// whole. Loaded before the game, and by the store's workers
// (log-store-import-worker.js, log-store-digests.js) beside it.
(function (root) {
  'use strict';

  // CSV is read with the series' reader (lumen/web/csv.js), which the
  // program holds ahead of the store (and the worker loads first).
  var csv = root.lumenCsv;

  // The object stores of the database: the chunks, and the cached digests.
  var CHUNKS = 'chunks';
  var DIGESTS = 'digests';

  function validChunk(c) {
    return c && typeof c === 'object' && typeof c.uid === 'string' && c.uid !== '' &&
      typeof c.file === 'string' && typeof c.session === 'string' && typeof c.text === 'string';
  }

  // A chunk as it is stored; one brought in from another device keeps where
  // it came from (log-store-import.js).
  function record(c) {
    var r = { file: c.file, session: c.session, uid: c.uid, text: c.text };
    if (typeof c.origin === 'string') r.origin = c.origin;
    return r;
  }

  // An IndexedDB request as a promise of its result; its error is handled
  // here, so it does not abort the transaction's other requests.
  function request(r) {
    return new Promise(function (resolve, reject) {
      r.onsuccess = function () { resolve(r.result); };
      r.onerror = function (event) {
        if (event && event.preventDefault) event.preventDefault();
        reject(r.error);
      };
    });
  }

  // The version of the session digests the store caches: raise it with any
  // change of what the game's report's digest makes (lumenGameReport.digest),
  // and every cached digest is made again (log-store-reader.js).
  var DIGEST_VERSION = 2;

  // The cache entry of one session's digests `d`, as the report's digest
  // makes them.
  function digestEntry(id, d) {
    return { session: id, version: DIGEST_VERSION, digests: Array.prototype.slice.call(d), skipped: d.skipped || 0 };
  }

  // Puts `entry`, the digests of a session made of its `read` per-picture
  // chunks, in the transaction `tx` (read-write, over the chunks and the
  // digests), only while the session's chunks are still those it was made
  // of, counted in `tx` itself: rows added meanwhile (an import in another
  // window or worker) make the digest old, and it is left to be made again.
  // Calls `kept()` once it is put.
  function keepDigest(tx, entry, read, kept) {
    var counted = tx.objectStore(CHUNKS).index('session').count(pictureRange(entry.session));
    counted.onsuccess = function () {
      if (counted.result !== read) return;
      tx.objectStore(DIGESTS).put(entry);
      if (kept) kept();
    };
  }

  // One CSV record of `fields`, as the game writes its logs: ended by CR LF,
  // a field quoted only when it holds a comma, a double quote, CR or LF,
  // with its quotes doubled.
  function csvRecord(fields) {
    return fields.map(function (f) {
      var text = String(f);
      return /[",\r\n]/.test(text) ? '"' + text.replace(/"/g, '""') + '"' : text;
    }).join(',') + '\r\n';
  }

  // Records read from the store in one request.
  var PAGE = 5000;

  // Every stored chunk of an index range of the chunks, in order, read a
  // page at a time; `db()` gives the open database (asked again for each
  // page).
  function readAll(db, indexName, lower, upper) {
    var out = [];
    function next(after) {
      var range = after === null
        ? IDBKeyRange.bound(lower, upper)
        : IDBKeyRange.bound(lower.slice(0, -1).concat([after]), upper, true, false);
      var index = db().transaction([CHUNKS], 'readonly').objectStore(CHUNKS).index(indexName);
      return request(index.getAll(range, PAGE)).then(function (got) {
        out = out.concat(got);
        return got.length < PAGE ? out : next(got[got.length - 1].seq);
      });
    }
    return next(null);
  }

  // The range of the chunks index 'session' that holds session `id`'s
  // per-picture chunks. A session known by its start alone (19 characters: a
  // session row brought in from another device, which holds no finer
  // identity) takes the pictures of every session begun in that second,
  // under whichever key they were kept (the report's reading tells them apart
  // by their session_id); the range then holds the chunks of other files too.
  function pictureRange(id) {
    return id.length === 19 ? IDBKeyRange.bound([id], [id + '\uffff'])
      : IDBKeyRange.bound([id, 'pictures', -Infinity], [id, 'pictures', Infinity]);
  }

  // The per-picture chunks of session `id` (pictureRange), with `counted`:
  // how many chunks the range held as they were read, which keepDigest
  // counts again.
  function sessionPictures(db, id) {
    if (id.length !== 19) {
      return readAll(db, 'session', [id, 'pictures', -Infinity], [id, 'pictures', Infinity]).then(function (got) {
        got.counted = got.length;
        return got;
      });
    }
    var index = db().transaction([CHUNKS], 'readonly').objectStore(CHUNKS).index('session');
    return request(index.getAll(pictureRange(id))).then(function (all) {
      var got = all.filter(function (c) { return c.file === 'pictures'; });
      got.counted = all.length;
      return got;
    });
  }

  // Digests of several sessions, each session_id once: a session known by
  // its start alone may have taken another's pictures of the same second.
  function distinctDigests(digests) {
    var seen = {};
    return digests.filter(function (d) {
      var id = d && typeof d.id === 'string' ? d.id : '';
      if (id === '') return true;
      if (seen[id]) return false;
      seen[id] = true;
      return true;
    });
  }

  // The text of chunks, each once (a chunk handed over may also be kept).
  function texts(chunks) {
    var seen = {};
    return chunks.filter(function (c) {
      if (seen[c.uid]) return false;
      seen[c.uid] = true;
      return true;
    }).map(function (c) { return c.text; }).join('');
  }

  // Sessions whose rows the report reads; older ones come as digests.
  var LATEST_SESSIONS = 10;

  // The sessions of the sessions file's chunks, each once, in order of their
  // start (their rows' started_at; in order of writing for equal starts).
  // `header`: the file's header record.
  function byStart(header, chunks) {
    var at = header ? csv.fields(header).indexOf('started_at') : -1;
    var seen = {};
    var list = [];
    chunks.forEach(function (c, i) {
      if (seen[c.session]) return;
      seen[c.session] = true;
      list.push({ id: c.session, start: at >= 0 ? csv.fields(c.text)[at] || '' : '', i: i });
    });
    list.sort(function (a, b) {
      return a.start < b.start ? -1 : a.start > b.start ? 1 : a.i - b.i;
    });
    return list.map(function (s) { return s.id; });
  }

  // The latest sessions by start, whose per-picture rows the report reads,
  // and the older ones, which digests stand for: { latest, older }, each a
  // list of the sessions' ids in order of start.
  function splitLatest(header, chunks) {
    var ids = byStart(header, chunks);
    var cut = Math.max(0, ids.length - LATEST_SESSIONS);
    return { latest: ids.slice(cut), older: ids.slice(0, cut) };
  }

  // Database `name` opened when it is there and holds the object store
  // `storeName`, else null (closed): nothing is made or changed there.
  function openIfThere(name, storeName) {
    return new Promise(function (resolve, reject) {
      var none = false;
      var req;
      try {
        req = root.indexedDB.open(name);
      } catch (e) {
        reject(e);
        return;
      }
      req.onupgradeneeded = function (event) {
        // It does not exist: opening it would make it, so stop.
        none = true;
        try {
          event.target.transaction.abort();
        } catch (e) {
        }
      };
      req.onsuccess = function () {
        var d = req.result;
        if (d.objectStoreNames.contains(storeName)) {
          resolve(d);
          return;
        }
        d.close();
        resolve(null);
      };
      req.onerror = function (event) {
        if (event && event.preventDefault) event.preventDefault();
        if (none) resolve(null);
        else reject(req.error);
      };
    });
  }

  // In a worker: the store's database opened by its name (never made there:
  // the page made it), closed when another window changes its version.
  function openByName(name) {
    return new Promise(function (resolve, reject) {
      var open = root.indexedDB.open(name);
      open.onupgradeneeded = function () { open.transaction.abort(); };
      open.onsuccess = function () {
        var db = open.result;
        db.onversionchange = function () { db.close(); };
        resolve(db);
      };
      open.onerror = function () { reject(open.error); };
      open.onblocked = function () { reject(new Error('blocked')); };
    });
  }

  // In a worker: the game's digest of a session's rows, from its report
  // data at `address` (the page's), or null when the page's report takes
  // none or its data cannot be loaded here.
  function reportDigest(address) {
    if (typeof address !== 'string' || address === '') return null;
    try {
      if (!root.lumenGameReport) root.importScripts(address);
      var report = root.lumenGameReport;
      return report && typeof report.digest === 'function' ? report.digest : null;
    } catch (e) {
      return null;
    }
  }

  // On the page: a worker of the store's started from `url`, told
  // { type: 'pause', paused } whenever `playing()` (a round is played)
  // changes, or null where none starts. { worker, paused } (whether a round
  // was played as it started), and end(), which ends it and the telling once
  // and says whether this call did.
  function startWorker(url, playing) {
    var worker;
    try {
      if (typeof root.Worker !== 'function') return null;
      worker = new root.Worker(url);
    } catch (e) {
      return null;
    }
    var paused = playing();
    var over = false;
    function onState() {
      if (playing() === paused) return;
      paused = !paused;
      worker.postMessage({ type: 'pause', paused: paused });
    }
    root.document.addEventListener('lumen-state', onState);
    return {
      worker: worker,
      paused: paused,
      end: function () {
        if (over) return false;
        over = true;
        worker.terminate();
        root.document.removeEventListener('lumen-state', onState);
        return true;
      }
    };
  }

  var parts = root.lumenLogStoreParts = root.lumenLogStoreParts || {};
  parts.format = {
    // The object stores of the database and the kinds of the game's files.
    CHUNKS: CHUNKS,
    META: 'meta',
    DIGESTS: DIGESTS,
    HEADER: '.header',
    KINDS: ['sessions', 'pictures'],
    records: csv.recordTexts,
    fields: csv.fields,
    csvRecord: csvRecord,
    DIGEST_VERSION: DIGEST_VERSION,
    digestEntry: digestEntry,
    keepDigest: keepDigest,
    validChunk: validChunk,
    record: record,
    request: request,
    readAll: readAll,
    sessionPictures: sessionPictures,
    distinctDigests: distinctDigests,
    texts: texts,
    splitLatest: splitLatest,
    openByName: openByName,
    openIfThere: openIfThere,
    reportDigest: reportDigest,
    startWorker: startWorker
  };
})(typeof window !== 'undefined' ? window : self);
