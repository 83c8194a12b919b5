/*
 * 짝수 누르기's report in the series' page: its sessions, latest first, one
 * row each (when it started, how it ended, what was right and what was
 * wrong), read with the series' CSV reader. Its texts come from the game's
 * facts.
 */
(function () {
  'use strict';

  var T = (window.__lumenGameFacts || {}).texts || {};

  function cell(row, tag, text) {
    var el = document.createElement(tag);
    el.textContent = text;
    row.appendChild(el);
  }

  function render(container, sessions) {
    var records = window.lumenCsv.parse(sessions || '');
    var header = records.shift() || [];
    var at = function (name) { return header.indexOf(name); };
    var columns = [at('started_at'), at('status'), at('correct_actions'), at('wrong_actions')];
    var title = document.createElement('h2');
    title.textContent = T.report_title;
    container.replaceChildren(title);
    if (records.length === 0 || columns.some(function (c) { return c < 0; })) {
      var none = document.createElement('p');
      none.textContent = T.report_empty;
      container.appendChild(none);
      return;
    }
    var table = document.createElement('table');
    var head = document.createElement('tr');
    ['report_started', 'report_status', 'report_right', 'report_wrong'].forEach(function (k) {
      cell(head, 'th', T[k]);
    });
    table.createTHead().appendChild(head);
    var body = table.createTBody();
    records.slice().reverse().forEach(function (r) {
      var tr = document.createElement('tr');
      cell(tr, 'td', (r[columns[0]] || '').replace('T', ' '));
      cell(tr, 'td', T['status_' + r[columns[1]]] || r[columns[1]]);
      cell(tr, 'td', r[columns[2]]);
      cell(tr, 'td', r[columns[3]]);
      body.appendChild(tr);
    });
    container.appendChild(table);
  }

  window.lumenGameReport = { render: render };
})();
