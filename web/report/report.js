/*
 * 기록 보기, its drawing: the report over the data that report-data.js reads
 * (loaded first), in large type: the latest session, charts over the latest
 * sessions, a table of every session by year, and what each measure means.
 * Every text from a file reaches the document as a text node, never as
 * markup.
 *
 *   OrchardReport.render(container, sessionsText, picturesText, gameKey, digests, game)
 *       `game`: { title, levels, origins, importHint, importFolder }: the game's title and
 *       level count (its facts); optionally the sessions brought in from other devices (a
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
  var WEEKDAYS = ['일', '월', '화', '수', '목', '금', '토'];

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

  // A device's text as the label shows it: short, on one line.
  var ORIGIN_LENGTH = 40;

  function originText(origin) {
    var device = String(origin).replace(/\s+/g, ' ').trim();
    if (device.length > ORIGIN_LENGTH) device = device.slice(0, ORIGIN_LENGTH - 1) + '…';
    return device ? '다른 기기 · ' + device : '다른 기기';
  }

  // The facts of highlights() in words: short, plain, about the player's own
  // records only.
  function highlightText(fact) {
    switch (fact.kind) {
      case 'first':
        return '처음 남기신 기록입니다.';
      case 'best':
        return fact.again
          ? '이번에도 지금까지 가장 높은 단계인 ' + fact.level + '단계까지 하셨습니다.'
          : '이번에 오르신 ' + fact.level + '단계는 지금까지 가장 높은 단계입니다.';
      case 'days':
        return '지난 ' + fact.span + '일 가운데 ' + fact.days + '일 연습하셨습니다.';
      case 'time':
        return '이번 보통 반응 시간은 ' + seconds(fact.median) + '로, 평소(' + seconds(fact.usual) + ')' +
          (fact.shorter ? '보다 짧았습니다.' : '와 비슷합니다.');
      case 'count':
        return dateText(fact.since).replace(/ \(.\)$/, '') + '부터 모두 ' + thousands(fact.sessions) + '번 하셨습니다.';
      default:
        return '';
    }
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

  // A small label for a session brought in from another device.
  function originLabel(session) {
    return session.origin === undefined ? null : el('span', 'report-origin', originText(session.origin));
  }

  function latestSection(session, said) {
    var sec = el('section', 'report-latest');
    sec.setAttribute('aria-labelledby', 'report-latest-title');
    var h = el('h2', null, '가장 최근 기록');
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
    var wrap = tableWrap('단계별 결과');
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
      ? [p.highestLevel + '단계', p.hits + ' / ' + p.targets, String(p.misses), String(p.falsePresses),
        p.median === null ? '-' : seconds(p.median)]
      : ['-', String(s.correct), '-', String(s.wrong), '-'];
    cells.forEach(function (t) { tr.appendChild(el('td', null, t)); });
    tr.appendChild(el('td', 'report-text', statusText(s.status)));
    return tr;
  }

  // Sessions, in the order given, as a table.
  function sessionTable(sessions) {
    var wrap = tableWrap('모든 기록');
    var table = el('table', 'report-table report-sessions');
    table.appendChild(headRow(['날짜', '가장 높은 단계', '맞게 누른 것', '놓친 것', '잘못 누른 것', '보통 반응 시간',
      '끝난 방식']));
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
    header.appendChild(el('h1', null, '기록 보기'));
    header.appendChild(el('p', 'report-subtitle', game.title + ' 연습 기록'));
    container.appendChild(header);
    if (data.sessions.length === 0) {
      var empty = el('section', 'report-empty');
      empty.appendChild(el('p', 'report-empty-title', '아직 기록이 없습니다.'));
      empty.appendChild(el('p', null, '게임을 한 번 하시면 여기에 기록이 나타납니다.'));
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
