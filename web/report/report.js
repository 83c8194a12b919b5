/*
 * 기록 보기: the progress report over the session log and the per-picture
 * record. One script serves both places: inlined in the desktop's
 * self-contained page (session_logs/기록 보기.html) and loaded by the browser
 * build's host page.
 *
 * Both files are read as untrusted text. A row that cannot be read (wrong
 * number of fields, a bad number or date, another game's row) is skipped and
 * counted; nothing here throws on bad input, and every text from a file
 * reaches the document as a text node, never as markup.
 *
 * Years of play make the per-picture file large, so the report also takes
 * digests: one per session, the counts and the response times its figures
 * are made from, standing for rows that are not handed over. Only the latest
 * session's level table needs its rows.
 *
 *   OrchardReport.parseCsv(text)                    -> array of records (arrays of fields)
 *   OrchardReport.digest(picturesText, gameKey)     -> the digests of the sessions in the text,
 *       in order of first appearance: { id, started, hits, misses, falsePresses, passes,
 *       highestLevel, times }; the array's `skipped` counts the rows that cannot be read
 *   OrchardReport.readLogs(sessionsText, picturesText, gameKey, digests) -> the report's data
 *   OrchardReport.render(container, sessionsText, picturesText, gameKey, digests, game)
 *       `game`: { title, levels }, the game's title and level count (its facts)
 *
 * A session's pictures are the rows that share one session_id (its start to
 * the microsecond), or one session_started_at in rows written without it.
 * Among the session rows that started in one second, the k-th in the file
 * takes the k-th such session of pictures, in order of first appearance.
 * `digests` stand for sessions whose rows are not in picturesText; a session
 * with rows there is read from its rows. A response time that is no reaction
 * (negative: a press before the picture's first frame; or none written) counts
 * its press but stays out of the response-time figures.
 */
(function (root) {
  'use strict';

  var SESSION_COLUMNS = ['game', 'status', 'started_at', 'ended_at', 'duration_seconds', 'language',
    'levels_cleared', 'correct_actions', 'wrong_actions', 'hints_used', 'restarts', 'score'];
  var PICTURE_COLUMNS = ['game', 'session_started_at', 'level', 'position', 'picture', 'target',
    'pressed', 'outcome', 'response_ms', 'shown_ms', 'session_id'];
  // Files written before session_id hold the first ten columns (and may go
  // on with rows of eleven).
  var OLD_PICTURE_COLUMNS = PICTURE_COLUMNS.slice(0, -1);
  var OUTCOMES = {
    hit: { target: '1', pressed: '1' },
    miss: { target: '1', pressed: '0' },
    false_press: { target: '0', pressed: '1' },
    pass: { target: '0', pressed: '0' }
  };
  // The charts show the latest sessions only, so the numbers beside their
  // points stay apart; the table below holds every session.
  var CHART_SESSIONS = 10;
  var SVG_NS = 'http://www.w3.org/2000/svg';
  var WEEKDAYS = ['일', '월', '화', '수', '목', '금', '토'];

  // ---- reading -------------------------------------------------------------------

  // Records of comma-separated fields; a field in double quotes may hold commas,
  // line ends and doubled quotes. Records end at LF, CR LF or a lone CR. A byte
  // order mark at the start is dropped. Never throws.
  function parseCsv(text) {
    var records = [];
    eachRecord(text, function (record) { records.push(record); });
    return records;
  }

  // parseCsv's records handed to `take` one at a time, as they are read.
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

  function sameFields(a, b) {
    if (a.length !== b.length) return false;
    for (var i = 0; i < a.length; i++) if (a[i] !== b[i]) return false;
    return true;
  }

  // A whole number written in decimal (a minus sign allowed when `signed`).
  function wholeNumber(text, signed) {
    if (typeof text !== 'string' || !(signed ? /^-?\d{1,9}$/ : /^\d{1,9}$/).test(text)) return null;
    return Number(text);
  }

  var DAYS_IN_MONTH = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31];

  // "YYYY-MM-DDTHH:MM:SS" as a real date and time (any year of four digits);
  // the fields, or null.
  function localTime(text) {
    var m = typeof text === 'string' && /^(\d{4})-(\d\d)-(\d\d)T(\d\d):(\d\d):(\d\d)$/.exec(text);
    if (!m) return null;
    var t = {
      year: +m[1], month: +m[2], day: +m[3], hour: +m[4], minute: +m[5], second: +m[6]
    };
    var leap = (t.year % 4 === 0 && t.year % 100 !== 0) || t.year % 400 === 0;
    if (t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > DAYS_IN_MONTH[t.month - 1] + (t.month === 2 && leap ? 1 : 0)) return null;
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return null;
    var d = new Date(0);
    d.setUTCFullYear(t.year, t.month - 1, t.day);
    t.weekday = d.getUTCDay();
    t.text = text;
    return t;
  }

  // A session_id: the session's start to the microsecond, which begins with
  // `started`, the second its rows name.
  function sessionId(id, started) {
    return id.length === 26 && id.slice(0, 19) === started && /^\.\d{6}$/.test(id.slice(19));
  }

  // Hands each row of one log to `take` as an object keyed by column, and
  // returns the count of rows skipped for their number of fields. `layouts`
  // are the lists of columns a row may have, told apart by their length. A
  // header record is expected first; a file cut off before its header, or two
  // files run together, still read (a repeated header is skipped without
  // counting).
  function eachRow(text, layouts, take) {
    var skipped = 0;
    eachRecord(text, function (rec) {
      var columns = null;
      for (var l = 0; l < layouts.length; l++) {
        if (sameFields(rec, layouts[l])) return;
        if (rec.length === layouts[l].length && !columns) columns = layouts[l];
      }
      if (rec.length === 1 && rec[0].trim() === '') return;  // a blank line
      if (!columns) {
        skipped += 1;
        return;
      }
      var row = {};
      for (var c = 0; c < columns.length; c++) row[columns[c]] = rec[c];
      take(row);
    });
    return skipped;
  }

  function readSessions(text, gameKey) {
    var sessions = [];
    var skipped = 0;
    var wrongLength = eachRow(text, [SESSION_COLUMNS], function (row) {
      var started = localTime(row.started_at);
      var ended = localTime(row.ended_at);
      var duration = wholeNumber(row.duration_seconds, true);
      var correct = wholeNumber(row.correct_actions, false);
      var wrong = wholeNumber(row.wrong_actions, false);
      var score = wholeNumber(row.score, false);
      if (row.game !== gameKey || !started || !ended || duration === null || correct === null ||
          wrong === null || score === null) {
        skipped += 1;
        return;
      }
      sessions.push({
        status: row.status,
        started: started,
        ended: ended,
        duration: duration,
        correct: correct,
        wrong: wrong,
        score: score,
        pictures: null
      });
    });
    return { sessions: sessions, skipped: skipped + wrongLength };
  }

  // The rows of the per-picture file grouped by session, in order of first
  // appearance: { key, id, started, rows }, and the count of rows skipped.
  function readPictures(text, gameKey) {
    var groups = [];
    var byKey = Object.create(null);
    var skipped = 0;
    // Every row of a session names the same start: each text is checked once.
    var validStart = Object.create(null);
    var wrongLength = eachRow(text, [PICTURE_COLUMNS, OLD_PICTURE_COLUMNS], function (row) {
      var start = row.session_started_at;
      if (!(start in validStart)) validStart[start] = localTime(start) !== null;
      var id = row.session_id === undefined ? '' : row.session_id;
      var level = wholeNumber(row.level, false);
      var position = wholeNumber(row.position, false);
      var expect = Object.prototype.hasOwnProperty.call(OUTCOMES, row.outcome) ? OUTCOMES[row.outcome] : null;
      // Only a press has a time, and a press may have none (a time that is no
      // reaction); a press before the picture's first frame has a negative one.
      var response = row.response_ms === '' ? null : wholeNumber(row.response_ms, true);
      var ok = row.game === gameKey && validStart[start] && level !== null && level >= 1 &&
        level <= 99 && position !== null && position >= 1 &&
        (row.shown_ms === '' || wholeNumber(row.shown_ms, false) !== null) && expect &&
        row.target === expect.target && row.pressed === expect.pressed &&
        (row.response_ms === '' || (row.pressed === '1' && response !== null)) &&
        (id === '' || sessionId(id, start));
      if (!ok) {
        skipped += 1;
        return;
      }
      var key = id || start;
      var group = byKey[key];
      if (!group) {
        group = byKey[key] = { key: key, id: id, started: start, rows: [] };
        groups.push(group);
      }
      group.rows.push({ level: level, picture: row.picture, outcome: row.outcome, response: response });
    });
    return { groups: groups, skipped: skipped + wrongLength };
  }

  // The tally of some rows: the counts, the highest level and the response
  // times of the hits that are reactions.
  function tally(rows, id, started) {
    var d = { id: id, started: started, hits: 0, misses: 0, falsePresses: 0, passes: 0, highestLevel: 0,
      times: [] };
    rows.forEach(function (p) {
      if (p.outcome === 'hit') {
        d.hits += 1;
        if (p.response !== null && p.response >= 0) d.times.push(p.response);
      } else if (p.outcome === 'miss') {
        d.misses += 1;
      } else if (p.outcome === 'false_press') {
        d.falsePresses += 1;
      } else {
        d.passes += 1;
      }
      if (p.level > d.highestLevel) d.highestLevel = p.level;
    });
    return d;
  }

  // The digests of the sessions in a per-picture file's text.
  function digest(picturesText, gameKey) {
    var p = readPictures(picturesText, gameKey);
    var out = p.groups.map(function (g) { return tally(g.rows, g.id, g.started); });
    out.skipped = p.skipped;
    return out;
  }

  function count(n) {
    return typeof n === 'number' && n >= 0 && n === Math.floor(n) && n < 1e12;
  }

  // A digest handed in, checked as untrusted as the files are; null when it
  // cannot be read.
  function cleanDigest(d) {
    if (!d || typeof d !== 'object' || typeof d.started !== 'string' || !localTime(d.started)) return null;
    var id = d.id === undefined || d.id === null ? '' : d.id;
    if (typeof id !== 'string' || (id !== '' && !sessionId(id, d.started))) return null;
    if (!count(d.hits) || !count(d.misses) || !count(d.falsePresses) || !count(d.passes) ||
        !count(d.highestLevel) || !Array.isArray(d.times) || d.times.length > d.hits) return null;
    for (var i = 0; i < d.times.length; i++) if (!count(d.times[i])) return null;
    return { id: id, started: d.started, hits: d.hits, misses: d.misses, falsePresses: d.falsePresses,
      passes: d.passes, highestLevel: d.highestLevel, times: d.times };
  }

  // The value at fraction q of sorted numbers, interpolated between neighbours.
  function quantile(sorted, q) {
    if (sorted.length === 0) return null;
    var at = (sorted.length - 1) * q;
    var lo = Math.floor(at);
    var hi = Math.ceil(at);
    return sorted[lo] + (sorted[hi] - sorted[lo]) * (at - lo);
  }

  // What the report shows of a tally.
  function summary(d) {
    var s = { hits: d.hits, misses: d.misses, falsePresses: d.falsePresses, passes: d.passes,
      highestLevel: d.highestLevel, times: d.times.slice().sort(function (a, b) { return a - b; }) };
    s.targets = s.hits + s.misses;
    s.share = s.targets > 0 ? s.hits / s.targets : null;
    s.median = quantile(s.times, 0.5);
    s.q1 = quantile(s.times, 0.25);
    s.q3 = quantile(s.times, 0.75);
    return s;
  }

  // One summary per level played, lowest first, with the level's target picture.
  function byLevel(rows) {
    var levels = Object.create(null);
    rows.forEach(function (p) { (levels[p.level] = levels[p.level] || []).push(p); });
    return Object.keys(levels).map(Number).sort(function (a, b) { return a - b; }).map(function (level) {
      var s = summary(tally(levels[level], '', ''));
      s.level = level;
      s.target = '';
      for (var i = 0; i < levels[level].length && !s.target; i++) {
        var p = levels[level][i];
        if (p.outcome === 'hit' || p.outcome === 'miss') s.target = p.picture;
      }
      return s;
    });
  }

  // Both logs read and joined: the sessions oldest first, each with the
  // summary of its pictures (or null) and, where its rows are at hand, its
  // levels; and what was skipped.
  function readLogs(sessionsText, picturesText, gameKey, digests) {
    var s = readSessions(sessionsText, gameKey);
    var p = readPictures(picturesText, gameKey);
    // The sessions of pictures, digests first in their order, each read from
    // its rows where they are at hand.
    var sources = [];
    var at = Object.create(null);
    var skippedBefore = 0;
    if (Array.isArray(digests)) {
      if (count(digests.skipped)) skippedBefore = digests.skipped;
      digests.forEach(function (raw) {
        var d = cleanDigest(raw);
        if (!d) return;
        var key = d.id || d.started;
        if (key in at) return;
        at[key] = sources.length;
        sources.push({ started: d.started, digest: d, rows: null });
      });
    }
    p.groups.forEach(function (g) {
      if (g.key in at) {
        sources[at[g.key]].rows = g.rows;
      } else {
        at[g.key] = sources.length;
        sources.push({ started: g.started, digest: null, rows: g.rows });
      }
    });
    var bySecond = Object.create(null);
    sources.forEach(function (src) { (bySecond[src.started] = bySecond[src.started] || []).push(src); });
    // The k-th session row of a second takes that second's k-th session of pictures.
    var taken = Object.create(null);
    s.sessions.forEach(function (session) {
      var second = session.started.text;
      var k = taken[second] || 0;
      taken[second] = k + 1;
      var src = bySecond[second] && bySecond[second][k];
      if (!src) return;
      src.joined = true;
      session.pictures = summary(src.rows ? tally(src.rows, '', '') : src.digest);
      session.levels = src.rows ? byLevel(src.rows) : null;
    });
    var unjoined = 0;
    sources.forEach(function (src) {
      if (src.joined) return;
      unjoined += src.rows ? src.rows.length
        : src.digest.hits + src.digest.misses + src.digest.falsePresses + src.digest.passes;
    });
    var sessions = s.sessions.slice().sort(function (a, b) {
      return a.started.text < b.started.text ? -1 : a.started.text > b.started.text ? 1 : 0;
    });
    return {
      sessions: sessions,
      skippedSessions: s.skipped,
      skippedPictures: p.skipped + skippedBefore,
      unjoinedPictures: unjoined
    };
  }

  // ---- words and numbers ----------------------------------------------------------

  function dateText(t) {
    return t.year + '년 ' + t.month + '월 ' + t.day + '일 (' + WEEKDAYS[t.weekday] + ')';
  }

  function clockText(t) {
    var h = t.hour % 12 === 0 ? 12 : t.hour % 12;
    return (t.hour < 12 ? '오전 ' : '오후 ') + h + ':' + (t.minute < 10 ? '0' : '') + t.minute;
  }

  function shortDate(t) {
    return t.month + '/' + t.day;
  }

  function seconds(ms) {
    return (ms / 1000).toFixed(2) + '초';
  }

  function percent(share) {
    return Math.round(share * 100) + '%';
  }

  function durationText(total) {
    if (total < 60) return Math.max(0, total) + '초';
    var m = Math.floor(total / 60);
    return m + '분' + (total % 60 ? ' ' + (total % 60) + '초' : '');
  }

  function statusText(status) {
    if (status === 'completed') return '끝까지 마침';
    if (status === 'stopped') return '중간에 멈춤';
    return status;
  }

  // ---- the document ------------------------------------------------------------------

  function el(tag, className, text) {
    var e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined && text !== null) e.textContent = String(text);
    return e;
  }

  function svg(tag, attrs, text) {
    var e = document.createElementNS(SVG_NS, tag);
    Object.keys(attrs || {}).forEach(function (k) { e.setAttribute(k, String(attrs[k])); });
    if (text !== undefined) e.textContent = String(text);
    return e;
  }

  function tile(label, value, detail) {
    var t = el('div', 'report-tile');
    t.appendChild(el('div', 'report-tile-label', label));
    t.appendChild(el('div', 'report-tile-value', value));
    if (detail) t.appendChild(el('div', 'report-tile-detail', detail));
    return t;
  }

  function latestSection(session) {
    var sec = el('section', 'report-latest');
    sec.setAttribute('aria-labelledby', 'report-latest-title');
    var h = el('h2', null, '가장 최근 기록');
    h.id = 'report-latest-title';
    sec.appendChild(h);
    sec.appendChild(el('p', 'report-when',
      dateText(session.started) + ' ' + clockText(session.started) + ' · ' + statusText(session.status) +
      ' · ' + durationText(session.duration)));
    var tiles = el('div', 'report-tiles');
    var p = session.pictures;
    if (p) {
      tiles.appendChild(tile('가장 높은 단계', p.highestLevel + '단계'));
      tiles.appendChild(tile('맞게 누른 것', p.hits + ' / ' + p.targets,
        p.share === null ? null : '찾는 그림의 ' + percent(p.share)));
      tiles.appendChild(tile('놓친 것', String(p.misses)));
      tiles.appendChild(tile('잘못 누른 것', String(p.falsePresses)));
      tiles.appendChild(tile('보통 반응 시간', p.median === null ? '없음' : seconds(p.median),
        p.median === null ? null : (p.q1 / 1000).toFixed(2) + '~' + seconds(p.q3)));
    } else {
      tiles.appendChild(tile('맞게 누른 것', String(session.correct)));
      tiles.appendChild(tile('잘못 누른 것', String(session.wrong)));
      tiles.appendChild(tile('마지막 단계에서 맞게 누른 것', String(session.score)));
    }
    sec.appendChild(tiles);
    if (!p) sec.appendChild(el('p', 'report-small', '이 기록에는 그림별 기록이 없어 합계만 보여 드립니다.'));
    else if (session.levels) sec.appendChild(levelTable(session.levels));
    return sec;
  }

  function headRow(titles) {
    var head = el('thead');
    var tr = el('tr');
    titles.forEach(function (t) {
      var th = el('th', null, t);
      th.setAttribute('scope', 'col');
      tr.appendChild(th);
    });
    head.appendChild(tr);
    return head;
  }

  // The latest session level by level.
  function levelTable(levels) {
    var wrap = el('div', 'report-table-wrap');
    var table = el('table', 'report-table report-levels');
    table.appendChild(el('caption', null, '단계별 결과'));
    table.appendChild(headRow(['단계', '찾는 그림', '맞게 누른 것', '놓친 것', '잘못 누른 것', '보통 반응 시간']));
    var body = el('tbody');
    levels.forEach(function (l) {
      var tr = el('tr');
      var th = el('th', null, l.level + '단계');
      th.setAttribute('scope', 'row');
      tr.appendChild(th);
      tr.appendChild(el('td', 'report-text', l.target || '-'));
      [l.hits + ' / ' + l.targets, String(l.misses), String(l.falsePresses),
        l.median === null ? '-' : seconds(l.median)].forEach(function (t) {
        tr.appendChild(el('td', null, t));
      });
      body.appendChild(tr);
    });
    table.appendChild(body);
    wrap.appendChild(table);
    return wrap;
  }

  // Marker shapes: each chart has its own, so the charts differ by more than colour.
  function marker(shape, x, y, colour) {
    var r = 9;
    if (shape === 'circle') return svg('circle', { cx: x, cy: y, r: r, fill: colour });
    if (shape === 'square') return svg('rect', { x: x - r, y: y - r, width: 2 * r, height: 2 * r, fill: colour });
    if (shape === 'triangle') {
      return svg('polygon', { points: [x, y - r - 2, x + r + 1, y + r, x - r - 1, y + r].join(' '), fill: colour });
    }
    return svg('polygon', { points: [x, y - r - 2, x + r + 2, y, x, y + r + 2, x - r - 2, y].join(' '), fill: colour });
  }

  // An arrowhead pointing up with its tip at (x, y): a value above the scale.
  function arrowUp(x, y, colour) {
    return svg('path', { d: 'M' + x + ' ' + y + ' l12 16 h-24 z', fill: colour, class: 'report-beyond' });
  }

  // One line chart over the sessions. `points`: {session, value, low, high, label}
  // with value null where the session has no such measure. With `robust`, the
  // scale's top leaves out values far above the rest (beyond the upper
  // quartile of the values shown by three times their interquartile range,
  // and beyond twice that quartile): they are drawn at the top edge, marked
  // with an arrow, their numbers written in full.
  function chart(def) {
    var W = 1000, H = 380, left = 30, right = 30, top = 56, bottom = 86;
    var fig = el('figure', 'report-chart');
    var title = el('h3', 'report-chart-title', def.title);
    fig.appendChild(title);
    var points = def.points;
    var values = [];
    points.forEach(function (p) {
      if (p.value !== null) values.push(p.value, p.low === undefined ? p.value : p.low,
        p.high === undefined ? p.value : p.high);
    });
    var lo = def.min;
    var hi = def.max;
    if (hi === undefined) {
      var scaled = values;
      if (def.robust && values.length > 0) {
        var sorted = values.slice().sort(function (a, b) { return a - b; });
        var q1 = quantile(sorted, 0.25);
        var q3 = quantile(sorted, 0.75);
        var limit = Math.max(q3 + 3 * (q3 - q1), 2 * q3);
        scaled = values.filter(function (v) { return v <= limit; });
      }
      hi = Math.max.apply(null, scaled.concat([def.atLeast || 1])) * 1.1;
    }
    var beyond = false;
    var plotW = W - left - right;
    var plotH = H - top - bottom;
    var step = plotW / Math.max(points.length, 1);
    function xOf(i) { return left + step * (i + 0.5); }
    function yOf(v) { return top + plotH - (hi > lo ? (Math.min(v, hi) - lo) / (hi - lo) : 0) * plotH; }

    var root = svg('svg', { viewBox: '0 0 ' + W + ' ' + H, role: 'img', 'aria-labelledby': def.id + '-desc',
      class: 'report-svg', preserveAspectRatio: 'xMidYMid meet' });
    var desc = [];
    root.appendChild(svg('line', { x1: left, x2: W - right, y1: top + plotH, y2: top + plotH,
      stroke: '#5b6670', 'stroke-width': 2 }));
    // Two faint guides: the bottom and the top of the scale.
    root.appendChild(svg('line', { x1: left, x2: W - right, y1: top, y2: top, stroke: '#d5dde3',
      'stroke-width': 2, 'stroke-dasharray': '6 8' }));
    var path = [];
    points.forEach(function (p, i) {
      var x = xOf(i);
      var tick = svg('text', { x: x, y: top + plotH + 34, 'text-anchor': 'middle', class: 'report-axis' });
      tick.appendChild(svg('tspan', { x: x, dy: 0 }, shortDate(p.session.started)));
      tick.appendChild(svg('tspan', { x: x, dy: 30, class: 'report-axis-time' },
        (p.session.started.hour < 10 ? '0' : '') + p.session.started.hour + ':' +
        (p.session.started.minute < 10 ? '0' : '') + p.session.started.minute));
      root.appendChild(tick);
      if (p.value === null) {
        root.appendChild(svg('text', { x: x, y: top + plotH - 14, 'text-anchor': 'middle', class: 'report-none' }, '-'));
        desc.push(shortDate(p.session.started) + ' 없음');
        path.push(null);
        return;
      }
      path.push([x, yOf(p.value)]);
    });
    // The line joins neighbouring sessions that have the measure.
    var d = '';
    var prev = null;
    path.forEach(function (pt) {
      if (pt) d += (prev ? ' L' : ' M') + pt[0].toFixed(1) + ' ' + pt[1].toFixed(1);
      prev = pt;
    });
    if (d) root.appendChild(svg('path', { d: d.trim(), fill: 'none', stroke: def.colour, 'stroke-width': 4,
      'stroke-linejoin': 'round' }));
    points.forEach(function (p, i) {
      if (p.value === null) return;
      var x = xOf(i);
      var y = yOf(p.value);
      var over = p.value > hi;
      var barOver = p.high !== undefined && p.high > hi;
      if (p.low !== undefined && p.high !== undefined && p.high > p.low) {
        root.appendChild(svg('line', { x1: x, x2: x, y1: yOf(p.low), y2: yOf(p.high), stroke: def.colour,
          'stroke-width': 3, opacity: 0.55 }));
        [p.low, p.high].forEach(function (v) {
          if (v > hi) return;
          root.appendChild(svg('line', { x1: x - 10, x2: x + 10, y1: yOf(v), y2: yOf(v), stroke: def.colour,
            'stroke-width': 3, opacity: 0.55 }));
        });
        if (barOver && !over) root.appendChild(arrowUp(x, top - 16, def.colour));
      }
      root.appendChild(marker(def.shape, x, y, def.colour));
      if (over) root.appendChild(arrowUp(x, y - 30, def.colour));
      beyond = beyond || over || barOver;
      var label = over ? '↑ ' + p.label : p.label;
      var labelY = over ? y + 40 : barOver ? top - 22 : (p.high !== undefined ? yOf(p.high) : y) - 16;
      if (labelY < 26) labelY = y + 36;
      root.appendChild(svg('text', { x: x, y: labelY, 'text-anchor': 'middle', class: 'report-value' }, label));
      desc.push(shortDate(p.session.started) + ' ' + label);
    });
    var descText = el('p', 'report-visually-hidden', def.title + ': ' + desc.join(', '));
    descText.id = def.id + '-desc';
    fig.appendChild(root);
    fig.appendChild(descText);
    var caption = [def.caption, beyond ? '↑ 표시는 너무 커서 그래프 맨 위에 걸쳐 그린 값입니다. 숫자는 실제 값입니다.' : '']
      .filter(Boolean).join(' ');
    if (caption) fig.appendChild(el('figcaption', 'report-caption', caption));
    return fig;
  }

  function chartsSection(sessions, levels) {
    var shown = sessions.slice(-CHART_SESSIONS);
    var sec = el('section', 'report-charts');
    sec.setAttribute('aria-labelledby', 'report-charts-title');
    var h = el('h2', null, '지금까지의 변화');
    h.id = 'report-charts-title';
    sec.appendChild(h);
    sec.appendChild(el('p', 'report-small', sessions.length > shown.length
      ? '최근 ' + shown.length + '번의 기록입니다. 모든 기록은 아래 표에 있습니다.'
      : '기록한 날짜와 시각이 아래에 적혀 있습니다.'));
    function pt(session, value, label, extra) {
      var p = { session: session, value: value, label: label };
      if (extra) { p.low = extra.low; p.high = extra.high; }
      return p;
    }
    sec.appendChild(chart({
      id: 'report-chart-share', title: '찾는 그림을 맞게 누른 비율', shape: 'circle', colour: '#1d5f8a',
      min: 0, max: 1,
      points: shown.map(function (s) {
        var p = s.pictures;
        return p && p.share !== null ? pt(s, p.share, percent(p.share)) : pt(s, null);
      })
    }));
    sec.appendChild(chart({
      id: 'report-chart-false', title: '잘못 누른 횟수', shape: 'square', colour: '#a23c1d', min: 0, atLeast: 4,
      points: shown.map(function (s) {
        var n = s.pictures ? s.pictures.falsePresses : s.wrong;
        return pt(s, n, n + '번');
      })
    }));
    sec.appendChild(chart({
      id: 'report-chart-time', title: '보통 반응 시간 (초)', shape: 'diamond', colour: '#5b3f8c', min: 0, atLeast: 1000,
      robust: true,
      caption: '점은 가운데 값이고, 세로 막대는 반응 시간의 가운데 절반이 들어가는 범위입니다.',
      points: shown.map(function (s) {
        var p = s.pictures;
        return p && p.median !== null
          ? pt(s, p.median, (p.median / 1000).toFixed(2), { low: p.q1, high: p.q3 })
          : pt(s, null);
      })
    }));
    sec.appendChild(chart({
      id: 'report-chart-level', title: '가장 높은 단계', shape: 'triangle', colour: '#2c6e3f', min: 0, max: levels,
      points: shown.map(function (s) {
        var p = s.pictures;
        return p ? pt(s, p.highestLevel, p.highestLevel + '단계') : pt(s, null);
      })
    }));
    return sec;
  }

  function thousands(n) {
    return String(n).replace(/\B(?=(\d{3})+(?!\d))/g, ',');
  }

  // Every session of the report, newest first: one table for each year, the
  // latest year's open and the others' made when they are opened (years of
  // play make thousands of rows, too many to lay out at once).
  function tableSection(sessions) {
    var sec = el('section', 'report-all');
    sec.setAttribute('aria-labelledby', 'report-all-title');
    var h = el('h2', null, '모든 기록 (최근 것부터)');
    h.id = 'report-all-title';
    sec.appendChild(h);
    var years = [];
    for (var i = sessions.length - 1; i >= 0; i--) {
      var year = sessions[i].started.year;
      if (years.length === 0 || years[years.length - 1].year !== year) years.push({ year: year, sessions: [] });
      years[years.length - 1].sessions.push(sessions[i]);
    }
    if (years.length === 1) {
      sec.appendChild(sessionTable(years[0].sessions));
    } else {
      sec.appendChild(el('p', 'report-small', '지난해까지의 기록은 연도를 누르면 펼쳐집니다.'));
      years.forEach(function (y, k) {
        var details = el('details', 'report-year');
        details.appendChild(el('summary', null, y.year + '년 (' + thousands(y.sessions.length) + '번)'));
        var made = false;
        var make = function () {
          if (made || !details.open) return;
          made = true;
          details.appendChild(sessionTable(y.sessions));
        };
        details.addEventListener('toggle', make);
        if (k === 0) {
          details.open = true;
          make();
        }
        sec.appendChild(details);
      });
    }
    if (sessions.some(function (s) { return !s.pictures; })) {
      sec.appendChild(el('p', 'report-small',
        '"-"는 그림별 기록이 없어 알 수 없는 값입니다. 이런 기록에는 맞게 누른 것과 잘못 누른 것의 합계만 있습니다.'));
    }
    return sec;
  }

  // Sessions, in the order given, as a table.
  function sessionTable(sessions) {
    var wrap = el('div', 'report-table-wrap');
    var table = el('table', 'report-table report-sessions');
    table.appendChild(headRow(['날짜', '가장 높은 단계', '맞게 누른 것', '놓친 것', '잘못 누른 것', '보통 반응 시간',
      '끝난 방식']));
    var body = el('tbody');
    sessions.forEach(function (s) {
      var tr = el('tr');
      var th = el('th');
      th.setAttribute('scope', 'row');
      th.appendChild(el('span', 'report-cell-date', dateText(s.started)));
      th.appendChild(el('span', 'report-cell-time', clockText(s.started)));
      tr.appendChild(th);
      var p = s.pictures;
      var cells = p
        ? [p.highestLevel + '단계', p.hits + ' / ' + p.targets, String(p.misses), String(p.falsePresses),
          p.median === null ? '-' : seconds(p.median)]
        : ['-', String(s.correct), '-', String(s.wrong), '-'];
      cells.forEach(function (t) { tr.appendChild(el('td', null, t)); });
      tr.appendChild(el('td', 'report-text', statusText(s.status)));
      body.appendChild(tr);
    });
    table.appendChild(body);
    wrap.appendChild(table);
    return wrap;
  }

  var MEANINGS = [
    ['맞게 누른 것', '찾는 그림이 나왔을 때 누른 횟수입니다. 찾는 그림이 모두 몇 번 나왔는지와 함께 적었습니다.'],
    ['놓친 것', '찾는 그림이 지나갈 때까지 누르지 않은 횟수입니다.'],
    ['잘못 누른 것', '다른 그림이 나왔을 때 누른 횟수입니다. 누르고 싶은 마음을 참는 힘과 관련이 있습니다.'],
    ['보통 반응 시간', '찾는 그림이 나타나고 누르기까지 걸린 시간의 가운데 값입니다. 빠르고 느린 몇 번에 크게 흔들리지 않습니다.'],
    ['반응 시간의 범위', '반응 시간을 짧은 것부터 늘어놓았을 때 가운데 절반이 들어가는 범위로, 보통 반응 시간 아래와 그래프의 세로 막대로 보여 드립니다. 좁을수록 고르게 누른 것입니다.'],
    ['가장 높은 단계', '그 게임에서 해 본 가장 높은 단계입니다. 단계가 오를수록 그림이 많아지고 빨라집니다.']
  ];

  function meaningsSection() {
    var sec = el('section', 'report-meanings');
    sec.setAttribute('aria-labelledby', 'report-meanings-title');
    var h = el('h2', null, '각 항목의 뜻');
    h.id = 'report-meanings-title';
    sec.appendChild(h);
    var dl = el('dl');
    MEANINGS.forEach(function (m) {
      dl.appendChild(el('dt', null, m[0]));
      dl.appendChild(el('dd', null, m[1]));
    });
    sec.appendChild(dl);
    sec.appendChild(el('p', 'report-notice',
      '이 기록은 진단이 아닙니다. 그날의 컨디션, 잠, 기기에 따라 달라질 수 있습니다. ' +
      '기억력이나 주의력이 걱정되시면 의사나 전문가와 상담해 주세요.'));
    return sec;
  }

  function skippedNote(data) {
    var parts = [];
    if (data.skippedSessions > 0) parts.push('게임 기록 ' + data.skippedSessions + '줄');
    if (data.skippedPictures > 0) parts.push('그림별 기록 ' + data.skippedPictures + '줄');
    if (data.unjoinedPictures > 0) parts.push('짝이 되는 게임 기록이 없는 그림별 기록 ' + data.unjoinedPictures + '줄');
    if (parts.length === 0) return null;
    var note = el('p', 'report-skipped', '읽을 수 없거나 이 게임의 것이 아닌 줄은 빼고 보여 드립니다: ' +
      parts.join(', ') + '.');
    note.setAttribute('role', 'note');
    return note;
  }

  // Fills `container` with the report. Returns what it read.
  function render(container, sessionsText, picturesText, gameKey, digests, game) {
    var data;
    try {
      data = readLogs(sessionsText, picturesText, gameKey, digests);
    } catch (e) {
      data = { sessions: [], skippedSessions: 0, skippedPictures: 0, unjoinedPictures: 0 };
    }
    container.replaceChildren();
    container.classList.add('report');
    var header = el('header', 'report-header');
    header.appendChild(el('h1', null, '기록 보기'));
    header.appendChild(el('p', 'report-subtitle', game.title + ' 연습 기록'));
    container.appendChild(header);
    if (data.sessions.length === 0) {
      var empty = el('section', 'report-empty');
      empty.appendChild(el('p', 'report-empty-title', '아직 기록이 없습니다.'));
      empty.appendChild(el('p', null, '게임을 한 번 하시면 여기에 기록이 나타납니다.'));
      container.appendChild(empty);
    } else {
      container.appendChild(latestSection(data.sessions[data.sessions.length - 1]));
      container.appendChild(chartsSection(data.sessions, game.levels));
      container.appendChild(tableSection(data.sessions));
    }
    var note = skippedNote(data);
    if (note) container.appendChild(note);
    container.appendChild(meaningsSection());
    return data;
  }

  root.OrchardReport = {
    SESSION_COLUMNS: SESSION_COLUMNS,
    PICTURE_COLUMNS: PICTURE_COLUMNS,
    parseCsv: parseCsv,
    digest: digest,
    readLogs: readLogs,
    render: render
  };
})(typeof window !== 'undefined' ? window : globalThis);
