// The progress report "기록 보기": the desktop's page written by the game's own
// writer (build/desktop/orchard_44_progress_report) and opened from disk, the
// same report drawn as the host page draws it (from the whole logs, and from
// the latest rows with digests of the rest), the host page's report view over
// a stand-in game, and the real browser build after two played levels.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import { createRequire } from 'node:module';
import vm from 'node:vm';
import {
  WEB_DIR, TESTS_DIR, REPO_DIR, BUILD_WEB_DIR, startServer, hostPageOverrides, launchBrowser, axeViolations, describeViolations,
  waitFor, readabilityProblems, missingCharacters, pressEachPicture, gameFacts, pseudoFacts, unmarkedTexts, hasUnmarkedWord,
} from './helpers.mjs';

const GAME = 'orchard_44_sustained_attention';
const SESSIONS_FILE = `${GAME}_sessions.csv`;
const PICTURES_FILE = `${GAME}_pictures.csv`;
const SESSION_HEADER = 'game,status,started_at,ended_at,duration_seconds,language,levels_cleared,' +
  'correct_actions,wrong_actions,hints_used,restarts,score';
const OLD_PICTURE_HEADER = 'game,session_started_at,level,position,picture,target,pressed,outcome,response_ms,shown_ms';
const PICTURE_HEADER = `${OLD_PICTURE_HEADER},session_id`;
const WRITER = path.join(REPO_DIR, 'build', 'desktop', 'orchard_44_progress_report');
const NO_WRITER = fs.existsSync(WRITER) ? false : `${path.relative(REPO_DIR, WRITER)} is missing (make build)`;
const SCREENSHOT_DIR = path.join(REPO_DIR, 'build', 'screenshots');
const POOL = ['사과', '우산', '열쇠', '모자', '컵', '책', '신발', '가위'];
const WEEKDAYS = ['일', '월', '화', '수', '목', '금', '토'];
// The desktop page's policy lets no added script in; axe goes in through the
// debugging protocol instead, which the policy does not govern.
const AXE_SOURCE = fs.readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const CSV_JS = path.join(REPO_DIR, 'lumen', 'web', 'csv.js');
const REPORT_DATA_JS = path.join(WEB_DIR, 'report', 'report-data.js');
const REPORT_JS = path.join(WEB_DIR, 'report', 'report.js');
const REPORT_CSS = path.join(WEB_DIR, 'report', 'report.css');
// The report's script, after the series' CSV reader it reads with, run in
// node for what needs no document, with its texts from the game's facts
// (`facts`), as the host page gives them.
function reportInNode(facts) {
  const sandbox = { __lumenGameFacts: { reportTexts: facts.reportTexts } };
  for (const file of [CSV_JS, REPORT_DATA_JS, REPORT_JS]) vm.runInNewContext(fs.readFileSync(file, 'utf8'), sandbox);
  return sandbox;
}
const sandbox = reportInNode(gameFacts().facts);
const report = sandbox.OrchardReport;
const lumenCsv = sandbox.lumenCsv;

const csv = (records) => records.map((r) => r.join(',')).join('\r\n') + '\r\n';
const pad = (n) => String(n).padStart(2, '0');
const seconds = (ms) => `${(ms / 1000).toFixed(2)}초`;

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  const m = (v.length - 1) / 2;
  return (v[Math.floor(m)] + v[Math.ceil(m)]) / 2;
}

const sessionCells = (s) => [`${s.levels}단계`, `${s.hits} / ${s.hits + s.misses}`, String(s.misses),
  String(s.falses), s.times.length ? seconds(median(s.times)) : '-', '중간에 멈춤'];

// 30 sessions, one a day from 1 March 2025, each with a row per picture: session
// i plays 1 + i % 7 levels of 12 pictures with targets at positions 2, 5, 8
// and 11; some targets are missed and some other pictures pressed. Returns the
// two files' texts and what each session should show.
function thirtySessions() {
  const sessions = [SESSION_HEADER.split(',')];
  const pictures = [PICTURE_HEADER.split(',')];
  const expected = [];
  for (let i = 0; i < 30; i++) {
    const day = new Date(Date.UTC(2025, 2, 1 + i));
    const date = `${day.getUTCFullYear()}-${pad(day.getUTCMonth() + 1)}-${pad(day.getUTCDate())}`;
    const started = `${date}T${pad(9 + (i % 5))}:${pad((i * 7) % 60)}:05`;
    const levels = 1 + (i % 7);
    let hits = 0, misses = 0, falses = 0, lastHits = 0;
    const times = [];
    for (let level = 1; level <= levels; level++) {
      const target = POOL[(i + level) % POOL.length];
      let levelHits = 0;
      for (let position = 1; position <= 12; position++) {
        const isTarget = position % 3 === 2;
        const picture = isTarget ? target : POOL[(i + level + position) % POOL.length] === target
          ? POOL[(i + level + position + 1) % POOL.length] : POOL[(i + level + position) % POOL.length];
        let outcome;
        if (isTarget) outcome = (i + level + position) % 5 === 0 ? 'miss' : 'hit';
        else outcome = (i * 3 + level + position) % 9 === 0 ? 'false_press' : 'pass';
        const pressed = outcome === 'hit' || outcome === 'false_press';
        const response = pressed ? 380 + 9 * i + 13 * level + 7 * position : '';
        if (outcome === 'hit') { hits++; levelHits++; times.push(response); }
        if (outcome === 'miss') misses++;
        if (outcome === 'false_press') falses++;
        pictures.push([GAME, started, level, position, picture, isTarget ? 1 : 0, pressed ? 1 : 0, outcome,
          response, 1250, `${started}.250000`]);
      }
      lastHits = levelHits;
    }
    const status = levels === 7 ? 'completed' : 'stopped';
    sessions.push([GAME, status, started, `${date}T23:00:00`, 60 * levels, 'ko', 0, hits, falses, 0, 0, lastHits]);
    expected.push({
      date: `2025년 3월 ${1 + i}일 (${WEEKDAYS[day.getUTCDay()]})`,
      cells: [`${levels}단계`, `${hits} / ${hits + misses}`, String(misses), String(falses), seconds(median(times)),
        status === 'completed' ? '끝까지 마침' : '중간에 멈춤'],
    });
  }
  return { sessions: csv(sessions), pictures: csv(pictures), expected };
}

// 25 sessions from 1 April 2025, more than the desktop page keeps the rows
// of. The first two were written before session_id (the file's header has ten
// columns; the rows after them have eleven). Sessions 2 and 3, and 21 and
// 22, start in the same second. Session 7 has a hit pressed before its
// picture's first frame (a negative time), session 23 one pressed long after
// the page was hidden (95 s). Three rows cannot be read; one belongs to no
// session. Returns the texts, the picture rows by session and what each
// session should show.
function trickyHistory() {
  const sessions = [SESSION_HEADER.split(',')];
  const pictures = [OLD_PICTURE_HEADER.split(',')];
  const rowsOf = [];
  const expected = [];
  for (let i = 0; i < 25; i++) {
    const slot = i === 3 ? 2 : i === 22 ? 21 : i;
    const day = new Date(Date.UTC(2025, 3, 1 + slot));
    const started = `2025-04-${pad(1 + slot)}T10:20:30`;
    const id = `${started}.${String(100000 + 37 * i).padStart(6, '0')}`;
    const levels = i === 23 ? 1 : 1 + (i % 3);
    const s = { levels, hits: 0, misses: 0, falses: 0, times: [], lastHits: 0 };
    const rows = [];
    for (let level = 1; level <= levels; level++) {
      s.lastHits = 0;
      for (let position = 1; position <= 12; position++) {
        const isTarget = position % 3 === 2;
        let outcome;
        if (isTarget) outcome = (i + level + position) % 4 === 0 ? 'miss' : 'hit';
        else outcome = (i + level + position) % 7 === 0 ? 'false_press' : 'pass';
        let response = outcome === 'hit' || outcome === 'false_press' ? 400 + 10 * i + 5 * position : '';
        let shown = 1250;
        if (i === 7 && level === 1 && position === 2) response = -16;
        if (i === 23 && level === 1 && position === 5) [response, shown] = [95000, 96000];
        if (outcome === 'hit') {
          s.hits++;
          s.lastHits++;
          if (response >= 0) s.times.push(response);
        }
        if (outcome === 'miss') s.misses++;
        if (outcome === 'false_press') s.falses++;
        const row = [GAME, started, level, position, isTarget ? '모자' : POOL[(i + position) % 3],
          isTarget ? 1 : 0, outcome === 'hit' || outcome === 'false_press' ? 1 : 0, outcome, response, shown];
        rows.push(i < 2 ? row : [...row, id]);
      }
    }
    pictures.push(...rows);
    rowsOf.push({ id: i < 2 ? started : id, rows });
    sessions.push([GAME, 'stopped', started, `2025-04-${pad(1 + slot)}T10:40:00`, 60 * levels, 'ko', 0,
      s.hits, s.falses, 0, 0, s.lastHits]);
    expected.push({ date: `2025년 4월 ${1 + slot}일 (${WEEKDAYS[day.getUTCDay()]})`, cells: sessionCells(s), ...s });
  }
  pictures.push(
    ['other_game', '2025-04-05T10:20:30', 1, 1, '컵', 0, 0, 'pass', '', 1250, '2025-04-05T10:20:30.000000'],
    [GAME, '2025-04-05T10:20:30', 'x', 1, '컵', 0, 0, 'pass', '', 1250, '2025-04-05T10:20:30.000185'],
    [GAME, '2025-04-05T10:20:30', 1, 1, '컵', 0, 0, 'pass', '', 1250, '2025-04-05T10:20:31.000185'],
    [GAME, '2025-03-01T08:00:00', 1, 1, '컵', 0, 0, 'pass', '', 1250, '2025-03-01T08:00:00.000001'],
  );
  return { sessions: csv(sessions), pictures: csv(pictures), rowsOf, expected };
}

// Writes the logs into a fresh folder, runs the game's writer on it and
// returns the page's file address.
async function writeReport(t, files) {
  const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-report-'));
  t.after(() => fsp.rm(dir, { recursive: true, force: true }));
  for (const [name, text] of Object.entries(files)) await fsp.writeFile(path.join(dir, name), text);
  execFileSync(WRITER, [dir]);
  return pathToFileURL(path.join(dir, '기록 보기.html')).href;
}

// Opens a desktop page from disk, noting every request that is not the file
// itself and every message the console prints (a blocked inline script would
// print one).
async function openFile(t, url, viewport = { width: 1280, height: 900 }) {
  const browser = await launchBrowser({ viewport, hasTouch: false });
  t.after(() => browser.close());
  const { page } = browser;
  const requests = [];
  const messages = [];
  page.on('request', (r) => { if (r.url() !== url) requests.push(r.url()); });
  page.on('console', (m) => messages.push(m.text()));
  await page.goto(url);
  await page.waitForSelector('.report-header');
  return { page, requests, messages, pageErrors: browser.pageErrors };
}

async function keepScreenshot(page, name, fullPage = true) {
  await fsp.mkdir(SCREENSHOT_DIR, { recursive: true });
  await page.screenshot({ path: path.join(SCREENSHOT_DIR, `${name}.png`), fullPage });
}

const texts = (page, selector) => page.$$eval(selector, (els) => els.map((e) => e.textContent));

// Everything a report shows, run in its page.
function shownReport() {
  const texts = (sel) => [...document.querySelectorAll(sel)].map((e) => e.textContent);
  return {
    latest: texts('.report-when, .report-latest .report-tile, .report-levels tr'),
    charts: texts('.report-chart'),
    beyond: document.querySelectorAll('.report-beyond').length,
    sessions: texts('.report-sessions tr'),
    notes: texts('.report-skipped, .report-small'),
  };
}

async function sessionRows(page) {
  return page.$$eval('.report-sessions tbody tr', (rows) => rows.map((r) => ({
    date: r.querySelector('.report-cell-date').textContent,
    cells: [...r.querySelectorAll('td')].map((td) => td.textContent),
  })));
}

async function expectAccessibleAndLegible(page, name) {
  if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE_SOURCE);
  const violations = await axeViolations(page);
  assert.deepEqual(violations, [], `${name}: ${describeViolations(violations)}`);
  // A device's name and the import folder's path may hold Latin letters.
  assert.deepEqual(await readabilityProblems(page, '.report-origin, .report-import-hint'), [], name);
}

// The report's reading, in node: the CSV dialect and what it tolerates.
describe('reading the logs', () => {
  test('CSV records (the series\' reader, lumen/web/csv.js): quotes, doubled quotes, line ends of every kind, a byte order mark, a cut-off end', () => {
    const cases = [
      ['a,"b,""c"""\r\nd,"e\r\nf"\r\n,\r\n', [['a', 'b,"c"'], ['d', 'e\r\nf'], ['', '']]],
      ['', []],
      ['\r\n\n\r', []],
      ['a\rb\nc\r\n', [['a'], ['b'], ['c']]],
      ['\ufeffa,b', [['a', 'b']]],
      ['"x"y,z', [['xy', 'z']]],
      ['a,"never closed\r\nb', [['a', 'never closed\r\nb']]],
      ['a,', [['a', '']]],
    ];
    for (const [text, records] of cases) {
      assert.deepEqual(JSON.parse(JSON.stringify(lumenCsv.parse(text))), records, JSON.stringify(text));
    }
  });

  test('nothing throws, whatever the input', () => {
    for (const input of [undefined, null, 42, {}, '"', ',,,,', '\u0000\ud800', 'game\r\n'.repeat(3)]) {
      const read = report.readLogs(input, input, 'orchard_44_sustained_attention', input);
      assert.equal(read.sessions.length, 0);
    }
  });

  test('digests: one per session, kept apart by session_id, every press counted, only reactions timed', () => {
    const fixture = trickyHistory();
    const digests = JSON.parse(JSON.stringify(report.digest(fixture.pictures, GAME)));
    const ids = digests.map((d) => d.id || d.started);
    assert.deepEqual(ids, [...fixture.rowsOf.map((r) => r.id), '2025-03-01T08:00:00.000001']);
    const sameSecond = digests.filter((d) => d.started === '2025-04-03T10:20:30');
    assert.equal(sameSecond.length, 2, 'two sessions that began in one second');
    for (let i = 0; i < 25; i++) {
      const e = fixture.expected[i];
      const d = digests[i];
      assert.deepEqual([d.hits, d.misses, d.falsePresses, d.highestLevel], [e.hits, e.misses, e.falses, e.levels],
        `session ${i}`);
      assert.deepEqual(d.times, e.times, `session ${i}`);
    }
    assert.ok(!digests[7].times.includes(-16) && digests[7].hits === fixture.expected[7].hits);
    assert.equal(report.digest(fixture.pictures, GAME).skipped, 3);
    // Digests stand for rows; rows handed over stand for themselves.
    const whole = report.readLogs(fixture.sessions, fixture.pictures, GAME);
    const split = report.readLogs(fixture.sessions, '', GAME, report.digest(fixture.pictures, GAME));
    const view = (d) => JSON.parse(JSON.stringify(d.sessions.map((s) => [s.started.text, s.pictures])));
    assert.deepEqual(view(split), view(whole));
    assert.deepEqual([split.skippedPictures, split.unjoinedPictures], [whole.skippedPictures, whole.unjoinedPictures]);
    assert.deepEqual([whole.skippedPictures, whole.unjoinedPictures], [3, 1]);
    // A digest that cannot be read is left out, as a row would be.
    const bad = report.readLogs(fixture.sessions, '', GAME, [{ started: 'yesterday', hits: 1 }, null,
      { id: '', started: '2025-04-01T10:20:30', hits: -1, misses: 0, falsePresses: 0, passes: 0, highestLevel: 1,
        times: [] }]);
    assert.ok(bad.sessions.every((s) => s.pictures === null));
  });
});

describe('the desktop report opened from disk', () => {
  test('30 sessions: the latest at a glance, the charts and every session, newest first', { skip: NO_WRITER },
    async (t) => {
      const fixture = thirtySessions();
      const url = await writeReport(t, { [SESSIONS_FILE]: fixture.sessions, [PICTURES_FILE]: fixture.pictures });
      const { page, requests, messages, pageErrors } = await openFile(t, url);

      assert.deepEqual(await sessionRows(page), [...fixture.expected].reverse());
      const latest = fixture.expected[29];
      assert.match(await page.textContent('.report-when'), /^2025년 3월 30일 \(일\) 오후 1:23 · 중간에 멈춤/);
      assert.deepEqual(await texts(page, '.report-latest .report-tile-value'),
        [latest.cells[0], latest.cells[1], latest.cells[2], latest.cells[3], latest.cells[4]]);
      assert.equal((await texts(page, '.report-levels tbody tr')).length, 2, 'the latest session played 2 levels');

      // Four charts over the latest ten sessions, each with its own marker
      // shape and the numbers beside the points.
      const charts = await page.$$eval('.report-chart', (figs) => figs.map((f) => ({
        title: f.querySelector('h3').textContent,
        markers: f.querySelectorAll('svg circle, svg rect, svg polygon').length,
        shapes: [...new Set([...f.querySelectorAll('svg circle, svg rect, svg polygon')].map((m) => m.tagName +
          (m.getAttribute('points') || '').split(' ').length))],
        values: [...f.querySelectorAll('.report-value')].map((v) => v.textContent),
        ticks: [...f.querySelectorAll('.report-axis')].map((v) => v.firstChild.textContent),
      })));
      assert.deepEqual(charts.map((c) => c.title),
        ['찾는 그림을 맞게 누른 비율', '잘못 누른 횟수', '보통 반응 시간 (초)', '가장 높은 단계']);
      for (const c of charts) {
        assert.equal(c.markers, 10, c.title);
        assert.deepEqual(c.ticks, fixture.expected.slice(20).map((e, k) => `3/${21 + k}`), c.title);
      }
      assert.equal(new Set(charts.map((c) => c.shapes.join())).size, 4, 'every chart has a marker shape of its own');
      assert.deepEqual(charts[3].values, fixture.expected.slice(20).map((e) => e.cells[0]));
      assert.deepEqual(charts[2].values, fixture.expected.slice(20).map((e) => e.cells[4].replace('초', '')));
      assert.deepEqual(charts[1].values, fixture.expected.slice(20).map((e) => `${e.cells[3]}번`));

      // The page holds the rows of the latest ten sessions only, and a digest of every session.
      const data = await page.evaluate(() => JSON.parse(document.getElementById('report-data').textContent));
      assert.deepEqual([...new Set(lumenCsv.parse(data.pictures).slice(1).map((r) => r[1]))],
        [...lumenCsv.parse(fixture.sessions).slice(21).map((r) => r[2])]);
      assert.equal(data.digests.length, 30);

      assert.match(await page.textContent('.report-notice'), /진단이 아닙니다/);
      assert.equal(await page.$('.report-skipped'), null, 'nothing was skipped');
      assert.deepEqual(requests, [], 'nothing but the file itself is loaded');
      assert.deepEqual(pageErrors, []);
      assert.deepEqual(messages.filter((m) => /Content Security Policy/i.test(m)), []);
      // The policy holds: no script can be added, nothing can be fetched.
      await assert.rejects(page.addScriptTag({ content: 'window.__added = 1' }), /Content Security Policy/);
      assert.equal(await page.evaluate(() => fetch('http://127.0.0.1:9/').then(() => 'fetched', () => 'blocked')),
        'blocked');
      assert.ok(messages.some((m) => /connect-src/.test(m)), messages.join('\n'));
      await expectAccessibleAndLegible(page, 'desktop report');
      await keepScreenshot(page, 'report-desktop-30-sessions');
      await page.setViewportSize({ width: 800, height: 1000 });
      await keepScreenshot(page, 'report-desktop-narrow', false);
      // The page's own button prints it.
      await page.evaluate(() => { window.print = () => { window.__printed = true; }; });
      await page.click('.report-print-button');
      assert.equal(await page.evaluate(() => window.__printed), true);
      await page.emulateMedia({ media: 'print' });
      await keepScreenshot(page, 'report-desktop-print');
      const pdf = await page.pdf({ format: 'A4' });
      assert.ok(pdf.length > 1000, 'it prints on A4');
    });

  // The desktop page (its rows of the latest sessions, digests of the rest,
  // made by the program) against the report drawn from the whole logs, and
  // from the latest rows with digests of the rest as the host page draws it:
  // everything they show is the same.
  test('the latest rows and digests of the rest show what the whole logs show', { skip: NO_WRITER }, async (t) => {
    const fixture = trickyHistory();
    const url = await writeReport(t, { [SESSIONS_FILE]: fixture.sessions, [PICTURES_FILE]: fixture.pictures });
    const { page, pageErrors } = await openFile(t, url);
    const desktop = await page.evaluate(shownReport);
    const data = await page.evaluate(() => JSON.parse(document.getElementById('report-data').textContent));
    assert.ok(new Set(lumenCsv.parse(data.pictures).slice(1).map((r) => r[10] || r[1])).size <= 10,
      'the page keeps the rows of ten sessions at most');

    // The same report as the host page draws it.
    const blank = await launchBrowser({ viewport: { width: 1280, height: 900 }, hasTouch: false });
    t.after(() => blank.close());
    await blank.page.setContent('<!doctype html><html lang="ko"><body><main id="report"></main></body></html>');
    await blank.page.addStyleTag({ path: REPORT_CSS });
    await blank.page.addScriptTag({ path: gameFacts().js });  // the report's texts, as the host page has them
    await blank.page.addScriptTag({ path: CSV_JS });
    await blank.page.addScriptTag({ path: REPORT_DATA_JS });
    await blank.page.addScriptTag({ path: REPORT_JS });
    // The browser's store, whose split of the sessions the host page draws.
    for (const part of ['log-store-format.js', 'log-store-legacy.js', 'log-store-reader.js']) {
      await blank.page.addScriptTag({ path: path.join(REPO_DIR, 'lumen', 'web', 'store', part) });
    }
    const game = { title: data.title, levels: data.levels };
    const drawn = (args) => blank.page.evaluate(([sessions, pictures, split, game]) => {
      let digests;
      if (split) {
        // The rows of the ten latest sessions, as the browser's store splits
        // the sessions file's chunks, stay; the rest become digests.
        const parts = window.lumenLogStoreParts;
        const chunks = parts.legacy.chunks('sessions', sessions);
        const latest = new Set(parts.format.splitLatest(chunks[0].text, chunks.slice(1)).latest);
        const records = window.lumenCsv.parse(pictures);
        const key = (r) => r[1];
        const keep = (r) => r.map((f) => (/[",\r\n]/.test(f) ? `"${f.replace(/"/g, '""')}"` : f)).join(',');
        const older = records.filter((r, i) => i === 0 || !latest.has(key(r))).map(keep).join('\r\n');
        digests = window.OrchardReport.digest(older, 'orchard_44_sustained_attention');
        pictures = records.filter((r, i) => i === 0 || latest.has(key(r))).map(keep).join('\r\n');
      }
      window.OrchardReport.render(document.getElementById('report'), sessions, pictures,
        'orchard_44_sustained_attention', digests, game);
    }, [...args, game]).then(() => blank.page.evaluate(shownReport));
    const whole = await drawn([fixture.sessions, fixture.pictures, false]);
    assert.deepEqual(desktop, whole);
    assert.deepEqual(await drawn([fixture.sessions, fixture.pictures, true]), whole);

    // What they show: every session with its own pictures, the two of one
    // second apart, the press before the first frame counted but not timed.
    const rows = await sessionRows(page);
    const byDate = (date) => rows.filter((r) => r.date === date).map((r) => r.cells);
    for (const pair of [[2, 3], [21, 22]]) {
      const e = pair.map((i) => fixture.expected[i]);
      // Newest first: the later of the two above.
      assert.deepEqual(byDate(e[0].date), e.map((x) => x.cells).reverse(), `sessions ${pair} begun in one second`);
      assert.notDeepEqual(e[0].cells, e[1].cells);
    }
    assert.deepEqual(byDate(fixture.expected[7].date), [fixture.expected[7].cells]);
    assert.equal(rows.length, 25);
    assert.equal(await page.textContent('.report-skipped'),
      '읽을 수 없거나 이 게임의 것이 아닌 줄은 빼고 보여 드립니다: 그림별 기록 3줄, ' +
      '짝이 되는 게임 기록이 없는 그림별 기록 1줄.');

    // The 95 s press stretches its session's range far above the rest: the
    // scale keeps to the rest, the range reaches the top edge under an arrow.
    const time = await page.$eval('#report-chart-time-desc', (d) => d.closest('figure').outerHTML);
    assert.equal((time.match(/class="report-beyond"/g) || []).length, 1);
    assert.match(await page.textContent('#report-chart-time-desc + figcaption'), /↑ 표시는/);
    const markers = await page.$$eval('#report-chart-time-desc', ([d]) =>
      [...d.closest('figure').querySelectorAll('svg polygon')].map((m) => m.getBBox().y));
    assert.equal(markers.length, 10);
    const spread = Math.max(...markers) - Math.min(...markers);
    assert.ok(spread > 15, `the medians spread over the chart (${spread} of 238 units), not squashed at its foot`);
    assert.deepEqual(pageErrors, []);
    await keepScreenshot(page, 'report-desktop-outliers');
    const figure = await page.$('figure:has(#report-chart-time-desc)');
    await figure.screenshot({ path: path.join(SCREENSHOT_DIR, 'report-desktop-outlier-chart.png') });
  });

  test('years of sessions: a table for each year, the latest open, the others made when opened', { skip: NO_WRITER },
    async (t) => {
      const row = (started, correct) => `${GAME},stopped,${started},${started},60,ko,0,${correct},0,0,0,${correct}`;
      const sessions = [SESSION_HEADER, row('2023-12-31T20:00:00', 1), row('2024-01-02T09:00:00', 2),
        row('2024-06-01T09:00:00', 3), row('2025-01-01T09:00:00', 4)].join('\r\n') + '\r\n';
      const url = await writeReport(t, { [SESSIONS_FILE]: sessions });
      const { page, pageErrors } = await openFile(t, url);
      assert.deepEqual(await texts(page, '.report-year > summary'), ['2025년 (1번)', '2024년 (2번)', '2023년 (1번)']);
      assert.deepEqual(await page.$$eval('.report-year', (ds) => ds.map((d) => d.open)), [true, false, false]);
      assert.deepEqual((await sessionRows(page)).map((r) => r.cells[1]), ['4']);
      // Opened from the keyboard, a year shows its sessions, newest first.
      await page.focus('.report-year:nth-of-type(2) > summary');
      await page.keyboard.press('Enter');
      await page.waitForSelector('.report-year:nth-of-type(2) .report-sessions');
      assert.deepEqual((await sessionRows(page)).map((r) => r.cells[1]), ['4', '3', '2']);
      await expectAccessibleAndLegible(page, 'years');
      assert.deepEqual(pageErrors, []);
    });

  test('empty logs say so', { skip: NO_WRITER }, async (t) => {
    const cases = [
      { name: 'no file', files: {} },
      { name: 'headers only', files: { [SESSIONS_FILE]: SESSION_HEADER + '\r\n', [PICTURES_FILE]: PICTURE_HEADER + '\r\n' } },
    ];
    for (const c of cases) {
      const url = await writeReport(t, c.files);
      const { page } = await openFile(t, url);
      assert.equal(await page.textContent('.report-empty-title'), '아직 기록이 없습니다.', c.name);
      assert.equal(await page.$('.report-sessions'), null, c.name);
      await expectAccessibleAndLegible(page, c.name);
      if (c.name === 'no file') await keepScreenshot(page, 'report-desktop-empty');
    }
  });

  test('hostile and broken rows: shown as text or skipped and counted, never run', { skip: NO_WRITER }, async (t) => {
    const started = '2025-06-01T10:00:00';
    const hostileStatus = '</script><script>window.__ran = 1</script><!--';
    const hostilePicture = '<img src=x onerror="window.__ran = 2">\u2028"우산"';
    const quote = (f) => `"${f.replace(/"/g, '""')}"`;
    const sessions = [
      SESSION_HEADER,
      `${GAME},${quote(hostileStatus)},${started},2025-06-01T10:05:00,300,ko,0,1,1,0,0,1`,
      `${GAME},stopped,2025-06-02T10:00:00,2025-06-02T10:01:00,60,ko,0,7,2,0,0,3`,  // no picture rows
      `other_game,stopped,2025-06-03T10:00:00,2025-06-03T10:01:00,60,ko,0,1,1,0,0,1`,
      `${GAME},stopped,2025-06-04T10:00:00,2025-06-04T10:01:00,60,ko,0,1,1`,  // cut short
      `${GAME},stopped,2025-13-04T10:00:00,2025-06-04T10:01:00,60,ko,0,1,1,0,0,1`,  // no such month
      `${GAME},stopped,2025-06-05T10:00:00,2025-06-05T10:01:00,60,ko,0,x,1,0,0,1`,  // not a number
    ].join('\r\n') + '\r\n';
    const pictures = [
      PICTURE_HEADER,
      `${GAME},${started},1,1,${quote(hostilePicture)},1,1,hit,512,1250`,
      `${GAME},${started},1,2,컵,0,1,false_press,300,1250`,
      `${GAME},${started},1,3,컵,0,1,pass,,1250`,  // pressed, yet let pass
      `${GAME},${started},1,4,컵,1,0,miss,,-5`,  // a negative time
      `${GAME},2025-01-01T00:00:00,1,1,컵,0,0,pass,,1250`,  // no such session
    ].join('\r\n');  // the last record cut off before its line end
    const url = await writeReport(t, { [SESSIONS_FILE]: sessions, [PICTURES_FILE]: pictures });
    const { page, requests, pageErrors } = await openFile(t, url);

    assert.equal(await page.evaluate(() => window.__ran), undefined, 'no script from the logs ran');
    assert.equal(await page.$('img'), null, 'no markup from the logs became an element');
    const rows = await sessionRows(page);
    assert.deepEqual(rows.map((r) => r.date), ['2025년 6월 2일 (월)', '2025년 6월 1일 (일)']);
    assert.deepEqual(rows[0].cells, ['-', '7', '-', '2', '-', '중간에 멈춤'], 'a session without picture rows');
    assert.deepEqual(rows[1].cells, ['1단계', '1 / 1', '0', '1', '0.51초', hostileStatus]);
    assert.deepEqual(await texts(page, '.report-levels tbody td:nth-child(2)'), [], 'the latest has no levels');
    assert.equal(await page.textContent('.report-skipped'),
      '읽을 수 없거나 이 게임의 것이 아닌 줄은 빼고 보여 드립니다: 게임 기록 4줄, 그림별 기록 2줄, ' +
      '짝이 되는 게임 기록이 없는 그림별 기록 1줄.');
    assert.deepEqual(requests, []);
    assert.deepEqual(pageErrors, []);
    await keepScreenshot(page, 'report-desktop-hostile');

    // The hostile picture name, in the older session's level table, once that
    // session is the latest: a log holding only it.
    const url2 = await writeReport(t, {
      [SESSIONS_FILE]: sessions.split('\r\n').slice(0, 2).join('\r\n') + '\r\n', [PICTURES_FILE]: pictures,
    });
    const second = await openFile(t, url2);
    assert.deepEqual(await texts(second.page, '.report-levels tbody td:nth-child(2)'), [hostilePicture]);
    assert.equal(await second.page.evaluate(() => window.__ran), undefined);
    assert.equal(await second.page.$('img'), null);
  });
});

// ---- the host page -------------------------------------------------------------

const FAKE_GAME = path.join(TESTS_DIR, 'fixtures', 'fake-game.js');
const PAGE_FONT = [path.join(BUILD_WEB_DIR, 'fonts', 'page-font.ttf'),
  '/usr/share/fonts/truetype/nanum/NanumBarunGothicBold.ttf'].find((f) => fs.existsSync(f));

// The host page served by `server`, with the stand-in game, at its menu,
// its store holding `files`.
async function openHostPage(t, server, files, viewport) {
  const browser = await launchBrowser(viewport ? { viewport } : undefined);
  t.after(() => browser.close());
  const { page } = browser;
  await page.goto(server.url + 'index.html');
  await waitFor(() => page.evaluate(() => window.__fakeGame && window.__fakeGame.stateTexts.length > 0),
    { what: 'the menu' });
  await page.evaluate((f) => { window.__fakeGame.files = f; }, files);
  return { page, pageErrors: browser.pageErrors };
}

describe('the host page\'s report view', () => {
  let server;
  before(async () => {
    const overrides = { ...hostPageOverrides(), '/orchard_44.js': FAKE_GAME };
    if (PAGE_FONT) overrides['/fonts/page-font.ttf'] = PAGE_FONT;
    server = await startServer(WEB_DIR, overrides);
  });
  after(() => server?.close());

  const openPage = (t, files) => openHostPage(t, server, files);

  test('지난 기록 보기 shows the stored logs over the menu; keys stay with it; back to the menu', async (t) => {
    const fixture = thirtySessions();
    const { page, pageErrors } = await openPage(t, {
      [`/session_logs/${SESSIONS_FILE}`]: fixture.sessions, [`/session_logs/${PICTURES_FILE}`]: fixture.pictures,
    });
    await page.click('#report-button');
    await page.waitForSelector('#report-view:not([hidden]) .report-sessions');
    assert.deepEqual(await sessionRows(page), [...fixture.expected].reverse());
    assert.equal(await page.evaluate(() => document.activeElement.id), 'report-close');
    await expectAccessibleAndLegible(page, 'report view');
    await keepScreenshot(page, 'report-page-view', false);

    // Space and Enter scroll the report or press its buttons; the game hears none.
    const keysBefore = await page.evaluate(() => window.__fakeGame.keys.length);
    await page.focus('#report-body');
    await page.keyboard.press('Space');
    await page.keyboard.press('Enter');
    assert.equal(await page.evaluate(() => window.__fakeGame.keys.length), keysBefore);
    assert.deepEqual(await page.evaluate(() => window.__fakeGame.accepted), []);

    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#report-view'), false);
    assert.equal(await page.isVisible('#menu'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'report-button');

    // Again, and back with the button.
    await page.click('#report-button');
    await page.click('#report-close');
    assert.equal(await page.isVisible('#report-view'), false);
    assert.deepEqual(pageErrors, []);
  });

  test('an empty store shows the empty report; both logs download', async (t) => {
    const { page } = await openPage(t, {});
    await page.click('#report-button');
    assert.equal(await page.textContent('#report-view .report-empty-title'), '아직 기록이 없습니다.');
    await page.click('#report-close');

    const files = { [`/session_logs/${SESSIONS_FILE}`]: 'a\r\n', [`/session_logs/${PICTURES_FILE}`]: 'b\r\n' };
    await page.evaluate((f) => { window.__fakeGame.files = f; }, files);
    for (const [button, name] of [['#download-button', SESSIONS_FILE], ['#download-pictures-button', PICTURES_FILE]]) {
      const [download] = await Promise.all([page.waitForEvent('download'), page.click(button)]);
      assert.equal(download.suggestedFilename(), name);
      assert.equal(fs.readFileSync(await download.path(), 'utf8'), files[`/session_logs/${name}`]);
    }
    await keepScreenshot(page, 'report-page-menu', false);
  });
});

// ---- the real browser build --------------------------------------------------------

const GAME_SCRIPT = path.join(BUILD_WEB_DIR, 'orchard_44.js');
const NO_BUILD = fs.existsSync(GAME_SCRIPT) ? false : `no browser build: ${GAME_SCRIPT} is missing (make web-build)`;

describe('the browser build', () => {
  test('two played levels show in 지난 기록 보기', { skip: NO_BUILD, timeout: 400000 }, async (t) => {
    const server = await startServer(BUILD_WEB_DIR);
    t.after(() => server.close());
    const browser = await launchBrowser();
    t.after(() => browser.close());
    const { page } = browser;
    await page.goto(server.url + 'index.html');
    await page.waitForSelector('#start-button:visible', { timeout: 60000 });

    // Each level: begin it, press Space once on every picture, read its result.
    const results = [];
    await page.click('#start-button');
    for (let level = 1; level <= 2; level++) {
      await page.waitForSelector('#hud:visible', { timeout: 20000 });
      await page.waitForFunction(() => document.querySelector('#hud-left')?.textContent.includes('장 1'));
      await pressEachPicture(page, { timeout: 180000, what: `level ${level}` });
      const lines = await texts(page, '#modal-lines li');
      const [, hits, targets] = /(\d+) \/ (\d+)/.exec(lines[0]);
      const [, misses, falses] = /놓친 것 (\d+) · 잘못 누른 것 (\d+)/.exec(lines[1]);
      results.push({ hits: +hits, targets: +targets, misses: +misses, falses: +falses });
      await page.click(level === 1 ? '#modal-primary' : '#modal-secondary');
    }
    await page.waitForSelector('#report-button:visible');
    await page.click('#report-button');
    await page.waitForSelector('#report-view .report-sessions');

    // The session's row and its per-picture rows both reached the report: its
    // levels, misses and times come only from the rows.
    const sum = (k) => results[0][k] + results[1][k];
    const rows = await sessionRows(page);
    assert.equal(rows.length, 1);
    assert.deepEqual(rows[0].cells.slice(0, 4),
      ['2단계', `${sum('hits')} / ${sum('targets')}`, String(sum('misses')), String(sum('falses'))]);
    assert.equal((await texts(page, '#report-view .report-levels tbody tr')).length, 2);
    assert.equal(await page.$('#report-view .report-skipped'), null, 'every row was read');
    await expectAccessibleAndLegible(page, 'report after two levels');
    assert.equal(missingCharacters(path.join(BUILD_WEB_DIR, 'fonts', 'page-font.ttf'),
      await page.evaluate(() => document.body.innerText)), '', 'the page font has every character of the report');
    await keepScreenshot(page, 'report-page-after-two-levels', false);
  });
});

// ---- what the records say in words ----------------------------------------------

// A history from a list of sessions { at: "YYYY-MM-DDTHH:MM:SS", level, median
// (ms, or null for no timed press), origin (another device's text) }: the
// session log's text, digests standing for their pictures, and the origins.
function history(list) {
  const header = SESSION_HEADER.split(',');
  const rows = list.map((s) => [GAME, 'stopped', s.at, s.at, 300, 'ko', 0, 8, 1, 0, 0, 3]);
  const digests = list.map((s) => ({
    id: '', started: s.at, hits: 8, misses: 2, falsePresses: 1, passes: 20, highestLevel: s.level,
    times: s.median === null ? [] : [s.median],
  }));
  const origins = {};
  list.forEach((s, i) => { if (s.origin !== undefined) origins[rows[i].join(',')] = s.origin; });
  return { sessions: csv([header, ...rows]), digests, origins };
}

// Sessions one a day (or every `every` days) at 10:00 from 1 March 2025,
// with these highest levels and median response times.
function daily(levels, medians, { every = 1, origin, from = 1 } = {}) {
  return levels.map((level, i) => {
    const day = new Date(Date.UTC(2025, 2, from + i * every));
    const at = `${day.getUTCFullYear()}-${pad(day.getUTCMonth() + 1)}-${pad(day.getUTCDate())}T10:00:00`;
    return { at, level, median: medians[i], origin };
  });
}

const said = (list, today) => {
  const h = history(list);
  const data = report.readLogs(h.sessions, '', GAME, h.digests, h.origins);
  return [...report.highlightTexts(report.highlights(data.sessions, today))];
};

// Words a sentence about a figure lower than before would use.
const DOWNWARD = /못했|못하|떨어|낮아|낮았|낮은|줄었|줄어|느려|느렸|느린|늦어|아쉽|나빠|나빴|부족|감소|하락/;

describe('what the records say in words', () => {
  const ten = [560, 540, 580, 550, 570, 560, 555, 565, 545, 560];
  const cases = [
    { name: 'no session', list: [], today: '2025-03-01', words: [] },
    { name: 'a new player: one session', list: daily([3], [610]), today: '2025-03-01',
      words: ['처음 남기신 기록입니다.'] },
    { name: 'a new player: two sessions, one day apart, nothing to compare yet', list: daily([3, 5], [610, 590]),
      today: '2025-03-02',
      words: ['지난 7일 가운데 2일 연습하셨습니다.', '2025년 3월 1일부터 모두 2번 하셨습니다.'] },
    { name: 'three sessions: a higher level, yet too few before it to call it a best',
      list: daily([3, 4, 6], [610, 600, 590], { every: 10 }), today: '2025-03-21',
      words: ['2025년 3월 1일부터 모두 3번 하셨습니다.'] },
    { name: 'a regular player at the best level again, every day of the week',
      list: daily([4, 5, 5, 6, 6, 6, 5, 6, 6, 6], ten), today: '2025-03-10',
      words: ['이번에도 지금까지 가장 높은 단계인 6단계까지 하셨습니다.', '지난 7일 가운데 7일 연습하셨습니다.'] },
    { name: 'a new best', list: daily([4, 5, 5, 6, 6, 6, 5, 6, 6, 8], ten), today: '2025-03-12',
      words: ['이번에 오르신 8단계는 지금까지 가장 높은 단계입니다.', '지난 7일 가운데 5일 연습하셨습니다.'] },
    { name: 'figures fell: a lower level and a longer time are left unsaid',
      list: daily([6, 7, 7, 6, 7, 7, 7, 7, 6, 3], [...ten.slice(0, 9), 760]), today: '2025-03-10',
      words: ['지난 7일 가운데 7일 연습하셨습니다.', '2025년 3월 1일부터 모두 10번 하셨습니다.'] },
    { name: 'figures fell, played weekly, read a month later',
      list: daily([6, 7, 7, 6, 7, 7, 7, 7, 6, 3], [...ten.slice(0, 9), 760], { every: 7 }), today: '2025-06-01',
      words: ['2025년 3월 1일부터 모두 10번 하셨습니다.'] },
    { name: 'a lower level, the usual time: the time beside the usual',
      list: daily([6, 7, 7, 6, 7, 7, 7, 7, 6, 5], [...ten.slice(0, 9), 570], { every: 7 }), today: '2025-05-04',
      words: ['이번 보통 반응 시간은 0.57초로, 평소(0.56초)와 비슷합니다.', '2025년 3월 1일부터 모두 10번 하셨습니다.'] },
    { name: 'a shorter time', list: daily([6, 7, 7, 6, 7, 7, 7, 7, 6, 5], [...ten.slice(0, 9), 480], { every: 7 }),
      today: '2025-05-04',
      words: ['이번 보통 반응 시간은 0.48초로, 평소(0.56초)보다 짧았습니다.', '2025년 3월 1일부터 모두 10번 하셨습니다.'] },
    { name: 'a clock behind the records counts from the latest session',
      list: daily([4, 5, 5, 6, 6, 6, 5, 6, 6, 6], ten), today: '2024-01-01',
      words: ['이번에도 지금까지 가장 높은 단계인 6단계까지 하셨습니다.', '지난 7일 가운데 7일 연습하셨습니다.'] },
    { name: 'the usual time is the same device\'s: a tablet\'s time beside the tablet\'s',
      list: [...daily([6, 7, 7, 6, 7], [800, 820, 790, 810, 800], { every: 7 }),
        ...daily([5, 5, 5, 4], [500, 510, 490, 505], { every: 7, origin: 'iPad · Safari', from: 36 })],
      today: '2025-06-01',
      words: ['이번 보통 반응 시간은 0.51초로, 평소(0.50초)와 비슷합니다.', '2025년 3월 1일부터 모두 9번 하셨습니다.'] },
  ];
  test('a table of histories: what is said, and what never is', () => {
    for (const c of cases) {
      const words = said(c.list, c.today);
      assert.deepEqual(words, c.words, c.name);
      assert.ok(words.length <= 2, c.name);
      for (const w of words) {
        assert.doesNotMatch(w, DOWNWARD, `${c.name}: ${w}`);
        assert.doesNotMatch(w, /지난번|전보다|저번/, `${c.name}: no sentence looks back at a lower figure`);
        // The only comparison is a time not longer than the usual one.
        if (/보다/.test(w)) assert.match(w, /보다 짧았습니다\.$/, `${c.name}: ${w}`);
        // Nothing of norms, ages, health or memory.
        assert.doesNotMatch(w, /또래|나이|평균|정상|치매|기억력|건강|진단|뇌/, `${c.name}: ${w}`);
      }
    }
  });

  test('whatever the latest session, no sentence names a figure that fell', () => {
    // Every latest level and time against the same regular history.
    const before = daily([4, 5, 5, 6, 6, 6, 5, 6, 6], ten.slice(0, 9));
    for (let level = 1; level <= 20; level++) {
      for (const median of [null, 300, 500, 560, 600, 900, 3000]) {
        const list = [...before, { at: '2025-03-10T10:00:00', level, median }];
        const words = said(list, '2025-03-10');
        assert.ok(words.length >= 1 && words.length <= 2);
        const text = words.join(' ');
        assert.doesNotMatch(text, DOWNWARD);
        if (level < 6) assert.doesNotMatch(text, new RegExp(`${level}단계`), `level ${level} is lower`);
        if (median !== null && median > 560 * 1.05) {
          assert.doesNotMatch(text, /반응 시간/, `${median} ms is longer than the usual`);
        }
      }
    }
  });

  test('drawn above the latest session\'s cards, in the desktop page and as the host page draws it',
    { skip: NO_WRITER }, async (t) => {
      const fixture = thirtySessions();
      const url = await writeReport(t, { [SESSIONS_FILE]: fixture.sessions, [PICTURES_FILE]: fixture.pictures });
      const { page, pageErrors } = await openFile(t, url);
      const words = await texts(page, '.report-latest .report-highlights p');
      // Session 30 played 2 levels, lower than before; the fixture is dated
      // 2025, so no week is counted from today's date.
      assert.deepEqual(words, ['2025년 3월 1일부터 모두 30번 하셨습니다.']);
      const order = await page.$eval('.report-latest', (sec) =>
        [...sec.children].map((c) => c.className || c.tagName.toLowerCase()));
      assert.ok(order.indexOf('report-highlights') < order.indexOf('report-tiles'), order.join());
      const data = await page.evaluate(() => JSON.parse(document.getElementById('report-data').textContent));
      const drawn = await drawInBlankPage(t, { width: 1280, height: 900 }, data);
      assert.deepEqual(await texts(drawn, '.report-latest .report-highlights p'), words);
      assert.deepEqual(pageErrors, []);
    });
});

// ---- one history from several devices ------------------------------------------

// A page with the report's script and style only, drawing `data` (the desktop
// page's data) as the host page draws it.
async function drawInBlankPage(t, viewport, data) {
  const blank = await launchBrowser({ viewport, hasTouch: false });
  t.after(() => blank.close());
  await blank.page.setContent('<!doctype html><html lang="ko"><body><main id="report"></main></body></html>');
  await blank.page.addStyleTag({ path: REPORT_CSS });
  await blank.page.addScriptTag({ path: gameFacts().js });  // the report's texts, as the host page has them
  await blank.page.addScriptTag({ path: CSV_JS });
  await blank.page.addScriptTag({ path: REPORT_DATA_JS });
  await blank.page.addScriptTag({ path: REPORT_JS });
  await blank.page.evaluate((d) => {
    const digests = (d.digests || []).map((x) => ({ id: x[0], started: x[1], hits: x[2], misses: x[3],
      falsePresses: x[4], passes: x[5], highestLevel: x[6], times: x[7] }));
    window.OrchardReport.render(document.getElementById('report'), d.sessions, d.pictures, d.game, digests,
      { title: d.title, levels: d.levels, origins: d.origins, importHint: d.importHint });
  }, data);
  return blank.page;
}

// This device's ten sessions (9:00, 1 to 10 March 2025) and a tablet's ten
// (20:00, the same days), brought in later: the tablet's rows come at the
// end of both logs, and the session rows of the tablet's `sessionDays` and
// the picture rows of its `pictureDays` come twice more (brought in twice).
// The tablet's session of 2 March has no device said. Returns the logs, the
// origins and each session's expected row, in order of start.
function twoDevices({ sessionDays = [1, 2, 3], pictureDays = [1, 2, 3] } = {}) {
  const own = { sessions: [], pictures: [] };
  const tablet = { sessions: [], pictures: [] };
  const expected = [];
  const origins = {};
  for (let day = 1; day <= 10; day++) {
    for (const [log, hour, device] of [[own, 9, undefined], [tablet, 20, day === 2 ? '' : 'iPad · Safari']]) {
      const started = `2025-03-${pad(day)}T${pad(hour)}:00:00`;
      const id = `${started}.${hour === 9 ? '100000' : '200000'}`;
      const levels = 1 + ((day + hour) % 3);
      let hits = 0, misses = 0, falses = 0;
      const times = [];
      for (let level = 1; level <= levels; level++) {
        for (let position = 1; position <= 12; position++) {
          const isTarget = position % 3 === 2;
          const outcome = isTarget ? ((day + level + position) % 5 === 0 ? 'miss' : 'hit')
            : ((day + hour + level + position) % 11 === 0 ? 'false_press' : 'pass');
          const pressed = outcome === 'hit' || outcome === 'false_press';
          const response = pressed ? (hour === 9 ? 600 : 450) + 7 * day + 3 * position : '';
          if (outcome === 'hit') { hits++; times.push(response); }
          if (outcome === 'miss') misses++;
          if (outcome === 'false_press') falses++;
          log.pictures.push([GAME, started, level, position, isTarget ? '컵' : '책', isTarget ? 1 : 0, pressed ? 1 : 0,
            outcome, response, 1250, id]);
        }
      }
      const row = [GAME, 'stopped', started, `2025-03-${pad(day)}T${pad(hour)}:05:00`, 300, 'ko', 0, hits, falses, 0,
        0, 3];
      log.sessions.push(row);
      if (device !== undefined) origins[row.join(',')] = device;
      expected.push({
        date: `2025년 3월 ${day}일 (${WEEKDAYS[new Date(Date.UTC(2025, 2, day)).getUTCDay()]})`,
        time: hour === 9 ? '오전 9:00' : '오후 8:00',
        label: device === undefined ? null : device ? `다른 기기 · ${device}` : '다른 기기',
        cells: [`${levels}단계`, `${hits} / ${hits + misses}`, String(misses), String(falses), seconds(median(times)),
          '중간에 멈춤'],
      });
    }
  }
  const onDays = (rows, column, days) => rows.filter((r) => days.includes(Number(r[column].slice(8, 10))));
  const sessions = csv([SESSION_HEADER.split(','), ...own.sessions, ...tablet.sessions,
    ...onDays(tablet.sessions, 2, sessionDays)]);
  const pictures = csv([PICTURE_HEADER.split(','), ...own.pictures, ...tablet.pictures,
    ...onDays(tablet.pictures, 1, pictureDays)]);
  return { sessions, pictures, origins, expected };
}

// A Windows player's folder: long, with no space to break at.
const IMPORT_FOLDER = 'C:\\Users\\할머니\\AppData\\Roaming\\orchard_44\\session_logs\\가져올 기록';
const IMPORT_HINT = '다른 기기의 기록 파일을 이 폴더 안의 "가져올 기록" 폴더에 넣어 두시면 다음에 게임을 시작할 때 함께 보여 드립니다.';

describe('one history from several devices', () => {
  test('rows brought in at the end of the logs: in order of start, each once, labelled by device', () => {
    const f = twoDevices();
    const whole = report.readLogs(f.sessions, f.pictures, GAME, undefined, f.origins);
    assert.deepEqual([...whole.sessions.map((s) => s.started.text)],
      f.expected.map((e, k) => `2025-03-${pad(1 + Math.floor(k / 2))}T${k % 2 ? '20' : '09'}:00:00`));
    assert.deepEqual([...whole.sessions.map((s) => (s.origin === undefined ? null : s.origin))],
      f.expected.map((e) => (e.label === null ? null : e.label.replace(/^다른 기기( · )?/, ''))));
    // The pictures brought in twice count once.
    const view = (d) => JSON.parse(JSON.stringify(d.sessions.map((s) => [s.started.text, s.pictures])));
    const once = (text) => [...new Set(text.split('\r\n'))].join('\r\n');
    const clean = report.readLogs(once(f.sessions), once(f.pictures), GAME, undefined, f.origins);
    assert.deepEqual(view(whole), view(clean));
    assert.deepEqual([whole.skippedSessions, whole.skippedPictures, whole.unjoinedPictures], [0, 0, 0]);
    // Digests of the doubled file stand for the same counts.
    const split = report.readLogs(f.sessions, '', GAME, report.digest(f.pictures, GAME), f.origins);
    assert.deepEqual(view(split), view(clean));
    // Without origins, the same history and no device named.
    assert.ok(report.readLogs(f.sessions, f.pictures, GAME).sessions.every((s) => s.origin === undefined));
    // A key that names no row, and origins that are no map, change nothing.
    for (const origins of [{ 'x,y': 'iPad' }, [], 'iPad', 42, null]) {
      assert.ok(report.readLogs(f.sessions, f.pictures, GAME, undefined, origins).sessions
        .every((s) => s.origin === undefined), JSON.stringify(origins));
    }
    const asMap = report.readLogs(f.sessions, f.pictures, GAME, undefined, new Map(Object.entries(f.origins)));
    assert.deepEqual([...asMap.sessions.map((s) => s.origin)], [...whole.sessions.map((s) => s.origin)]);
  });

  const viewports = [['desktop', { width: 1280, height: 900 }], ['phone', { width: 390, height: 844 }]];
  for (const [size, viewport] of viewports) {
    test(`the desktop page with another device's records (${size}): one timeline, labels, the import note`,
      { skip: NO_WRITER }, async (t) => {
        // The program's digests stand for the older sessions: the rows brought
        // in twice are those the page carries.
        const f = twoDevices({ sessionDays: [1, 2, 3, 10], pictureDays: [8, 9, 10] });
        const url = await writeReport(t, { [SESSIONS_FILE]: f.sessions, [PICTURES_FILE]: f.pictures });
        // The page's data as the writer makes it, with the origins and the
        // note added where the page's data carries them.
        const file = new URL(url);
        const html = await fsp.readFile(file, 'utf8');
        const open = '<script type="application/json" id="report-data">';
        const from = html.indexOf(open) + open.length;
        const to = html.indexOf('</script>', from);
        const data = JSON.parse(html.slice(from, to));
        Object.assign(data, { origins: f.origins, importHint: IMPORT_HINT, importFolder: IMPORT_FOLDER });
        await fsp.writeFile(file, html.slice(0, from) + JSON.stringify(data).replace(/</g, '\\u003c') +
          html.slice(to));
        const { page, requests, pageErrors } = await openFile(t, url.toString(), viewport);

        const rows = await page.$$eval('.report-sessions tbody tr', (trs) => trs.map((r) => ({
          date: r.querySelector('.report-cell-date').textContent,
          time: r.querySelector('.report-cell-time').textContent,
          label: r.querySelector('.report-origin')?.textContent ?? null,
          cells: [...r.querySelectorAll('td')].map((td) => td.textContent),
        })));
        assert.deepEqual(rows, [...f.expected].reverse());
        assert.equal(await page.textContent('.report-latest .report-origin'), '다른 기기 · iPad · Safari');
        assert.equal(await page.textContent('.report-import-hint'), IMPORT_HINT + IMPORT_FOLDER);
        assert.equal(await page.textContent('.report-import-hint .report-path'), IMPORT_FOLDER);
        assert.deepEqual(await page.$$eval('.report-chart', (figs) => figs.map((fig) =>
          [...fig.querySelectorAll('.report-axis')].map((a) => a.textContent))[0]),
        f.expected.slice(10).map((e, k) => `3/${6 + Math.floor(k / 2)}${k % 2 ? '20:00' : '09:00'}`));
        // Legible: every label on one line box or wrapped between words, none
        // wider than its cell, none clipped; large type throughout. The device's
        // own text may be in Latin letters.
        const labels = await page.$$eval('.report-origin', (els) => els.map((e) => {
          const r = e.getBoundingClientRect();
          const cell = e.parentElement.getBoundingClientRect();
          return { fits: r.width <= cell.width + 1 && e.scrollWidth <= e.clientWidth + 1,
            size: parseFloat(getComputedStyle(e).fontSize) };
        }));
        assert.equal(labels.length, 1 + 10, 'the latest session\'s and each of the tablet\'s rows');
        assert.ok(labels.every((l) => l.fits && l.size >= 24), JSON.stringify(labels));
        if (!(await page.evaluate(() => typeof window.axe === 'object'))) await page.evaluate(AXE_SOURCE);
        const violations = await axeViolations(page);
        assert.deepEqual(violations, [], describeViolations(violations));
        assert.deepEqual(await readabilityProblems(page, '.report-origin, .report-path'), []);
        assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true,
          'nothing wider than the page');
        assert.deepEqual(requests, []);
        assert.deepEqual(pageErrors, []);
        await keepScreenshot(page, `report-two-devices-${size}`);
        await keepScreenshot(page, `report-two-devices-${size}-top`, false);
        await (await page.$('.report-all')).screenshot({
          path: path.join(SCREENSHOT_DIR, `report-two-devices-${size}-table.png`) });

        // Printed, the labels and the note are still there and legible.
        await page.emulateMedia({ media: 'print' });
        const printed = await page.$$eval('.report-origin, .report-import-hint', (els) => els.map((e) => ({
          shown: e.getBoundingClientRect().height > 0 && getComputedStyle(e).display !== 'none',
          pt: parseFloat(getComputedStyle(e).fontSize) * 0.75,
        })));
        assert.ok(printed.length === 12 && printed.every((p) => p.shown && p.pt >= 11), JSON.stringify(printed));
        if (size === 'desktop') await keepScreenshot(page, 'report-two-devices-print');

        // The same page as the browser's host page draws it.
        const drawn = await drawInBlankPage(t, viewport, data);
        assert.deepEqual(await drawn.evaluate(shownReport), await (async () => {
          await page.emulateMedia({ media: 'screen' });
          return page.evaluate(shownReport);
        })());
        assert.deepEqual(await texts(drawn, '.report-origin'), await texts(page, '.report-origin'));
      });
  }

  test('a year of two devices\' sessions: the first rows at once, every row soon after, all of them to print',
    async (t) => {
      // 2,190 sessions in 2025, two a day, the second device's brought in at the end.
      const rows = [[], []];
      for (let day = 0; day < 365 * 3; day++) {
        const d = new Date(Date.UTC(2025, 0, 1 + Math.floor(day / 3)));
        const date = `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}`;
        for (const device of [0, 1]) {
          const at = `${date}T${pad(8 + 4 * (day % 3) + device)}:00:00`;
          rows[device].push([GAME, 'stopped', at, at, 60, 'ko', 0, day % 9, device, 0, 0, 1]);
        }
      }
      const sessions = csv([SESSION_HEADER.split(','), ...rows[0], ...rows[1]]);
      const newestFirst = [...rows[0], ...rows[1]].map((r) => r[2]).sort().reverse();
      const origins = Object.fromEntries(rows[1].map((r) => [r.join(','), '']));
      const page = await drawInBlankPage(t, { width: 1280, height: 900 },
        { sessions, pictures: '', game: GAME, digests: [], title: '그림 파수꾼', levels: 20, origins });
      const count = () => page.$$eval('.report-sessions tbody tr', (trs) => trs.length);
      await waitFor(async () => (await count()) === newestFirst.length, { what: 'every row' });
      const shown = await page.$$eval('.report-sessions tbody tr', (trs) => trs.map((tr) => [
        tr.querySelector('.report-cell-date').textContent, tr.querySelector('.report-cell-time').textContent,
        tr.querySelector('.report-origin') !== null]));
      const expect = newestFirst.map((at) => {
        const [y, m, d] = at.slice(0, 10).split('-').map(Number);
        const hour = Number(at.slice(11, 13));
        return [`${y}년 ${m}월 ${d}일 (${WEEKDAYS[new Date(Date.UTC(y, m - 1, d)).getUTCDay()]})`,
          `${hour < 12 ? '오전' : '오후'} ${hour % 12 === 0 ? 12 : hour % 12}:00`, hour % 4 === 1];
      });
      assert.deepEqual(shown, expect);
      // Drawn again and printed at once: every row is there to print.
      const atPrint = await page.evaluate((args) => {
        const [sessionsText, game, originsMap] = args;
        const main = document.getElementById('report');
        window.OrchardReport.render(main, sessionsText, '', game, [], { title: '그림 파수꾼', levels: 20,
          origins: originsMap });
        const first = main.querySelectorAll('.report-sessions tbody tr').length;
        window.dispatchEvent(new Event('beforeprint'));
        return [first, main.querySelectorAll('.report-sessions tbody tr').length];
      }, [sessions, GAME, origins]);
      assert.ok(atPrint[0] < newestFirst.length, `${atPrint[0]} rows at first`);
      assert.equal(atPrint[1], newestFirst.length);
    });

  test('without origins no session is labelled; the desktop page says where another device\'s files go', { skip: NO_WRITER }, async (t) => {
    const f = twoDevices();
    const url = await writeReport(t, { [SESSIONS_FILE]: f.sessions, [PICTURES_FILE]: f.pictures });
    const { page, pageErrors } = await openFile(t, url);
    assert.equal(await page.$('.report-origin'), null);
    const hint = await page.textContent('.report-import-hint');
    assert.match(hint, /가져올 기록/);
    assert.equal((await sessionRows(page)).length, 20, 'each session once');
    assert.deepEqual(pageErrors, []);
  });
});

// ---- the charts over one year and over years --------------------------------------

// Ten sessions, oldest first: [started_at, response times of the two targets
// (null: missed), or null for a session with its counters only (no picture
// rows, as another device's older records may be)]. A session with rows
// plays one level of four pictures, targets second and fourth, nothing
// pressed wrongly; one with counters only has two false presses.
const OVER_YEARS = [
  ['2015-01-01T09:35:00', null], ['2015-01-03T07:27:00', [600, 700]], ['2016-07-14T18:40:00', null],
  ['2018-03-02T10:05:00', [820, null]], ['2020-11-30T08:15:00', [540, 610]], ['2022-05-05T13:00:00', null],
  ['2024-12-31T20:05:00', [900, null]], ['2025-01-01T07:30:00', [700, 760]], ['2025-01-03T07:27:00', null],
  ['2025-02-28T21:45:00', [650, 640]],
];
const WITHIN_A_YEAR = [
  ['2025-01-01T09:35:00', null], ['2025-01-03T07:27:00', [600, 700]], ['2025-02-14T18:40:00', null],
  ['2025-03-02T10:05:00', [820, null]], ['2025-05-30T08:15:00', [540, 610]], ['2025-07-05T13:00:00', null],
  ['2025-09-09T20:05:00', [900, null]], ['2025-10-01T07:30:00', [700, 760]], ['2025-11-03T07:27:00', null],
  ['2025-12-31T21:45:00', [650, 640]],
];

function chartLogs(list) {
  const sessions = [SESSION_HEADER.split(',')];
  const pictures = [PICTURE_HEADER.split(',')];
  for (const [started, times] of list) {
    const id = `${started}.000001`;
    const hits = times ? times.filter((ms) => ms !== null).length : 3;
    sessions.push([GAME, 'stopped', started, started, 60, 'ko', 0, hits, times ? 0 : 2, 0, 0, hits]);
    if (!times) continue;
    const target = (position, ms) => [GAME, started, 1, position, '모자', 1, ms === null ? 0 : 1,
      ms === null ? 'miss' : 'hit', ms === null ? '' : ms, 1250, id];
    const other = (position, picture) => [GAME, started, 1, position, picture, 0, 0, 'pass', '', 1250, id];
    pictures.push(other(1, '컵'), target(2, times[0]), other(3, '책'), target(4, times[1]));
  }
  return { [SESSIONS_FILE]: csv(sessions), [PICTURES_FILE]: csv(pictures) };
}

// Each chart as drawn: its title, its axis labels left to right (each label's
// lines), the value written at each label's place ('-' where the session has
// none), the text alternative, and whether the labels stay apart and inside
// the chart.
function drawnCharts() {
  return [...document.querySelectorAll('.report-chart')].map((fig) => {
    const svg = fig.querySelector('svg');
    const at = (e) => Number(e.getAttribute('x'));
    const ticks = [...svg.querySelectorAll('.report-axis')].sort((a, b) => at(a) - at(b));
    const written = [...svg.querySelectorAll('.report-value, .report-none')];
    const box = svg.getBoundingClientRect();
    const boxes = ticks.map((tick) => tick.getBoundingClientRect());
    return {
      title: fig.querySelector('h3').textContent,
      labels: ticks.map((tick) => [...tick.querySelectorAll('tspan')].map((line) => line.textContent)),
      values: ticks.map((tick) => written.find((w) => at(w) === at(tick))?.textContent ?? null),
      alternative: document.getElementById(svg.getAttribute('aria-labelledby')).textContent,
      apart: boxes.every((b, k) => k === 0 || boxes[k - 1].right <= b.left),
      inside: boxes.every((b) => b.left >= box.left && b.right <= box.right && b.bottom <= box.bottom),
    };
  });
}

describe('the charts over one year and over years', () => {
  let server;
  before(async () => {
    const overrides = { ...hostPageOverrides(), '/orchard_44.js': FAKE_GAME };
    if (PAGE_FONT) overrides['/fonts/page-font.ttf'] = PAGE_FONT;
    server = await startServer(WEB_DIR, overrides);
  });
  after(() => server?.close());

  const cases = [
    {
      name: 'over years', list: OVER_YEARS,
      // Each label says its year above the date and the time.
      labels: [['2015년', '1/1', '09:35'], ['2015년', '1/3', '07:27'], ['2016년', '7/14', '18:40'],
        ['2018년', '3/2', '10:05'], ['2020년', '11/30', '08:15'], ['2022년', '5/5', '13:00'],
        ['2024년', '12/31', '20:05'], ['2025년', '1/1', '07:30'], ['2025년', '1/3', '07:27'],
        ['2025년', '2/28', '21:45']],
      share: '찾는 그림을 맞게 누른 비율: 2015년 1/1 없음, 2015년 1/3 100%, 2016년 7/14 없음, ' +
        '2018년 3/2 50%, 2020년 11/30 100%, 2022년 5/5 없음, 2024년 12/31 50%, 2025년 1/1 100%, ' +
        '2025년 1/3 없음, 2025년 2/28 100%',
    },
    {
      name: 'within a year', list: WITHIN_A_YEAR,
      // The date and the time, as they have always read.
      labels: [['1/1', '09:35'], ['1/3', '07:27'], ['2/14', '18:40'], ['3/2', '10:05'], ['5/30', '08:15'],
        ['7/5', '13:00'], ['9/9', '20:05'], ['10/1', '07:30'], ['11/3', '07:27'], ['12/31', '21:45']],
      share: '찾는 그림을 맞게 누른 비율: 1/1 없음, 1/3 100%, 2/14 없음, 3/2 50%, 5/30 100%, 7/5 없음, ' +
        '9/9 50%, 10/1 100%, 11/3 없음, 12/31 100%',
    },
  ];
  const viewports = [['1280', { width: 1280, height: 800 }], ['360', { width: 360, height: 780 }]];

  for (const c of cases) {
    test(`${c.name}: the axis labels, and the text alternative in the chart's order, on the desktop page and ` +
      'in the browser\'s view', { skip: NO_WRITER }, async (t) => {
      const files = chartLogs(c.list);
      const url = await writeReport(t, files);
      for (const [size, viewport] of viewports) {
        const desktop = await openFile(t, url, viewport);
        const host = await openHostPage(t, server, Object.fromEntries(Object.entries(files)
          .map(([name, text]) => [`/session_logs/${name}`, text])), viewport);
        await host.page.click('#report-button');
        await host.page.waitForSelector('#report-view:not([hidden]) .report-sessions');
        for (const [where, page, pageErrors] of [['desktop', desktop.page, desktop.pageErrors],
          ['browser', host.page, host.pageErrors]]) {
          const what = `${c.name}, ${where}, ${size}`;
          const charts = await page.evaluate(drawnCharts);
          assert.equal(charts.length, 4, what);
          for (const chart of charts) {
            assert.deepEqual(chart.labels, c.labels, `${what}: ${chart.title}`);
            // The text alternative reads the points as the chart draws them:
            // left to right, each label's date (the time aside) and its value.
            const said = chart.labels.map((lines, k) => `${lines.slice(0, -1).join(' ')} ` +
              (chart.values[k] === '-' ? '없음' : chart.values[k]));
            assert.equal(chart.alternative, `${chart.title}: ${said.join(', ')}`, `${what}: ${chart.title}`);
            assert.ok(chart.apart && chart.inside, `${what}: ${chart.title}: the labels stay apart, inside the chart`);
          }
          assert.equal(charts[0].alternative, c.share, what);
          assert.deepEqual(pageErrors, [], what);
          await fsp.mkdir(SCREENSHOT_DIR, { recursive: true });
          await (await page.$('.report-chart')).screenshot({
            path: path.join(SCREENSHOT_DIR, `report-chart-${c.name.replace(/ /g, '-')}-${where}-${size}.png`) });
        }
      }
    });
  }
});

// ---- the made-up language ---------------------------------------------------------

// Every word the report shows comes from the game's catalogue: in the tests'
// made-up language, which marks each word ⟦so⟧, no word is left unmarked.
describe('the report in the made-up language that marks every word', () => {
  test('every sentence said about the records', () => {
    const pseudo = reportInNode(pseudoFacts().facts).OrchardReport;
    const said = pseudo.highlightTexts([
      { kind: 'first' }, { kind: 'best', level: 5, again: false }, { kind: 'best', level: 5, again: true },
      { kind: 'days', span: 7, days: 3 }, { kind: 'time', median: 800, usual: 900, shorter: true },
      { kind: 'time', median: 800, usual: 810, shorter: false },
      { kind: 'count', since: { year: 2025, month: 3, day: 1, weekday: 6 }, sessions: 1200 },
    ]);
    assert.ok(said.every((w) => w !== ''), said.join('\n'));
    assert.deepEqual(said.filter(hasUnmarkedWord), []);
  });

  test('the desktop page: a history, years of totals only, no record', { skip: NO_WRITER }, async (t) => {
    const fixture = thirtySessions();
    const row = (started, correct) => `${GAME},completed,${started},${started},75,ko,0,${correct},1,0,0,${correct}`;
    const years = [SESSION_HEADER, row('2023-12-31T20:00:00', 1), row('2024-06-01T09:00:00', 3),
      row('2025-01-01T09:00:00', 4)].join('\r\n') + '\r\n';
    const cases = [
      ['30 sessions', { [SESSIONS_FILE]: fixture.sessions, [PICTURES_FILE]: fixture.pictures }],
      ['years', { [SESSIONS_FILE]: years }],
      ['empty', {}],
    ];
    for (const [name, files] of cases) {
      const dir = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-pseudo-report-'));
      t.after(() => fsp.rm(dir, { recursive: true, force: true }));
      for (const [file, text] of Object.entries(files)) await fsp.writeFile(path.join(dir, file), text);
      const written = execFileSync(WRITER, ['--texts', 'pseudo', dir], { encoding: 'utf8' }).trim();
      assert.notEqual(path.basename(written), '기록 보기.html', 'the file is named in the language in use');
      const { page, pageErrors } = await openFile(t, pathToFileURL(written).href);
      // The import folder's path is the folder's, not a text of the report.
      assert.deepEqual(await unmarkedTexts(page, 'body', '.report-path'), [], name);
      assert.equal(hasUnmarkedWord(await page.title()), false, await page.title());
      assert.deepEqual(pageErrors, [], name);
    }
  });

  // Every word the filled page holds, shown at once or only later (the
  // notices, the dialogs' captions, the labels read aloud), and the research
  // page's own words around the note.
  test('the filled index.html and the research page around the note', () => {
    const { json } = pseudoFacts();
    const page = fs.readFileSync(hostPageOverrides({ facts: pseudoFacts() })['/index.html'], 'utf8');
    assert.match(page, /<html lang="pseudo">/);
    const research = path.join(fs.mkdtempSync(path.join(os.tmpdir(), 'orchard-pseudo-research-')), 'note.html');
    execFileSync(path.join(REPO_DIR, 'tools', 'make-research-page.py'),
      ['--facts', json, path.join(REPO_DIR, 'orchard_44', 'RESEARCH_BASIS.md'), research]);
    const note = fs.readFileSync(research, 'utf8');
    assert.match(note, /<html lang="pseudo">/);
    const words = (html) => {
      const bare = html.replace(/<!--[\s\S]*?-->/g, '').replace(/<(script|style)\b[\s\S]*?<\/\1>/g, '');
      const out = [];
      for (const m of bare.matchAll(/\b(?:aria-label|title|alt|placeholder)="([^"]*)"/g)) out.push(m[1]);
      for (const m of bare.matchAll(/>([^<]+)</g)) if (m[1].trim()) out.push(m[1].trim());
      return out;
    };
    const shown = words(page);
    assert.ok(shown.length > 20, shown.join('\n'));
    assert.deepEqual(shown.filter(hasUnmarkedWord), []);
    // The note itself is the game's document; its page's own words are the
    // way back and the tables' names.
    const chrome = [...note.matchAll(/<a class="back"[^>]*>([^<]*)</g), ...note.matchAll(/role="region" aria-label="([^"]*)"/g)]
      .map((m) => m[1]);
    assert.ok(chrome.length >= 3, chrome.join('\n'));
    assert.deepEqual(chrome.filter(hasUnmarkedWord), []);
  });

  test('the host page: its menu and 지난 기록 보기', async (t) => {
    const overrides = { ...hostPageOverrides({ facts: pseudoFacts() }), '/orchard_44.js': FAKE_GAME };
    const server = await startServer(WEB_DIR, overrides);
    t.after(() => server.close());
    const fixture = thirtySessions();
    const { page, pageErrors } = await openHostPage(t, server, {
      [`/session_logs/${SESSIONS_FILE}`]: fixture.sessions, [`/session_logs/${PICTURES_FILE}`]: fixture.pictures,
    });
    assert.equal(await page.isVisible('#menu'), true);
    assert.deepEqual(await unmarkedTexts(page, '#menu'), []);
    await page.click('#report-button');
    await page.waitForSelector('#report-view:not([hidden]) .report-sessions');
    assert.deepEqual(await unmarkedTexts(page, '#report-view'), []);
    assert.deepEqual(pageErrors, []);
  });
});
