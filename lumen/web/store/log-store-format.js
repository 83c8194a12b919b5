// The format of the browser's lasting log store (log-store.js), which
// its parts share: the names in its database, the records of a CSV text and
// their fields (the series' CSV reader, lumen/web/csv.js), and the chunks the
// game hands over. Loaded before the game, and by the import's worker
// (log-store-import-worker.js) beside it.
(function (root) {
  'use strict';

  // CSV is read with the series' reader (lumen/web/csv.js), which the
  // program holds ahead of the store (and the worker loads first).
  var csv = root.lumenCsv;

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

  var parts = root.lumenLogStoreParts = root.lumenLogStoreParts || {};
  parts.format = {
    // The object stores of the database and the kinds of the game's files.
    CHUNKS: 'chunks',
    META: 'meta',
    DIGESTS: 'digests',
    HEADER: '.header',
    KINDS: ['sessions', 'pictures'],
    records: csv.recordTexts,
    fields: csv.fields,
    DIGEST_VERSION: DIGEST_VERSION,
    digestEntry: digestEntry,
    validChunk: validChunk,
    record: record,
    request: request
  };
})(typeof window !== 'undefined' ? window : self);
