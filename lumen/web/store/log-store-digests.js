// The digests of older sessions that the browser's log store keeps for the
// report (log-store-reader.js), made ahead of the report for every older
// session that has none of this version: after a long history moved over,
// records brought in, a change of the digest, or the sessions that grew
// older than the latest ten.
//
// The page runs this file as a Worker, which reads the rows and writes the
// digests into the store's database itself: a decade's digests read about a
// million rows, and on the page their strings outlive the young generation
// and leave the page's heap to a long collection later, in the middle of a
// round. Where no worker starts, the page does the same work itself in its
// idle time (makeMissing, with the page's pace). Either way it waits while
// a round is played.
//
// As a worker, it hears:
//   { type: 'start', db, report, gameKey, sessionsHeader, pictureHeader, paused }
//                      the store's database name, the address of the game's
//                      report data (whose digest it loads), the game's key,
//                      the two files' headers, whether a round is played now;
//   { type: 'pause', paused }  a round began or ended;
// and says once { type: 'done' } (every missing digest made), or
// { type: 'unable' } (the store or the report data cannot be read here:
// nothing written) or { type: 'failed' } (the store failed on the way: the
// digests made are kept). It ends when the page ends it.
(function (root) {
  'use strict';

  var WORKER = typeof WorkerGlobalScope !== 'undefined' && root instanceof WorkerGlobalScope;
  if (WORKER) root.importScripts('csv.js', 'log-store-format.js');

  var parts = root.lumenLogStoreParts = root.lumenLogStoreParts || {};
  var format = parts.format;
  // Sessions read at a time.
  var BATCH = 20;

  // Makes the digests missing from the store, BATCH sessions at a time.
  // `s`: { db() the open database, isOpen(), sessionsHeader, pictureHeader,
  // digest (the report's), gameKey, between() a promise to wait on before
  // each batch (while a round is played), slice() a promise of a function
  // that says whether the work may go on in this slice (one digest at
  // least is made in each) }. Resolves to how many were made and kept.
  async function makeMissing(s) {
    var read = await Promise.all([
      format.readAll(s.db, 'file', ['sessions', -Infinity], ['sessions', Infinity]),
      format.request(s.db().transaction([format.DIGESTS], 'readonly').objectStore(format.DIGESTS).getAll())
    ]);
    var have = new Set();
    read[1].forEach(function (entry) {
      if (entry && entry.version === format.DIGEST_VERSION) have.add(entry.session);
    });
    var todo = format.splitLatest(s.sessionsHeader, read[0]).older.filter(function (id) { return !have.has(id); });
    read = null;
    have = null;
    var count = 0;
    while (todo.length > 0) {
      await s.between();
      if (!s.isOpen()) break;
      var ids = todo.splice(0, BATCH);
      var rows = await Promise.all(ids.map(function (id) { return format.sessionPictures(s.db, id); }));
      var readCounts = rows.map(function (r) { return r.counted; });
      var made = [];
      while (made.length < ids.length) {
        var goOn = await s.slice();
        do {
          var n = made.length;
          made.push(format.digestEntry(ids[n], s.digest(s.pictureHeader + format.texts(rows[n]), s.gameKey)));
          rows[n] = null;
        } while (made.length < ids.length && goOn());
      }
      if (!s.isOpen()) break;
      // Kept only where the session's rows are still those read.
      var tx = s.db().transaction([format.CHUNKS, format.DIGESTS], 'readwrite');
      var kept = 0;
      made.forEach(function (entry, n) {
        format.keepDigest(tx, entry, readCounts[n], function () { kept += 1; });
      });
      await new Promise(function (resolve, reject) {
        tx.oncomplete = function () { resolve(); };
        tx.onabort = function () { reject(tx.error || new Error('aborted')); };
      });
      count += kept;
    }
    return count;
  }

  parts.digests = { makeMissing: makeMissing };

  if (!WORKER) return;

  // How often a paused worker looks whether the round is over, in
  // milliseconds.
  var PAUSED_LOOK_MS = 250;
  var paused = false;
  var started = false;

  function sleep(ms) {
    return new Promise(function (resolve) { setTimeout(resolve, ms); });
  }

  async function run(m) {
    var digest = format.reportDigest(m.report);
    var db = null;
    try {
      if (digest) db = await format.openByName(m.db);
    } catch (e) {
      db = null;
    }
    if (!db) {
      root.postMessage({ type: 'unable' });
      return;
    }
    var open = true;
    db.addEventListener('close', function () { open = false; });
    db.onversionchange = function () {
      open = false;
      db.close();
    };
    try {
      await makeMissing({
        db: function () { return db; },
        isOpen: function () { return open; },
        sessionsHeader: m.sessionsHeader,
        pictureHeader: m.pictureHeader,
        digest: digest,
        gameKey: m.gameKey,
        between: async function () {
          while (paused) await sleep(PAUSED_LOOK_MS);
        },
        // A batch is made whole: a round that begins meanwhile waits for
        // nothing on the page.
        slice: function () { return Promise.resolve(function () { return true; }); }
      });
      root.postMessage({ type: open ? 'done' : 'failed' });
    } catch (e) {
      root.postMessage({ type: 'failed' });
    } finally {
      if (open) db.close();
    }
  }

  root.onmessage = function (event) {
    var m = event.data || {};
    if (m.type === 'pause') {
      paused = !!m.paused;
    } else if (m.type === 'start' && !started) {
      started = true;
      paused = !!m.paused;
      run(m).catch(function () { root.postMessage({ type: 'failed' }); });
    }
  };
})(typeof window !== 'undefined' ? window : self);
