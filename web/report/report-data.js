/*
 * 기록 보기, its reading: the session log and the per-picture record read
 * into the report's data, and the digests that stand for sessions whose rows
 * are not handed over. report.js draws the report from it. Both scripts serve
 * both places: inlined in the desktop's self-contained page
 * (session_logs/기록 보기.html) and loaded by the browser build's host page,
 * this one first, after the series' CSV reader lumen/web/csv.js (lumenCsv),
 * which they read the logs with, as the browser's log store does.
 *
 * Both files are read as untrusted text. A row that cannot be read (wrong
 * number of fields, a bad number or date, another game's row) is skipped and
 * counted; nothing here throws on bad input.
 *
 * Years of play make the per-picture file large, so the report also takes
 * digests: one per session, the counts and the response times its figures
 * are made from, standing for rows that are not handed over. Only the latest
 * session's level table needs its rows.
 *
 *   OrchardReport.digest(picturesText, gameKey)     -> the digests of the sessions in the text,
 *       in order of first appearance: { id, started, hits, misses, falsePresses, passes,
 *       highestLevel, times }; the array's `skipped` counts the rows that cannot be read
 *   OrchardReport.readLogs(sessionsText, picturesText, gameKey, digests, origins) -> the report's data:
 *       the sessions in order of started_at, each once; a session that `origins` names carries
 *       its device's text as `origin`
 *   OrchardReport.highlights(sessions, today)       -> the facts said in words above the latest session
 *   OrchardReport.quantile(sorted, q)               -> the q-quantile of sorted numbers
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

  // ---- reading -------------------------------------------------------------------

  // The logs are read with the series' CSV reader (lumen/web/csv.js), loaded
  // first wherever this script is.
  var eachRecord = root.lumenCsv.eachRecord;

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
    t.weekday = (civilDay(t.year, t.month, t.day) % 7 + 11) % 7;  // 1 January 1970 was a Thursday
    t.text = text;
    return t;
  }

  // Days from 1 January 1970 to a date of the proleptic Gregorian calendar
  // (counted without a Date: the report reads tens of thousands of dates).
  function civilDay(year, month, day) {
    var y = month <= 2 ? year - 1 : year;
    var era = Math.floor(y / 400);
    var yoe = y - era * 400;
    var doy = Math.floor((153 * (month + (month > 2 ? -3 : 9)) + 2) / 5) + day - 1;
    var doe = yoe * 365 + Math.floor(yoe / 4) - Math.floor(yoe / 100) + doy;
    return era * 146097 + doe - 719468;
  }

  // A session_id: the session's start to the microsecond, which begins with
  // `started`, the second its rows name.
  function sessionId(id, started) {
    return id.length === 26 && id.slice(0, 19) === started && /^\.\d{6}$/.test(id.slice(19));
  }

  // Hands each row of one log to `take` as an object keyed by column (and
  // its record, the fields as read), and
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
      take(row, rec);
    });
    return skipped;
  }

  // A device text from `origins` (a Map or a plain object keyed by a session
  // row's fields joined by ","), or undefined where it names none.
  function originOf(origins, key) {
    if (!origins || typeof origins !== 'object') return undefined;
    var v;
    if (typeof origins.has === 'function' && typeof origins.get === 'function') {  // a Map
      if (!origins.has(key)) return undefined;
      v = origins.get(key);
    } else {
      if (!Object.prototype.hasOwnProperty.call(origins, key)) return undefined;
      v = origins[key];
    }
    return typeof v === 'string' ? v : '';
  }

  // The session rows in the order of the file. A row equal to one before it
  // (the same session brought in twice) is read once and not counted as
  // skipped. A session named in `origins` came from another device: its
  // `origin` is that device's text ("" when unknown); the device's own have none.
  function readSessions(text, gameKey, origins) {
    var sessions = [];
    var skipped = 0;
    var repeated = 0;
    var seen = Object.create(null);
    var wrongLength = eachRow(text, [SESSION_COLUMNS], function (row, rec) {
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
      var key = rec.join(',');
      if (seen[key]) {
        repeated += 1;
        return;
      }
      seen[key] = true;
      var session = {
        status: row.status,
        started: started,
        ended: ended,
        duration: duration,
        correct: correct,
        wrong: wrong,
        score: score,
        pictures: null
      };
      var origin = originOf(origins, key);
      if (origin !== undefined) session.origin = origin;
      sessions.push(session);
    });
    return { sessions: sessions, skipped: skipped + wrongLength, repeated: repeated };
  }

  // The rows of the per-picture file grouped by session, in order of first
  // appearance: { key, id, started, rows, seen }, and the count of rows
  // skipped.
  function readPictures(text, gameKey) {
    var groups = [];
    var byKey = Object.create(null);
    var skipped = 0;
    // Every row of a session names the same start: each text is checked once.
    var validStart = Object.create(null);
    var wrongLength = eachRow(text, [PICTURE_COLUMNS, OLD_PICTURE_COLUMNS], function (row, rec) {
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
        group = byKey[key] = { key: key, id: id, started: start, rows: [], seen: new Set() };
        groups.push(group);
      }
      // A row brought in twice counts once: one picture of a session is its
      // level and position; a row without session_id is the whole row.
      var identity = id ? level * 1e9 + position : rec.join('\u0000');
      if (group.seen.has(identity)) return;
      group.seen.add(identity);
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
  function readLogs(sessionsText, picturesText, gameKey, digests, origins) {
    var s = readSessions(sessionsText, gameKey, origins);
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

  // ---- what the records say in words -------------------------------------------

  // Earlier sessions a comparison needs before it says anything.
  var ENOUGH_BEFORE = 3;
  // The sessions the usual response time is taken over, the latest of them.
  var USUAL_SESSIONS = 20;
  // A median within this share of the usual one is about the same.
  var ABOUT_THE_SAME = 0.05;
  var WEEK_DAYS = 7;


  // The facts of the player's own records that the report says in words above
  // the latest session, at most two, in this order of preference:
  //   { kind: 'first' }                        the only session so far
  //   { kind: 'best', level, again }           the latest session's highest level is the
  //                                            highest of all (again: reached before too)
  //   { kind: 'days', days, span }             days with a session in the `span` days to today
  //   { kind: 'time', median, usual, shorter } the latest session's typical response time
  //                                            beside the usual one of the same device,
  //                                            when it is not longer
  //   { kind: 'count', sessions, since }       every session, since the first one's start
  // A figure lower than before is never a fact here: it is left unsaid, and
  // what else is true is said instead. Comparisons wait for enough sessions
  // before them. `sessions`: readLogs's, oldest first; `today`: "YYYY-MM-DD",
  // the reader's date (a clock behind the latest session counts from that).
  function highlights(sessions, today) {
    if (!Array.isArray(sessions) || sessions.length === 0) return [];
    var n = sessions.length;
    if (n === 1) return [{ kind: 'first' }];
    var latest = sessions[n - 1];
    var earlier = sessions.slice(0, -1);
    var facts = [];

    var level = latest.pictures ? latest.pictures.highestLevel : 0;
    var played = 0;
    var before = 0;
    earlier.forEach(function (s) {
      if (!s.pictures || s.pictures.highestLevel <= 0) return;
      played += 1;
      if (s.pictures.highestLevel > before) before = s.pictures.highestLevel;
    });
    if (level > 0 && played >= ENOUGH_BEFORE && level >= before) {
      facts.push({ kind: 'best', level: level, again: level === before });
    }

    var t = latest.started;
    var last = civilDay(t.year, t.month, t.day);
    var m = typeof today === 'string' && /^(\d{4})-(\d\d)-(\d\d)$/.exec(today);
    var end = m ? Math.max(last, civilDay(+m[1], +m[2], +m[3])) : last;
    if (last > end - WEEK_DAYS) {
      var days = Object.create(null);
      var count = 0;
      for (var i = n - 1; i >= 0; i--) {
        var st = sessions[i].started;
        var d = civilDay(st.year, st.month, st.day);
        if (d <= end - WEEK_DAYS) break;  // oldest first: the rest are earlier still
        if (d <= end && !days[d]) {
          days[d] = true;
          count += 1;
        }
      }
      if (count >= 2) facts.push({ kind: 'days', days: count, span: WEEK_DAYS });
    }

    var median = latest.pictures ? latest.pictures.median : null;
    if (median !== null) {
      // Response times differ between devices: the usual one is that of the
      // sessions played where the latest was.
      var medians = earlier.filter(function (s) {
        return s.origin === latest.origin && s.pictures && s.pictures.median !== null;
      }).slice(-USUAL_SESSIONS).map(function (s) { return s.pictures.median; })
        .sort(function (a, b) { return a - b; });
      if (medians.length >= ENOUGH_BEFORE) {
        var usual = quantile(medians, 0.5);
        if (median <= usual * (1 + ABOUT_THE_SAME)) {
          facts.push({ kind: 'time', median: median, usual: usual,
            shorter: median < usual * (1 - ABOUT_THE_SAME) });
        }
      }
    }

    facts.push({ kind: 'count', sessions: n, since: sessions[0].started });
    return facts.slice(0, 2);
  }

  // The game's report, as the series' page finds it (lumenGameReport).
  root.OrchardReport = root.lumenGameReport = {
    SESSION_COLUMNS: SESSION_COLUMNS,
    PICTURE_COLUMNS: PICTURE_COLUMNS,
    digest: digest,
    readLogs: readLogs,
    highlights: highlights,
    quantile: quantile
  };
})(typeof window !== 'undefined' ? window : globalThis);
