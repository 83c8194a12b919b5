// Reading, checking, comparing and writing the records brought in from
// another device (log-store-import.js starts it): a backup file (a
// zip holding the two CSV logs and backup.json, made by the page) or the CSV
// logs themselves, the browser's downloads or a desktop's session_logs files
// (CR LF or LF).
//
// The page runs this file as a Worker (served as lumen/log-store-import-
// worker.js beside the page, with log-store-format.js, csv.js for its CSV
// reader and lib/fflate.js for the backup's zip), so the rows read, the keys
// they are compared with and the new rows written live in the worker's
// memory, never in the page's: the page receives only the counts. The same
// file is linked into the game's program with the store's other parts, so
// where no worker starts the page does the same work itself, in slices.
//
// A CSV file is known by its header record, never by its name: a byte order
// mark is dropped, and the header must be exactly the sessions log's columns,
// the per-picture log's, or that log's older layout (its first columns,
// without session_id). Each data record must have the header's number of
// fields, this game's key and well-formed fields; one that has not is skipped
// and counted, and so is a last record without its line end (a file cut
// short). A cell a spreadsheet would run as a formula refuses the whole file
// it is in (a backup: the whole backup), and so does a file (or an entry of a
// backup, unpacked) larger than LIMIT, found before it is read whole.
//
// A session row is there already when a row with the same fields is; a
// picture row when one of the same session_id, level and position is (the
// whole row when it has no session_id). Only the rows not there yet become
// chunks, with uids made of what they hold: the same rows brought in again
// give the same uids, which the store keeps once. An added chunk carries
// `origin`, the backup's device text ("" when the files do not say), from
// which the reader names where each session came from.
//
// The work goes in slices, each followed by a yield, and waits altogether
// while a round is played (the page says when, in the worker too).
(function (root) {
  'use strict';

  var WORKER = typeof WorkerGlobalScope !== 'undefined' && root instanceof WorkerGlobalScope;
  if (WORKER) {
    // Beside this file in the page's folder: the series' CSV reader (which
    // the store's format reads with), the format and the zip.
    root.importScripts('csv.js', 'log-store-format.js', '../lib/fflate.js');
  }

  var parts = root.lumenLogStoreParts = root.lumenLogStoreParts || {};
  var CHUNKS = parts.format.CHUNKS;
  var DIGESTS = parts.format.DIGESTS;
  var HEADER = parts.format.HEADER;
  var records = parts.format.records;
  var fields = parts.format.fields;
  var request = parts.format.request;

  // The largest file, or entry of a backup, that is read.
  var LIMIT = 300 * 1024 * 1024;
  // Bytes of a file read at a time; of a CSV file, text decoded and checked
  // at a time; of a backup, compressed bytes unpacked at a time (about ten
  // times as much text).
  var READ_SLICE = 256 * 1024;
  var TEXT_SLICE = 32 * 1024;
  var ZIP_SLICE = 4 * 1024;
  // How often a paused import looks whether the round is over, in
  // milliseconds.
  var PAUSED_LOOK_MS = 250;
  // Stored sessions asked for in one go.
  var LOOKUP_BATCH = 25;
  // Rows gone through between two looks at the clock.
  var ROWS_BETWEEN = 500;
  var BACKUP_INFO = 'backup.json';
  var ZIP_MAGIC = [0x50, 0x4b];

  function now() {
    return typeof performance !== 'undefined' ? performance.now() : Date.now();
  }

  // Yields once `budget` milliseconds of work are spent, through `yielder`
  // (a function taking a callback), and waits while `paused()` (a round is
  // played). The returned function gives null while the slice goes on, else
  // a promise to wait on.
  function pacer(paused, budget, yielder) {
    var start = now();
    return function () {
      if (now() - start < budget && !paused()) return null;
      return new Promise(function (resolve) {
        yielder(function look() {
          if (paused()) {
            setTimeout(look, PAUSED_LOOK_MS);
            return;
          }
          start = now();
          resolve();
        });
      });
    };
  }

  function Refused(reason) {
    this.reason = reason;
  }

  function bytesOf(blob, from, to) {
    var part = blob.slice(from, to);
    if (typeof part.arrayBuffer === 'function') return part.arrayBuffer().then(function (b) { return new Uint8Array(b); });
    return new Promise(function (resolve, reject) {
      var reader = new FileReader();
      reader.onload = function () { resolve(new Uint8Array(reader.result)); };
      reader.onerror = function () { reject(reader.error); };
      reader.readAsArrayBuffer(part);
    });
  }

  // ---- the rows' checks -------------------------------------------------------------

  var DAYS_IN_MONTH = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

  function localTime(text) {
    var m = /^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)$/.exec(text);
    if (!m) return false;
    var year = +m[1];
    var month = +m[2];
    var day = +m[3];
    var leap = (year % 4 === 0 && year % 100 !== 0) || year % 400 === 0;
    return month >= 1 && month <= 12 && day >= 1 &&
      day <= DAYS_IN_MONTH[month - 1] + (month === 2 && leap ? 1 : 0) &&
      +m[4] <= 23 && +m[5] <= 59 && +m[6] <= 59;
  }

  var COUNT = /^\d{1,12}$/;
  var SIGNED = /^-?\d{1,12}$/;
  var FLAG = /^[01]$/;
  var MICROSECONDS = /^\.\d{6}$/;

  // A cell a spreadsheet would run: text starting with =, +, @, a tab or a
  // CR, or a minus not followed by a digit.
  function formulaLike(cell) {
    var c = cell.charAt(0);
    if (c === '=' || c === '+' || c === '@' || c === '\t' || c === '\r') return true;
    return c === '-' && !/^-\d/.test(cell);
  }

  // What one kind of file holds and how its rows are checked, from the
  // game's facts: format = { sessionColumns, pictureColumns, oldPictureColumns,
  // statuses, outcomes }.
  function layouts(format, gameKey) {
    var statuses = {};
    format.statuses.forEach(function (s) { statuses[s] = true; });
    var outcomes = {};
    format.outcomes.forEach(function (o) { outcomes[o] = true; });
    var sc = format.sessionColumns;
    var pc = format.pictureColumns;
    function at(columns, name) { return columns.indexOf(name); }
    function sessionCheck(columns) {
      var i = {
        game: at(columns, 'game'), status: at(columns, 'status'), started: at(columns, 'started_at'),
        ended: at(columns, 'ended_at'), duration: at(columns, 'duration_seconds')
      };
      var counts = columns.map(function (c, n) { return n; }).filter(function (n) {
        return n > i.duration && columns[n] !== 'language';
      });
      return function (f) {
        if (f[i.game] !== gameKey || statuses[f[i.status]] !== true || !localTime(f[i.started]) ||
            !localTime(f[i.ended]) || !SIGNED.test(f[i.duration])) return false;
        for (var k = 0; k < counts.length; k++) if (!COUNT.test(f[counts[k]])) return false;
        return true;
      };
    }
    function pictureCheck(columns) {
      var i = {
        game: at(columns, 'game'), start: at(columns, 'session_started_at'), level: at(columns, 'level'),
        position: at(columns, 'position'), picture: at(columns, 'picture'), target: at(columns, 'target'),
        pressed: at(columns, 'pressed'), outcome: at(columns, 'outcome'), response: at(columns, 'response_ms'),
        shown: at(columns, 'shown_ms'), id: at(columns, 'session_id')
      };
      return function (f) {
        if (f[i.game] !== gameKey || !localTime(f[i.start]) || !COUNT.test(f[i.level]) ||
            !COUNT.test(f[i.position]) || f[i.picture] === '' || !FLAG.test(f[i.target]) ||
            !FLAG.test(f[i.pressed]) || outcomes[f[i.outcome]] !== true ||
            !(f[i.response] === '' || SIGNED.test(f[i.response])) ||
            !(f[i.shown] === '' || COUNT.test(f[i.shown]))) return false;
        if (i.id < 0) return true;
        var id = f[i.id];
        return id.length === 26 && id.slice(0, 19) === f[i.start] && MICROSECONDS.test(id.slice(19));
      };
    }
    function pictureKeys(columns) {
      var id = at(columns, 'session_id');
      var start = at(columns, 'session_started_at');
      var level = at(columns, 'level');
      var position = at(columns, 'position');
      return {
        // The session a row belongs to, as the store names it.
        session: function (f) { return id >= 0 && f[id] ? f[id] : f[start]; },
        identity: function (f, text) { return id >= 0 && f[id] ? f[id] + '|' + f[level] + '|' + f[position] : text; },
        // The same of a row's text in a session known to be `session`,
        // without splitting a row free of quotes into all its fields.
        identityOf: function (text, session) {
          if (id < 0 || session.length <= 19 || text.indexOf('"') >= 0) return this.identity(split(text), text);
          return session + '|' + fieldAt(text, level) + '|' + fieldAt(text, position);
        }
      };
    }
    function sessionRow(columns) {
      var started = at(columns, 'started_at');
      return function (f, text) { return { text: text, start: f[started] }; };
    }
    var old = pc.slice(0, format.oldPictureColumns);
    var keys = pictureKeys(pc);
    var oldKeys = pictureKeys(old);
    return [
      { kind: 'sessions', columns: sc, check: sessionCheck(sc), row: sessionRow(sc) },
      { kind: 'pictures', columns: pc, check: pictureCheck(pc), keys: keys },
      { kind: 'pictures', columns: old, check: pictureCheck(old), keys: oldKeys }
    ];
  }

  function sameFields(a, b) {
    if (a.length !== b.length) return false;
    for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // The fields of one record without its line end.
  function split(text) {
    return text.indexOf('"') < 0 ? text.split(',') : fields(text);
  }

  // Field n of a record free of double quotes.
  function fieldAt(text, n) {
    var from = 0;
    for (var i = 0; i < n; i++) from = text.indexOf(',', from) + 1;
    var to = text.indexOf(',', from);
    return text.slice(from, to < 0 ? text.length : to);
  }

  function withoutLineEnd(record) {
    return record.replace(/\r?\n$/, '');
  }

  // ---- reading one CSV text ---------------------------------------------------------

  // Takes a CSV text in pieces (push), each record checked as it is whole;
  // end() returns what the file held: { kind, columns, rows, groups, skipped }
  // with the session rows as its layout's row() makes them, and the picture
  // rows' texts by session in `groups` (a Map), each text without its line
  // end: a million rows are a million strings, and no more. Throws
  // Refused for a file that is not one of the game's logs or holds a
  // formula-like cell.
  function csvReader(kinds) {
    var carry = '';
    var quotes = 0;  // double quotes in carry: odd while a quoted field is open
    var layout = null;
    var first = true;
    var out = { kind: null, columns: null, rows: [], groups: new Map(), skipped: 0 };

    function header(text) {
      var t = withoutLineEnd(text);
      if (t.charCodeAt(0) === 0xfeff) t = t.slice(1);
      var f = split(t);
      for (var k = 0; k < kinds.length; k++) {
        if (sameFields(f, kinds[k].columns)) {
          layout = kinds[k];
          out.kind = layout.kind;
          out.columns = layout.columns;
          return;
        }
      }
      throw new Refused('not_log');
    }

    function take(text) {
      if (first) {
        first = false;
        header(text);
        return;
      }
      var t = withoutLineEnd(text);
      if (t === '') return;  // a blank line
      var f = split(t);
      for (var c = 0; c < f.length; c++) if (f[c] !== '' && formulaLike(f[c])) throw new Refused('formula');
      if (f.length !== layout.columns.length || !layout.check(f)) {
        out.skipped += 1;
        return;
      }
      if (layout.keys) {
        var session = layout.keys.session(f);
        var group = out.groups.get(session);
        if (!group) out.groups.set(session, group = []);
        group.push(t);
      } else {
        out.rows.push(layout.row(f, t));
      }
    }

    return {
      push: function (piece) {
        var from = 0;
        var text = carry + piece;
        var scan = carry.length;
        var q = quotes;
        for (;;) {
          var nl = text.indexOf('\n', scan);
          if (nl < 0) break;
          for (var i = text.indexOf('"', scan); i >= 0 && i < nl; i = text.indexOf('"', i + 1)) q += 1;
          scan = nl + 1;
          if (q % 2 === 1) continue;  // the line end is inside a quoted field
          take(text.slice(from, nl + 1));
          from = nl + 1;
          q = 0;
        }
        carry = text.slice(from);
        quotes = 0;
        for (var j = carry.indexOf('"'); j >= 0; j = carry.indexOf('"', j + 1)) quotes += 1;
        if (first && carry.length > 64 * 1024) throw new Refused('not_log');  // no header line
      },
      end: function () {
        if (first) {
          if (carry.replace(/^\ufeff/, '').trim() === '') throw new Refused('empty');
          header(carry);  // a header alone, without its line end
          carry = '';
        }
        // A last record without its line end was cut short.
        if (carry.trim() !== '') {
          var f = split(carry);
          for (var c = 0; c < f.length; c++) if (f[c] !== '' && formulaLike(f[c])) throw new Refused('formula');
          out.skipped += 1;
        }
        return out;
      }
    };
  }

  // A file's bytes handed over in pieces, as text, to a csvReader.
  function textFeeder(reader) {
    var decoder = new TextDecoder('utf-8');
    return {
      push: function (bytes) { reader.push(decoder.decode(bytes, { stream: true })); },
      end: function () {
        reader.push(decoder.decode());
        return reader.end();
      }
    };
  }

  function isZip(head) {
    return head.length >= 2 && head[0] === ZIP_MAGIC[0] && head[1] === ZIP_MAGIC[1];
  }

  // A CSV file read a slice at a time.
  async function readCsv(blob, kinds, pace) {
    var feeder = textFeeder(csvReader(kinds));
    for (var at = 0; at < blob.size; at += READ_SLICE) {
      var bytes = await bytesOf(blob, at, Math.min(blob.size, at + READ_SLICE));
      for (var from = 0; from < bytes.length; from += TEXT_SLICE) {
        feeder.push(bytes.subarray(from, Math.min(bytes.length, from + TEXT_SLICE)));
        var wait = pace();
        if (wait) await wait;
      }
    }
    return feeder.end();
  }

  // A backup: its CSV entries read as they unpack, and its device text.
  // Returns { files: [csv results], device }.
  async function readZip(blob, kinds, pace) {
    var fflate = root.fflate;
    if (!fflate || typeof fflate.Unzip !== 'function') throw new Refused('unreadable');
    var entries = [];
    var refusal = null;
    var unzip = new fflate.Unzip();
    unzip.register(fflate.UnzipInflate);
    unzip.onfile = function (file) {
      var name = file.name.split('/').pop();
      if (/\/$/.test(file.name) || name === '') return;
      if (file.originalSize !== undefined && file.originalSize > LIMIT) {
        refusal = refusal || new Refused('too_big');
        return;
      }
      var entry = { name: name, pieces: [], size: 0, ended: false, error: null };
      entries.push(entry);
      file.ondata = function (error, data, final) {
        if (error) {
          entry.error = error;
          return;
        }
        entry.size += data.length;
        if (entry.size > LIMIT) {
          refusal = refusal || new Refused('too_big');
          try {
            file.terminate();
          } catch (e) {
          }
          return;
        }
        entry.pieces.push(data);
        if (final) entry.ended = true;
      };
      try {
        file.start();
      } catch (e) {
        entry.error = e;  // a compression this reader lacks
      }
    };
    var readers = [];
    var device = null;
    function drain(final) {
      entries.forEach(function (entry, n) {
        if (entry.error || refusal) return;
        if (entry.name === BACKUP_INFO) {
          if (final && entry.ended && !readers[n]) {
            readers[n] = true;
            var json = entry.pieces;
            entry.pieces = [];
            try {
              var info = JSON.parse(new TextDecoder('utf-8').decode(concat(json)));
              if (info && typeof info.device === 'string') device = info.device;
            } catch (e) {
            }
          }
          return;
        }
        if (!readers[n]) readers[n] = { feeder: textFeeder(csvReader(kinds)), result: null, refused: null };
        var r = readers[n];
        if (r.refused || r.result) {
          entry.pieces = [];
          return;
        }
        try {
          while (entry.pieces.length > 0) r.feeder.push(entry.pieces.shift());
          if (entry.ended) r.result = r.feeder.end();
        } catch (e) {
          if (!(e instanceof Refused)) throw e;
          r.refused = e;
          entry.pieces = [];
        }
      });
    }
    var torn = false;
    for (var at = 0; at < blob.size && !torn; at += READ_SLICE) {
      var bytes = await bytesOf(blob, at, Math.min(blob.size, at + READ_SLICE));
      for (var from = 0; from < bytes.length && !torn; from += ZIP_SLICE) {
        var last = at + from + ZIP_SLICE >= blob.size;
        try {
          unzip.push(bytes.subarray(from, Math.min(bytes.length, from + ZIP_SLICE)), last);
        } catch (e) {
          torn = true;  // what unpacked before the tear is read below
        }
        drain(last || torn);
        if (refusal) throw refusal;
        var wait = pace();
        if (wait) await wait;
      }
    }
    if (torn) {
      // An entry cut off gives its whole rows, as a CSV file cut short.
      readers.forEach(function (r) {
        if (!r || r === true || r.result || r.refused) return;
        try {
          r.result = r.feeder.end();
        } catch (e) {
          if (!(e instanceof Refused)) throw e;
          r.refused = e;
        }
      });
    }
    var files = [];
    readers.forEach(function (r) {
      if (!r || r === true) return;
      if (r.refused && r.refused.reason === 'formula') throw r.refused;
      if (r.result) files.push(r.result);
    });
    if (files.length === 0) throw new Refused(torn ? 'unreadable' : 'no_logs');
    return { files: files, device: device };
  }

  function concat(pieces) {
    var n = 0;
    pieces.forEach(function (p) { n += p.length; });
    var out = new Uint8Array(n);
    var at = 0;
    pieces.forEach(function (p) {
      out.set(p, at);
      at += p.length;
    });
    return out;
  }

  // The device text of a backup, kept short and plain.
  function cleanDevice(text) {
    if (typeof text !== 'string') return '';
    return text.replace(/[\u0000-\u001f\u007f]/g, ' ').replace(/\s+/g, ' ').trim().slice(0, 60);
  }

  function describe(blob) {
    return typeof blob.name === 'string' && blob.name !== '' ? blob.name : '';
  }

  // Reads and checks `files` (File or Blob objects) with the `kinds` of
  // layouts(): the files read, each { kind, columns, rows, groups, skipped,
  // origin }; the refused files and the rows skipped are counted into
  // `result` ({ skipped, refused: [{ name, reason }] }).
  async function readFiles(files, kinds, pace, result) {
    var read = [];
    for (var n = 0; n < files.length; n++) {
      var blob = files[n];
      try {
        if (blob.size > LIMIT) throw new Refused('too_big');
        if (blob.size === 0) throw new Refused('empty');
        var head = await bytesOf(blob, 0, Math.min(blob.size, 4));
        if (isZip(head)) {
          var backup = await readZip(blob, kinds, pace);
          var device = cleanDevice(backup.device);
          backup.files.forEach(function (f) {
            f.origin = device;
            read.push(f);
          });
        } else {
          var csv = await readCsv(blob, kinds, pace);
          csv.origin = '';
          read.push(csv);
        }
      } catch (e) {
        result.refused.push({ name: describe(blob), reason: e instanceof Refused ? e.reason : 'unreadable' });
      }
    }
    read.forEach(function (f) { result.skipped += f.skipped; });
    return read;
  }

  // ---- comparing with the store ------------------------------------------------------

  // What the store holds: `source.db()` its database, `source.queued(test)`
  // the chunks handed to it and not kept yet that pass `test`.
  function holdings(source, pace) {
    function chunksStore() {
      return source.db().transaction([CHUNKS], 'readonly').objectStore(CHUNKS);
    }

    async function sessions() {
      var have = new Set();
      var chunks = [];
      var after = null;
      for (;;) {
        var wait = pace();
        if (wait) await wait;
        var range = after === null ? IDBKeyRange.bound(['sessions', -Infinity], ['sessions', Infinity])
          : IDBKeyRange.bound(['sessions', after], ['sessions', Infinity], true, false);
        var got = await request(chunksStore().index('file').getAll(range, 5000));
        chunks = chunks.concat(got);
        if (got.length < 5000) break;
        after = got[got.length - 1].seq;
      }
      chunks = chunks.concat(source.queued(function (c) { return c.file === 'sessions'; }));
      for (var i = 0; i < chunks.length; i++) {
        records(chunks[i].text).forEach(function (r) { have.add(withoutLineEnd(r)); });
        wait = pace();
        if (wait) await wait;
      }
      return have;
    }

    // The identities of the picture rows kept of the given sessions, by
    // session (a Map of Sets).
    async function pictures(ids, keysOf) {
      var have = new Map();
      function add(chunk) {
        var set = have.get(chunk.session);
        if (!set) have.set(chunk.session, set = new Set());
        records(chunk.text).forEach(function (r) {
          var t = withoutLineEnd(r);
          var f = split(t);
          set.add(keysOf(f.length).identity(f, t));
        });
      }
      for (var i = 0; i < ids.length; i += LOOKUP_BATCH) {
        var waitFirst = pace();
        if (waitFirst) await waitFirst;
        var index = chunksStore().index('session');
        var batch = ids.slice(i, i + LOOKUP_BATCH).map(function (s) {
          return request(index.getAll(IDBKeyRange.bound([s, 'pictures', -Infinity], [s, 'pictures', Infinity])));
        });
        var got = await Promise.all(batch);
        for (var g = 0; g < got.length; g++) {
          got[g].forEach(add);
          var wait = pace();
          if (wait) await wait;
        }
      }
      source.queued(function (c) { return c.file === 'pictures'; }).forEach(add);
      return have;
    }

    // The text of a file's header record as the store holds it (kept or
    // waiting), or null when it holds none.
    async function header(kind) {
      var got = await request(chunksStore().index('file').getAll(
        IDBKeyRange.bound([kind + HEADER, -Infinity], [kind + HEADER, Infinity]), 1));
      if (got.length > 0) return got[0].text;
      var queued = source.queued(function (c) { return c.file === kind + HEADER; });
      return queued.length > 0 ? queued[0].text : null;
    }

    return { sessions: sessions, pictures: pictures, header: header };
  }

  function headerChunk(kind, columns) {
    return { uid: kind + HEADER, file: kind + HEADER, session: '', text: columns.join(',') + '\r\n' };
  }

  // The chunks of the rows of the files `read` (readFiles) not there yet,
  // in order of their start, counted into `result` ({ added, already,
  // pictures }): { items, pictureHeader } where an item is { chunk, digest }
  // and `digest` says what becomes of the session's cached digest as the
  // chunk is added: 'make' (of the chunk's rows with `pictureHeader`: the
  // store held no rows of the session), 'drop' (the rows added make it old),
  // or nothing (not a picture chunk).
  async function newChunks(kinds, read, result, pace, source) {
    function keysOf(length) { return (length === kinds[2].columns.length ? kinds[2] : kinds[1]).keys; }
    var store = holdings(source, pace);
    var sessionFiles = read.filter(function (f) { return f.kind === 'sessions'; });
    var pictureFiles = read.filter(function (f) { return f.kind === 'pictures'; });
    var out = [];

    // Picture rows first: their session_ids name the sessions the session
    // rows belong to.
    var pictureSessions = new Set();
    pictureFiles.forEach(function (f) {
      f.groups.forEach(function (texts, session) { pictureSessions.add(session); });
    });
    var wait = pace();
    if (wait) await wait;
    var havePictures = await store.pictures(Array.from(pictureSessions), keysOf);
    var idsByStart = new Map();
    var runs = new Map();  // session -> { session, origin, rows: [text], first }
    var order = [];
    var counted = 0;
    var fresh = new Set();  // sessions the store held no picture rows of
    for (var fi = 0; fi < pictureFiles.length; fi++) {
      var f = pictureFiles[fi];
      var keys = keysOf(f.columns.length);
      var sessionsOfFile = Array.from(f.groups.keys());
      for (var si = 0; si < sessionsOfFile.length; si++) {
        var session = sessionsOfFile[si];
        var texts = f.groups.get(session);
        if (session.length > 19) {
          var start = session.slice(0, 19);
          var ids = idsByStart.get(start);
          if (!ids) idsByStart.set(start, ids = []);
          if (ids.indexOf(session) < 0) ids.push(session);
        }
        var have = havePictures.get(session);
        if (!have) {
          havePictures.set(session, have = new Set());
          fresh.add(session);
        }
        for (var ti = 0; ti < texts.length; ti++) {
          if (++counted % ROWS_BETWEEN === 0) {
            wait = pace();
            if (wait) await wait;
          }
          var text = texts[ti];
          var identity = keys.identityOf(text, session);
          if (have.has(identity)) continue;
          have.add(identity);
          var run = runs.get(session);
          if (!run) {
            run = { session: session, origin: f.origin, rows: [], first: identity };
            runs.set(session, run);
            order.push(run);
          }
          run.rows.push(text);
          result.pictures += 1;
        }
        f.groups.delete(session);  // let the rows read go as they are taken
      }
    }
    havePictures = null;

    var haveSessions = await store.sessions();
    var given = new Map();  // start -> session_ids given to session rows
    var rows = [];
    sessionFiles.forEach(function (f) {
      f.rows.forEach(function (r) {
        if (haveSessions.has(r.text)) {
          result.already += 1;
          return;
        }
        haveSessions.add(r.text);
        var start = r.start;
        var ids = idsByStart.get(start) || [];
        var used = given.get(start) || 0;
        given.set(start, used + 1);
        rows.push({ start: start, session: ids[used] || start, text: r.text, origin: f.origin });
        result.added += 1;
      });
    });
    rows.sort(function (a, b) { return a.start < b.start ? -1 : a.start > b.start ? 1 : 0; });
    order.sort(function (a, b) { return a.session < b.session ? -1 : a.session > b.session ? 1 : 0; });

    if (rows.length > 0 && (await store.header('sessions')) === null) {
      out.push({ chunk: headerChunk('sessions', kinds[0].columns) });
    }
    var pictureHeader = order.length > 0 ? await store.header('pictures') : null;
    if (order.length > 0 && pictureHeader === null) {
      var head = headerChunk('pictures', kinds[1].columns);
      pictureHeader = head.text;
      out.push({ chunk: head });
    }
    rows.forEach(function (r) {
      out.push({ chunk: { uid: 'import:sessions:' + r.text, file: 'sessions', session: r.session,
        text: r.text + '\r\n', origin: r.origin } });
    });
    for (var o = 0; o < order.length; o++) {
      var taken = order[o];
      var chunk = { uid: 'import:pictures:' + taken.first + ':' + taken.rows.length, file: 'pictures',
        session: taken.session, text: taken.rows.join('\r\n') + '\r\n', origin: taken.origin };
      out.push({ chunk: chunk, digest: fresh.has(taken.session) ? 'make' : 'drop' });
      order[o] = null;
      wait = pace();
      if (wait) await wait;
    }
    return { items: out, pictureHeader: pictureHeader };
  }

  parts.importReading = {
    pacer: pacer,
    layouts: layouts,
    readFiles: readFiles,
    newChunks: newChunks
  };

  if (!WORKER) return;

  // ---- the worker --------------------------------------------------------------------
  //
  // The page sends { type: 'start', files, format, gameKey, paused, report }, then
  // { type: 'pause', paused } whenever a round begins or ends; `report` is the address of
  // the game's report data (report-data.js, whose digest the report reads), or null when
  // the page's report takes no digests. The worker answers:
  //   { type: 'compare', result }   the files are read (refused files and skipped rows
  //                                  counted); the page answers { type: 'queued', db, chunks }
  //                                  (the store's database name, the chunks not kept yet) once
  //                                  the store is open, or ends the worker;
  //   { type: 'found', result }     all counted, before anything is written;
  //   { type: 'done', result, wrote, digestsLeft }  the end ({ added, already, pictures,
  //                                  skipped, refused }); `wrote`: whether it added a chunk;
  //                                  `digestsLeft`: whether it added picture rows whose
  //                                  session's digest it did not make;
  //   { type: 'failed', result, wrote, digestsLeft }  the store could not be read or written after the
  //                                  counts were sent (what was written stays);
  //   { type: 'unable' }            before them: the store could not be read here (the page
  //                                  does the work itself).
  // The new chunks are written here, into the page's database, so the page holds none of
  // them: the store's other windows read them there as they read any chunk.

  // Work between two yields, in milliseconds: the worker yields only to hear
  // the page say that a round began.
  var BUDGET_MS = 10;
  // Text written in one transaction.
  var WRITE_TEXT = 1 << 20;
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

  function done(tx) {
    return new Promise(function (resolve, reject) {
      tx.oncomplete = function () { resolve(); };
      tx.onabort = function () { reject(tx.error || new Error('aborted')); };
    });
  }

  // Adds newChunks' items a transaction of about WRITE_TEXT at a time, each
  // kept to the disk before the next, as the page's own writes are: only
  // chunks whose uid the store does not hold are added, so a chunk written by
  // another window meanwhile, or brought in twice, is kept once. With an
  // added picture chunk goes its session's digest when the store held no rows
  // of it and the digest can be made here, else the removal of the cached
  // digest, which the added rows have made old (the reader makes it again).
  // Calls wrote() for each transaction that added a chunk. Resolves to
  // whether digests are left for the reader to make: it added picture rows
  // without their session's digest, or a session row of a session it made
  // no digest for.
  async function write(db, items, pictureHeader, digest, gameKey, pace, wrote) {
    var made = new Set();
    var sessions = [];
    var left = false;
    for (var i = 0; i < items.length;) {
      var wait = pace();
      if (wait) await wait;
      var tx;
      try {
        tx = db.transaction([CHUNKS, DIGESTS], 'readwrite', { durability: 'strict' });
      } catch (e) {
        tx = db.transaction([CHUNKS, DIGESTS], 'readwrite');
      }
      var store = tx.objectStore(CHUNKS);
      var digests = tx.objectStore(DIGESTS);
      var uids = store.index('uid');
      var text = 0;
      var added = false;
      var finished = done(tx);
      while (i < items.length && (text < WRITE_TEXT || text === 0)) {
        (function (item) {
          var entry = null;
          if (item.digest === 'make' && digest) {
            try {
              entry = parts.format.digestEntry(item.chunk.session, digest(pictureHeader + item.chunk.text, gameKey));
            } catch (e) {
              entry = null;
            }
          }
          var r = uids.getKey(item.chunk.uid);
          r.onsuccess = function () {
            if (r.result !== undefined) return;
            store.add(parts.format.record(item.chunk));
            added = true;
            if (item.chunk.file === 'sessions') sessions.push(item.chunk.session);
            if (entry) {
              made.add(item.chunk.session);
              digests.put(entry);
            } else if (item.digest) {
              digests.delete(item.chunk.session);
              left = true;
            }
          };
        })(items[i]);
        text += items[i].chunk.text.length + 1;
        items[i] = null;
        i += 1;
      }
      await finished;
      if (added) wrote();
    }
    return left || sessions.some(function (id) { return !made.has(id); });
  }

  async function run(start) {
    var result = { added: 0, already: 0, pictures: 0, skipped: 0, refused: [] };
    var pace = pacer(function () { return paused; }, BUDGET_MS, tick);
    var kinds = layouts(start.format, start.gameKey);
    var read = await readFiles(start.files, kinds, pace, result);
    if (!read.some(function (f) { return f.kind === 'sessions' || f.kind === 'pictures'; })) {
      root.postMessage({ type: 'done', result: result, wrote: false });
      return;
    }
    var store = await ask({ type: 'compare', result: result });
    var queued = store.chunks || [];
    var db;
    try {
      db = await parts.format.openByName(store.db);
    } catch (e) {
      root.postMessage({ type: 'unable' });
      return;
    }
    var sent = false;
    var wrote = false;
    var left = false;  // digests the reader is to make
    try {
      var found = await newChunks(kinds, read, result, pace, {
        db: function () { return db; },
        queued: function (test) { return queued.filter(test); }
      });
      read = null;
      queued = null;
      root.postMessage({ type: 'found', result: result });
      sent = true;
      left = await write(db, found.items, found.pictureHeader, parts.format.reportDigest(start.report), start.gameKey, pace,
        function () { wrote = true; });
      root.postMessage({ type: 'done', result: result, wrote: wrote, digestsLeft: left });
    } catch (e) {
      root.postMessage(sent ? { type: 'failed', result: result, wrote: wrote, digestsLeft: true } : { type: 'unable' });
    } finally {
      db.close();
    }
  }

  root.onmessage = function (event) {
    var m = event.data || {};
    if (m.type === 'pause') {
      paused = !!m.paused;
    } else if (m.type === 'start') {
      paused = !!m.paused;
      run(m).catch(function () { root.postMessage({ type: 'unable' }); });
    } else if (answer) {
      var a = answer;
      answer = null;
      a(m);
    }
  };
})(typeof window !== 'undefined' ? window : self);
