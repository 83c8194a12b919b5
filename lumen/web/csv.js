/*
 * The series' reader of CSV text, the logs' format: one for the browser's
 * log store (lumen/web/store/, linked into the game's program ahead of it),
 * for a game's report and for the desktop's report page (put inline ahead of
 * the report's scripts). A classic script; it sets `lumenCsv` on the window
 * (or the global object where there is none).
 *
 *   lumenCsv.parse(text)             -> array of records (arrays of fields)
 *   lumenCsv.eachRecord(text, take)  -> parse's records handed to take(record)
 *                                       one at a time, as they are read
 *   lumenCsv.recordTexts(text)       -> the text of each record, with its line end
 *   lumenCsv.fields(recordText)      -> the fields of one record's text ([''] for none)
 *
 * Fields are separated by commas; a field in double quotes may hold commas,
 * line ends and doubled quotes. Records end at LF, CR LF or a lone CR; an
 * empty line is no record. A byte order mark at the start is dropped.
 * Nothing here throws on bad input.
 */
(function (root) {
  'use strict';

  function eachRecord(text, take) {
    if (typeof text !== 'string' || text === '') return;
    var s = text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
    var n = s.length;
    var stop = /[,\r\n]/g;
    var record = [];
    var i = 0;
    for (;;) {
      // One field from i, then what ends it.
      var field;
      if (s.charCodeAt(i) === 34) {  // a quoted field: up to the quote that is not doubled
        field = '';
        var from = i + 1;
        for (;;) {
          var q = s.indexOf('"', from);
          if (q < 0) {  // never closed: the rest of the text
            field += s.slice(from);
            i = n;
            break;
          }
          field += s.slice(from, q);
          if (s.charCodeAt(q + 1) === 34) {
            field += '"';
            from = q + 2;
          } else {
            i = q + 1;
            break;
          }
        }
        // Anything between the closing quote and the next separator stays with the field.
        stop.lastIndex = i;
        var m = stop.exec(s);
        var end = m ? m.index : n;
        field += s.slice(i, end);
        i = end;
      } else {
        stop.lastIndex = i;
        var m2 = stop.exec(s);
        var end2 = m2 ? m2.index : n;
        field = s.slice(i, end2);
        i = end2;
      }
      record.push(field);
      if (i >= n) {
        if (!(record.length === 1 && record[0] === '')) take(record);
        return;
      }
      var c = s.charCodeAt(i);
      if (c === 44) {  // ','
        i += 1;
        continue;
      }
      // CR LF, LF or a lone CR ends the record; an empty line is no record.
      if (!(record.length === 1 && record[0] === '')) take(record);
      record = [];
      i += (c === 13 && s.charCodeAt(i + 1) === 10) ? 2 : 1;
      if (i >= n) return;
    }
  }

  function parse(text) {
    var records = [];
    eachRecord(text, function (record) { records.push(record); });
    return records;
  }

  // The records of `text` with their line ends (LF); a line end inside
  // double quotes belongs to its field. A last record without a line end is
  // one too.
  function recordTexts(text) {
    var out = [];
    var start = 0;
    var quoted = false;
    for (var i = 0; i < text.length; i++) {
      var c = text.charCodeAt(i);
      if (c === 34) quoted = !quoted;
      else if (c === 10 && !quoted) {
        out.push(text.slice(start, i + 1));
        start = i + 1;
      }
    }
    if (start < text.length) out.push(text.slice(start));
    return out;
  }

  function fields(recordText) {
    var parsed = parse(recordText);
    return parsed.length > 0 ? parsed[0] : [''];
  }

  root.lumenCsv = { parse: parse, eachRecord: eachRecord, recordTexts: recordTexts, fields: fields };
})(typeof window !== 'undefined' ? window : globalThis);
