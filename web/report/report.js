/*
 * 기록 보기, its drawing: the report over the data that report-data.js reads
 * (loaded first), in large type: the latest session, charts over the latest
 * sessions, a table of every session by year, and what each measure means.
 * Every text from a file reaches the document as a text node, never as
 * markup.
 *
 *   OrchardReport.render(container, sessionsText, picturesText, gameKey, digests, game)
 *       `game`: { title, levels, texts, origins, importHint, importFolder, person }: the game's
 *       title and level count (its facts); whose records these are, as the page names the
 *       person (their name in the title), where several people play; the report's texts in the language in use (the game's
 *       catalogue, its "report." keys, with the pictures' shown names under "pictures"; the
 *       game's facts give them, reportTexts, when `texts` is not given); optionally the
 *       sessions brought in from other devices (a
 *       session row's fields joined by "," to the device's text, "" when unknown), labelled
 *       where they show; and a sentence saying what the folder for another device's files is
 *       for, with that folder's path (the desktop's).
 */
(function (root) {
  'use strict';

  var report = root.OrchardReport;
  var readLogs = report.readLogs;
  var highlights = report.highlights;
  var quantile = report.quantile;

  // The charts show the latest sessions only, so the numbers beside their
  // points stay apart; the table below holds every session.
  var CHART_SESSIONS = 10;
  var SVG_NS = 'http://www.w3.org/2000/svg';

  // ---- words and numbers ----------------------------------------------------------

  // The texts render() was last handed (game.texts), else the game's facts'.
  var givenTexts = null;

  function catalogue() {
    if (givenTexts) return givenTexts;
    var facts = root.__lumenGameFacts;
    return facts && facts.reportTexts && typeof facts.reportTexts === 'object' ? facts.reportTexts : {};
  }

  // The text of `key` with its {name}s filled from `values`; a key without a
  // text shows as itself.
  function say(key, values) {
    var texts = catalogue();
    var text = Object.prototype.hasOwnProperty.call(texts, key) && typeof texts[key] === 'string' ? texts[key] : key;
    if (!values) return text;
    return text.replace(/\{(\w+)\}/g, function (mark, name) {
      return Object.prototype.hasOwnProperty.call(values, name) ? String(values[name]) : mark;
    });
  }

  // The name a picture is shown by, from its name in the logs.
  function pictureName(name) {
    var names = catalogue().pictures;
    return names && Object.prototype.hasOwnProperty.call(names, name) ? String(names[name]) : name;
  }

  function dateText(t) {
    return say('date', { year: t.year, month: t.month, day: t.day, weekday: say('weekday_' + t.weekday) });
  }

  function clockText(t) {
    var h = t.hour % 12 === 0 ? 12 : t.hour % 12;
    return say(t.hour < 12 ? 'clock_am' : 'clock_pm', { hour: h, minute: (t.minute < 10 ? '0' : '') + t.minute });
  }

  function shortDate(t) {
    return t.month + '/' + t.day;
  }

  // A chart's date under a point: its year on a line of its own above the
  // month and day where the chart's points lie in more than one year.
  function chartDateLines(t, withYear) {
    return withYear ? [say('chart_year', { year: t.year }), shortDate(t)] : [shortDate(t)];
  }

  function clockShort(t) {
    return (t.hour < 10 ? '0' : '') + t.hour + ':' + (t.minute < 10 ? '0' : '') + t.minute;
  }

  function seconds(ms) {
    return say('seconds', { n: (ms / 1000).toFixed(2) });
  }

  function percent(share) {
    return Math.round(share * 100) + '%';
  }

  function durationText(total) {
    if (total < 60) return say('seconds', { n: Math.max(0, total) });
    var m = Math.floor(total / 60);
    return say('minutes', { n: m }) + (total % 60 ? ' ' + say('seconds', { n: total % 60 }) : '');
  }

  // A device's text as the label shows it: short, on one line.
  var ORIGIN_LENGTH = 40;

  function originText(origin) {
    var device = String(origin).replace(/\s+/g, ' ').trim();
    if (device.length > ORIGIN_LENGTH) device = device.slice(0, ORIGIN_LENGTH - 1) + '…';
    return device ? say('origin_device', { device: device }) : say('origin');
  }

  // The facts of highlights() in words: short, plain, about the player's own
  // records only.
  function highlightText(fact) {
    switch (fact.kind) {
      case 'first':
        return say('highlight_first');
      case 'best':
        return say(fact.again ? 'highlight_best_again' : 'highlight_best', { level: fact.level });
      case 'days':
        return say('highlight_days', { span: fact.span, days: fact.days });
      case 'time':
        return say(fact.shorter ? 'highlight_time_shorter' : 'highlight_time_usual',
          { median: seconds(fact.median), usual: seconds(fact.usual) });
      case 'count':
        return say('highlight_count', {
          since: say('date_plain', { year: fact.since.year, month: fact.since.month, day: fact.since.day }),
          sessions: thousands(fact.sessions)
        });
      default:
        return '';
    }
  }

  function statusText(status) {
    if (status === 'completed') return say('status_completed');
    if (status === 'stopped') return say('status_stopped');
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

  // A small label for a session brought in from another device.
  function originLabel(session) {
    return session.origin === undefined ? null : el('span', 'report-origin', originText(session.origin));
  }

  function latestSection(session, said) {
    var sec = el('section', 'report-latest');
    sec.setAttribute('aria-labelledby', 'report-latest-title');
    var h = el('h2', null, say('latest_title'));
    h.id = 'report-latest-title';
    sec.appendChild(h);
    sec.appendChild(el('p', 'report-when',
      dateText(session.started) + ' ' + clockText(session.started) + ' · ' + statusText(session.status) +
      ' · ' + durationText(session.duration)));
    var label = originLabel(session);
    if (label) sec.appendChild(el('p', 'report-origin-line')).appendChild(label);
    if (said.length > 0) {
      var words = el('div', 'report-highlights');
      said.forEach(function (fact) { words.appendChild(el('p', null, highlightText(fact))); });
      sec.appendChild(words);
    }
    var tiles = el('div', 'report-tiles');
    var p = session.pictures;
    if (p) {
      tiles.appendChild(tile(say('highest_level'), say('level_n', { level: p.highestLevel })));
      tiles.appendChild(tile(say('hits'), p.hits + ' / ' + p.targets,
        p.share === null ? null : say('share_of_targets', { percent: percent(p.share) })));
      tiles.appendChild(tile(say('misses'), String(p.misses)));
      tiles.appendChild(tile(say('false_presses'), String(p.falsePresses)));
      tiles.appendChild(tile(say('median_time'), p.median === null ? say('none') : seconds(p.median),
        p.median === null ? null : (p.q1 / 1000).toFixed(2) + '~' + seconds(p.q3)));
    } else {
      tiles.appendChild(tile(say('hits'), String(session.correct)));
      tiles.appendChild(tile(say('false_presses'), String(session.wrong)));
      tiles.appendChild(tile(say('last_level_hits'), String(session.score)));
    }
    sec.appendChild(tiles);
    if (!p) sec.appendChild(el('p', 'report-small', say('totals_only')));
    else if (session.levels) sec.appendChild(levelTable(session.levels));
    return sec;
  }

  // A table's box, which scrolls sideways where the table is wider than the
  // screen: it takes the keyboard's focus, so the arrow keys scroll it too.
  function tableWrap(label) {
    var wrap = el('div', 'report-table-wrap');
    wrap.tabIndex = 0;
    wrap.setAttribute('role', 'region');
    wrap.setAttribute('aria-label', label);
    return wrap;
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
    var wrap = tableWrap(say('level_table'));
    var table = el('table', 'report-table report-levels');
    table.appendChild(el('caption', null, say('level_table')));
    table.appendChild(headRow([say('level'), say('target'), say('hits'), say('misses'), say('false_presses'),
      say('median_time')]));
    var body = el('tbody');
    levels.forEach(function (l) {
      var tr = el('tr');
      var th = el('th', null, say('level_n', { level: l.level }));
      th.setAttribute('scope', 'row');
      tr.appendChild(th);
      tr.appendChild(el('td', 'report-text', l.target ? pictureName(l.target) : '-'));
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
  // with an arrow, their numbers written in full. Its text alternative reads
  // the points in the order drawn, oldest first, each with its date (and
  // year, as the axis says it).
  function chart(def) {
    var points = def.points;
    var withYear = points.some(function (p) { return p.session.started.year !== points[0].session.started.year; });
    var LINE = 30;
    var W = 1000, H = 380 + (withYear ? LINE : 0), left = 30, right = 30, top = 56, bottom = 86 + (withYear ? LINE : 0);
    var fig = el('figure', 'report-chart');
    var title = el('h3', 'report-chart-title', def.title);
    fig.appendChild(title);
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
    var desc = points.map(function (p) { return chartDateLines(p.session.started, withYear).join(' '); });
    root.appendChild(svg('line', { x1: left, x2: W - right, y1: top + plotH, y2: top + plotH,
      stroke: '#5b6670', 'stroke-width': 2 }));
    // Two faint guides: the bottom and the top of the scale.
    root.appendChild(svg('line', { x1: left, x2: W - right, y1: top, y2: top, stroke: '#d5dde3',
      'stroke-width': 2, 'stroke-dasharray': '6 8' }));
    var path = [];
    points.forEach(function (p, i) {
      var x = xOf(i);
      var tick = svg('text', { x: x, y: top + plotH + 34, 'text-anchor': 'middle', class: 'report-axis' });
      chartDateLines(p.session.started, withYear).forEach(function (line, k) {
        tick.appendChild(svg('tspan', { x: x, dy: k === 0 ? 0 : LINE }, line));
      });
      tick.appendChild(svg('tspan', { x: x, dy: LINE, class: 'report-axis-time' }, clockShort(p.session.started)));
      root.appendChild(tick);
      if (p.value === null) {
        root.appendChild(svg('text', { x: x, y: top + plotH - 14, 'text-anchor': 'middle', class: 'report-none' }, '-'));
        desc[i] += ' ' + say('none');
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
      desc[i] += ' ' + label;
    });
    var descText = el('p', 'report-visually-hidden', def.title + ': ' + desc.join(', '));
    descText.id = def.id + '-desc';
    fig.appendChild(root);
    fig.appendChild(descText);
    var caption = [def.caption, beyond ? say('chart_beyond') : '']
      .filter(Boolean).join(' ');
    if (caption) fig.appendChild(el('figcaption', 'report-caption', caption));
    return fig;
  }

  function chartsSection(sessions, levels) {
    var shown = sessions.slice(-CHART_SESSIONS);
    var sec = el('section', 'report-charts');
    sec.setAttribute('aria-labelledby', 'report-charts-title');
    var h = el('h2', null, say('charts_title'));
    h.id = 'report-charts-title';
    sec.appendChild(h);
    sec.appendChild(el('p', 'report-small', sessions.length > shown.length
      ? say('charts_latest', { n: shown.length })
      : say('charts_dates')));
    function pt(session, value, label, extra) {
      var p = { session: session, value: value, label: label };
      if (extra) { p.low = extra.low; p.high = extra.high; }
      return p;
    }
    sec.appendChild(chart({
      id: 'report-chart-share', title: say('chart_share'), shape: 'circle', colour: '#1d5f8a',
      min: 0, max: 1,
      points: shown.map(function (s) {
        var p = s.pictures;
        return p && p.share !== null ? pt(s, p.share, percent(p.share)) : pt(s, null);
      })
    }));
    sec.appendChild(chart({
      id: 'report-chart-false', title: say('chart_false'), shape: 'square', colour: '#a23c1d', min: 0, atLeast: 4,
      points: shown.map(function (s) {
        var n = s.pictures ? s.pictures.falsePresses : s.wrong;
        return pt(s, n, say('times', { n: n }));
      })
    }));
    sec.appendChild(chart({
      id: 'report-chart-time', title: say('chart_time'), shape: 'diamond', colour: '#5b3f8c', min: 0, atLeast: 1000,
      robust: true,
      caption: say('chart_time_caption'),
      points: shown.map(function (s) {
        var p = s.pictures;
        return p && p.median !== null
          ? pt(s, p.median, (p.median / 1000).toFixed(2), { low: p.q1, high: p.q3 })
          : pt(s, null);
      })
    }));
    sec.appendChild(chart({
      id: 'report-chart-level', title: say('highest_level'), shape: 'triangle', colour: '#2c6e3f', min: 0, max: levels,
      points: shown.map(function (s) {
        var p = s.pictures;
        return p ? pt(s, p.highestLevel, say('level_n', { level: p.highestLevel })) : pt(s, null);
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
    var h = el('h2', null, say('all_title'));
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
      sec.appendChild(el('p', 'report-small', say('years_hint')));
      years.forEach(function (y, k) {
        var details = el('details', 'report-year');
        details.appendChild(el('summary', null, say('year', { year: y.year, n: thousands(y.sessions.length) })));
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
      sec.appendChild(el('p', 'report-small', say('unknown_values')));
    }
    return sec;
  }

  // A year's table lays out its first rows at once and the rest right after,
  // a step at a time, so the report shows without waiting for thousands of
  // rows (two devices' years hold two thousand and more); before printing the
  // rest comes at once.
  var FIRST_ROWS = 200;
  var MORE_ROWS = 400;

  function sessionRow(s) {
    var tr = el('tr');
    var th = el('th');
    th.setAttribute('scope', 'row');
    th.appendChild(el('span', 'report-cell-date', dateText(s.started)));
    th.appendChild(el('span', 'report-cell-time', clockText(s.started)));
    var label = originLabel(s);
    if (label) th.appendChild(label);
    tr.appendChild(th);
    var p = s.pictures;
    var cells = p
      ? [say('level_n', { level: p.highestLevel }), p.hits + ' / ' + p.targets, String(p.misses), String(p.falsePresses),
        p.median === null ? '-' : seconds(p.median)]
      : ['-', String(s.correct), '-', String(s.wrong), '-'];
    cells.forEach(function (t) { tr.appendChild(el('td', null, t)); });
    tr.appendChild(el('td', 'report-text', statusText(s.status)));
    return tr;
  }

  // Sessions, in the order given, as a table.
  function sessionTable(sessions) {
    var wrap = tableWrap(say('all_label'));
    var table = el('table', 'report-table report-sessions');
    table.appendChild(headRow([say('date_column'), say('highest_level'), say('hits'), say('misses'),
      say('false_presses'), say('median_time'), say('ended_column')]));
    var body = el('tbody');
    var made = 0;
    var add = function (upTo) {
      var rows = document.createDocumentFragment();
      for (; made < Math.min(upTo, sessions.length); made++) rows.appendChild(sessionRow(sessions[made]));
      body.appendChild(rows);
    };
    add(FIRST_ROWS);
    if (made < sessions.length) {
      var all = function () {
        window.removeEventListener('beforeprint', all);
        add(sessions.length);
      };
      var step = function () {
        if (made >= sessions.length) return;
        add(made + MORE_ROWS);
        if (made < sessions.length) setTimeout(step, 0);
        else window.removeEventListener('beforeprint', all);
      };
      window.addEventListener('beforeprint', all);
      // After the first frame is drawn.
      if (typeof requestAnimationFrame === 'function') requestAnimationFrame(function () { setTimeout(step, 0); });
      else setTimeout(step, 0);
    }
    table.appendChild(body);
    wrap.appendChild(table);
    return wrap;
  }

  // Each measure's name and what it means, by their texts' keys.
  var MEANINGS = [
    ['hits', 'meaning_hits'],
    ['misses', 'meaning_misses'],
    ['false_presses', 'meaning_false_presses'],
    ['median_time', 'meaning_median_time'],
    ['time_range', 'meaning_time_range'],
    ['highest_level', 'meaning_highest_level']
  ];

  function meaningsSection() {
    var sec = el('section', 'report-meanings');
    sec.setAttribute('aria-labelledby', 'report-meanings-title');
    var h = el('h2', null, say('meanings_title'));
    h.id = 'report-meanings-title';
    sec.appendChild(h);
    var dl = el('dl');
    MEANINGS.forEach(function (m) {
      dl.appendChild(el('dt', null, say(m[0])));
      dl.appendChild(el('dd', null, say(m[1])));
    });
    sec.appendChild(dl);
    sec.appendChild(el('p', 'report-notice', say('notice')));
    return sec;
  }

  function skippedNote(data) {
    var parts = [];
    if (data.skippedSessions > 0) parts.push(say('skipped_sessions', { n: data.skippedSessions }));
    if (data.skippedPictures > 0) parts.push(say('skipped_pictures', { n: data.skippedPictures }));
    if (data.unjoinedPictures > 0) parts.push(say('skipped_unjoined', { n: data.unjoinedPictures }));
    if (parts.length === 0) return null;
    var note = el('p', 'report-skipped', say('skipped', { parts: parts.join(', ') }));
    note.setAttribute('role', 'note');
    return note;
  }

  // The reader's date, "YYYY-MM-DD" (the logs' times are local, as this is).
  function todayText() {
    var d = new Date();
    var two = function (n) { return (n < 10 ? '0' : '') + n; };
    return d.getFullYear() + '-' + two(d.getMonth() + 1) + '-' + two(d.getDate());
  }

  // Where another device's records go to be brought in, when the game says:
  // the sentence, then the folder's path on a line of its own (a path may
  // break at any character; the sentence only between words).
  function importNote(hint, folder) {
    if (typeof hint !== 'string' || hint.trim() === '') return null;
    var note = el('p', 'report-import-hint', hint.trim());
    note.setAttribute('role', 'note');
    if (typeof folder === 'string' && folder.trim() !== '') {
      note.appendChild(el('span', 'report-path', folder.trim()));
    }
    return note;
  }

  // Fills `container` with the report. Returns what it read.
  function render(container, sessionsText, picturesText, gameKey, digests, game) {
    game = game || {};
    if (game.texts && typeof game.texts === 'object') givenTexts = game.texts;
    var data;
    try {
      data = readLogs(sessionsText, picturesText, gameKey, digests, game.origins);
    } catch (e) {
      data = { sessions: [], skippedSessions: 0, skippedPictures: 0, unjoinedPictures: 0 };
    }
    var said = [];
    try {
      said = highlights(data.sessions, todayText());
    } catch (e) {
      said = [];
    }
    data.highlights = said;
    container.replaceChildren();
    container.classList.add('report');
    var header = el('header', 'report-header');
    // Where several people play, the title names whose records these are.
    var heading = game.person ? say('heading_person', { person: game.person }) : '';
    header.appendChild(el('h1', null, heading && heading !== 'heading_person' ? heading : say('heading')));
    header.appendChild(el('p', 'report-subtitle', say('subtitle', { title: game.title })));
    container.appendChild(header);
    if (data.sessions.length === 0) {
      var empty = el('section', 'report-empty');
      empty.appendChild(el('p', 'report-empty-title', say('empty_title')));
      empty.appendChild(el('p', null, say('empty_text')));
      container.appendChild(empty);
    } else {
      container.appendChild(latestSection(data.sessions[data.sessions.length - 1], said));
      container.appendChild(chartsSection(data.sessions, game.levels));
      container.appendChild(tableSection(data.sessions));
    }
    var note = skippedNote(data);
    if (note) container.appendChild(note);
    var hint = importNote(game.importHint, game.importFolder);
    if (hint) container.appendChild(hint);
    container.appendChild(meaningsSection());
    return data;
  }

  report.render = render;
  // The words said for facts of highlights(), one sentence each.
  report.highlightTexts = function (facts) { return facts.map(highlightText); };
})(typeof window !== 'undefined' ? window : globalThis);
