// Measures how long 기록 보기 takes to open in headless Chromium, for desktop
// pages written by the program (orchard_44_report_bench leaves one beside each
// history it measures):
// - from disk: navigation start to the first frame after the report is drawn
//   (the page's own script draws it while the page loads);
// - as the host page draws it: OrchardReport.render over the same data (the
//   session log's text, the latest sessions' rows, digests of the rest) in a
//   page that has report.js and report.css loaded, to the first frame after.
// Each is the median of three runs in a fresh browser.
//   node bench/report-open.mjs [--brought-in=FOLDER] PAGE.html... > report-open.json
// --brought-in names the folder of another device's logs whose rows the next
// page's logs end with (brought in from that device): the page is measured
// as a copy whose data names each of those sessions' device and says where
// such files go, as the desktop's page does for records brought in.
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import vm from 'node:vm';
import { CHROMIUM, WEB_DIR, REPO_DIR } from '../tests/helpers.mjs';

// The report's reading, after the series' CSV reader it reads with.
const sandbox = {};
for (const file of [path.join(REPO_DIR, 'lumen', 'web', 'csv.js'), path.join(WEB_DIR, 'report', 'report-data.js')]) {
  vm.runInNewContext(fs.readFileSync(file, 'utf8'), sandbox);
}
const report = sandbox.OrchardReport;
const lumenCsv = sandbox.lumenCsv;
const DEVICE = 'iPad · Safari';
const IMPORT_HINT = '다른 기기의 기록 파일은 기록 보기 파일 옆의 "가져올 기록" 폴더에 넣어 주세요.';

// The origins of the sessions in a folder's session log (the .csv file whose
// header is the session log's): each row's fields joined by ",".
function originsOf(folder) {
  const origins = {};
  for (const name of fs.readdirSync(folder).filter((n) => n.endsWith('.csv'))) {
    const records = lumenCsv.parse(fs.readFileSync(path.join(folder, name), 'utf8'));
    if (records.length === 0 || records[0].join(',') !== report.SESSION_COLUMNS.join(',')) continue;
    for (const r of records.slice(1)) origins[r.join(',')] = DEVICE;
  }
  return origins;
}

const OPEN = '<script type="application/json" id="report-data">';

function pageData(html) {
  const from = html.indexOf(OPEN) + OPEN.length;
  const to = html.indexOf('</script>', from);
  return { data: JSON.parse(html.slice(from, to)), from, to };
}

const ARGS = ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync'];
const RUNS = 3;

async function withBrowser(work) {
  const profile = await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-report-bench-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM, headless: true, args: ARGS, viewport: { width: 1280, height: 900 },
  });
  try {
    return await work(context.pages()[0] || await context.newPage());
  } finally {
    await context.close();
    await fsp.rm(profile, { recursive: true, force: true });
  }
}

async function fromDisk(file) {
  return withBrowser(async (page) => {
    await page.goto(pathToFileURL(file).href, { timeout: 120000 });
    await page.waitForSelector('.report-header', { timeout: 120000 });
    return page.evaluate(async () => {
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return performance.now();
    });
  });
}

async function asThePageDraws(data) {
  return withBrowser(async (page) => {
    await page.setContent('<!doctype html><html lang="ko"><body><main id="report"></main></body></html>');
    await page.addStyleTag({ path: path.join(WEB_DIR, 'report', 'report.css') });
    await page.addScriptTag({ path: path.join(WEB_DIR, 'report', 'report-data.js') });
    await page.addScriptTag({ path: path.join(WEB_DIR, 'report', 'report.js') });
    return page.evaluate(async (d) => {
      const digests = d.digests.map((x) => ({ id: x[0], started: x[1], hits: x[2], misses: x[3], falsePresses: x[4],
        passes: x[5], highestLevel: x[6], times: x[7] }));
      const start = performance.now();
      window.OrchardReport.render(document.getElementById('report'), d.sessions, d.pictures, d.game, digests,
        { title: d.title, levels: d.levels, origins: d.origins, importHint: d.importHint });
      await new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
      return performance.now() - start;
    }, data);
  });
}

function median(values) {
  const v = [...values].sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
}

const results = [];
let broughtIn = null;
for (const arg of process.argv.slice(2)) {
  if (arg.startsWith('--brought-in=')) {
    broughtIn = arg.slice('--brought-in='.length);
    continue;
  }
  let file = arg;
  let html = fs.readFileSync(file, 'utf8');
  const { data, from, to } = pageData(html);
  if (broughtIn) {
    data.origins = originsOf(broughtIn);
    data.importHint = IMPORT_HINT;
    html = html.slice(0, from) + JSON.stringify(data).replace(/</g, '\\u003c') + html.slice(to);
    file = file.replace(/\.html$/, '') + '-with-origins.html';
    fs.writeFileSync(file, html);
    broughtIn = null;
  }
  const disk = [];
  const drawn = [];
  for (let i = 0; i < RUNS; i++) {
    disk.push(await fromDisk(file));
    drawn.push(await asThePageDraws(data));
  }
  results.push({
    page: file,
    page_bytes: Buffer.byteLength(html),
    sessions: data.sessions.split('\n').filter((l) => l.trim()).length - 1,
    origins: data.origins ? Object.keys(data.origins).length : 0,
    open_from_disk_ms: median(disk),
    open_from_disk_runs_ms: disk,
    render_as_the_page_ms: median(drawn),
    render_as_the_page_runs_ms: drawn,
  });
}
process.stdout.write(JSON.stringify(results, null, 2) + '\n');
