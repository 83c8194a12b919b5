// The desktop page: its logs are the JSON text of #report-data:
// {"game": key, "title": the game's title, "texts": the report's texts in
// the language in use (report.js), "levels": its level count,
// "sessions": text, "pictures": text of the latest sessions'
// rows, "digests": [[id, started, hits, misses, false presses, passes,
// highest level, [times]], ...] for every session, "skippedPictures": count
// of the rows not read, and optionally "origins": {session row's fields joined
// by ",": the device it was brought in from, "" when unknown},
// "importHint": what the folder for another device's files is for, and
// "importFolder": that folder's path}.
(function () {
  'use strict';
  var data = {};
  try {
    data = JSON.parse(document.getElementById('report-data').textContent) || {};
  } catch (e) {
    data = {};
  }
  var text = function (v) { return typeof v === 'string' ? v : ''; };
  var digests = (Array.isArray(data.digests) ? data.digests : []).map(function (d) {
    return Array.isArray(d) ? {
      id: d[0], started: d[1], hits: d[2], misses: d[3], falsePresses: d[4], passes: d[5], highestLevel: d[6],
      times: d[7]
    } : null;
  });
  digests.skipped = data.skippedPictures;
  var texts = data.texts && typeof data.texts === 'object' ? data.texts : {};
  var main = document.getElementById('report');
  window.OrchardReport.render(main, text(data.sessions), text(data.pictures), text(data.game), digests,
    {
      title: text(data.title), levels: data.levels, texts: texts,
      origins: data.origins && typeof data.origins === 'object' && !Array.isArray(data.origins) ? data.origins : null,
      importHint: text(data.importHint),
      importFolder: text(data.importFolder)
    });
  var print = document.createElement('button');
  print.type = 'button';
  print.className = 'report-print-button';
  print.textContent = text(texts.print) || 'print';
  print.addEventListener('click', function () { window.print(); });
  var header = main.querySelector('.report-header');
  if (header) header.appendChild(print);
})();
