// The logs of the build before, for the browser's lasting log store
// (log-store.js): Emscripten's IDBFS database named after its mount
// point, the log folder, which kept each of the game's two files whole under
// its path in one object store. They are read without making or changing
// anything there, and become the store's chunks.
(function () {
  'use strict';

  var parts = window.lumenLogStoreParts = window.lumenLogStoreParts || {};
  var HEADER = parts.format.HEADER;
  var KINDS = parts.format.KINDS;
  var records = parts.format.records;
  var fields = parts.format.fields;

  // Emscripten's IDBFS names its database after the mount point and keeps
  // each file under its path in one object store.
  var OLD_DB = '/session_logs';
  var OLD_STORE = 'FILE_DATA';

  function decode(contents) {
    if (typeof contents === 'string') return contents;
    if (!contents) return '';
    return new TextDecoder().decode(contents instanceof ArrayBuffer ? new Uint8Array(contents) : contents);
  }

  // The texts of the build before's two files of the game `gameKey` ({} when
  // it kept none), read without making or changing anything there.
  function readOld(gameKey) {
    return parts.format.openIfThere(OLD_DB, OLD_STORE).then(function (d) {
      var files = {};
      if (!d) return files;
      return new Promise(function (resolve, reject) {
        try {
          var tx = d.transaction([OLD_STORE], 'readonly');
          var store = tx.objectStore(OLD_STORE);
          KINDS.forEach(function (kind) {
            var r = store.get(OLD_DB + '/' + gameKey + '_' + kind + '.csv');
            r.onsuccess = function () {
              try {
                if (r.result && r.result.contents) files[kind] = decode(r.result.contents);
              } catch (e) {
                tx.abort();
              }
            };
          });
          tx.oncomplete = function () {
            d.close();
            resolve(files);
          };
          tx.onabort = tx.onerror = function () {
            d.close();
            reject(tx.error);
          };
        } catch (e) {
          d.close();
          reject(e);
        }
      });
    });
  }


  // The chunks of an old file: its header, then its rows, a chunk for each
  // run of rows of one session. With `from` (a count of characters that
  // moved before, ending on a record's end), only the rows after it, each
  // chunk named by where it begins in the file.
  function oldChunks(kind, text, from) {
    var out = [];
    var recs = records(text);
    if (recs.length === 0) return out;
    var columns = fields(recs[0]);
    out.push({ uid: kind + HEADER, file: kind + HEADER, session: '', text: recs[0] });
    var at = kind === 'sessions' ? columns.indexOf('started_at') : columns.indexOf('session_id');
    if (at < 0) at = columns.indexOf('session_started_at');
    var offset = recs[0].length;
    for (var i = 1; i < recs.length; offset += recs[i].length, i++) {
      if (from && offset < from) continue;
      var rec = /\n$/.test(recs[i]) ? recs[i] : recs[i] + '\r\n';
      var session = fields(rec)[at] || '';
      var last = out[out.length - 1];
      if (kind === 'pictures' && last.file === kind && last.session === session) last.text += rec;
      else out.push({ uid: 'old/' + kind + '/' + (from ? '@' + offset : out.length), file: kind, session: session, text: rec });
    }
    return out;
  }

  function startsOf(sessionsText) {
    var starts = {};
    var recs = records(sessionsText || '');
    var at = recs.length > 0 ? fields(recs[0]).indexOf('started_at') : -1;
    for (var i = 1; i < recs.length && at >= 0; i++) starts[fields(recs[i])[at]] = true;
    return starts;
  }

  parts.legacy = {
    DB: OLD_DB,
    read: readOld,
    chunks: oldChunks,
    starts: startsOf
  };
})();
