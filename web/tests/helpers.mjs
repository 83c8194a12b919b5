// Shared pieces of the browser tests: a static file server on 127.0.0.1, a
// fresh Chromium profile per browser, axe-core, screenshots and waiting for
// a condition in the page.

import http from 'node:http';
import fs from 'node:fs';
import fsp from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { createRequire } from 'node:module';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

const require = createRequire(import.meta.url);

export const TESTS_DIR = path.dirname(fileURLToPath(import.meta.url));
export const WEB_DIR = path.resolve(TESTS_DIR, '..');
export const REPO_DIR = path.resolve(WEB_DIR, '..');
// The browser build; ORCHARD_WEB_BUILD_DIR points the game tests at another copy.
export const BUILD_WEB_DIR = path.resolve(process.env.ORCHARD_WEB_BUILD_DIR || path.join(REPO_DIR, 'build', 'web'));
export const SCREENSHOT_DIR = path.join(REPO_DIR, 'build', 'web-screenshots');
export const CHROMIUM = process.env.CHROMIUM_PATH || '/usr/bin/chromium';
// The page the menu links to, made from the game's research note by its build.
export const RESEARCH_PAGE = 'RESEARCH_BASIS.html';

// The game's facts as its build wrote them (make web-build): the JSON for the
// tools and game-facts.js for the page; else as the desktop build's facts
// program prints them. { json, js, facts }, or an error saying what to build.
let factsFiles = null;
export function gameFacts() {
  if (factsFiles) return factsFiles;
  let json = path.join(REPO_DIR, 'build', 'web-cmake', 'orchard_44_facts.json');
  let js = path.join(BUILD_WEB_DIR, 'game-facts.js');
  if (!fs.existsSync(json) || !fs.existsSync(js)) {
    const program = path.join(REPO_DIR, 'build', 'desktop', 'orchard_44_facts');
    if (!fs.existsSync(program)) {
      throw new Error('no facts of the game: run make web-build (or build orchard_44_facts in build/desktop)');
    }
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orchard-facts-'));
    json = path.join(dir, 'facts.json');
    js = path.join(dir, 'game-facts.js');
    execFileSync(program, ['--json', json, '--js', js]);
  }
  factsFiles = { json, js, facts: JSON.parse(fs.readFileSync(json, 'utf8')) };
  return factsFiles;
}

// Runs the game's facts program with `args`: the desktop build's, else the
// browser build's under node. Its standard output.
function runFacts(args) {
  const desktop = path.join(REPO_DIR, 'build', 'desktop', 'orchard_44_facts');
  if (fs.existsSync(desktop)) return execFileSync(desktop, args, { encoding: 'utf8' });
  const web = path.join(REPO_DIR, 'build', 'web-cmake', 'orchard_44_facts.js');
  if (fs.existsSync(web)) return execFileSync(process.execPath, [web, ...args], { encoding: 'utf8' });
  throw new Error('no facts program of the game: run make web-build (or build orchard_44_facts in build/desktop)');
}

// The browser's dialogs as the game words them ({ guide, levelComplete,
// lastLevelComplete, gameComplete }, each with the payload's modal members).
let dialogs = null;
export function gameDialogs() {
  if (!dialogs) dialogs = JSON.parse(runFacts(['--dialogs']));
  return dialogs;
}

// The game's facts with every text in the tests' made-up language, which
// marks each word ⟦so⟧: { json, js, facts }, like gameFacts().
let pseudoFiles = null;
export function pseudoFacts() {
  if (pseudoFiles) return pseudoFiles;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orchard-pseudo-facts-'));
  const json = path.join(dir, 'facts.json');
  const js = path.join(dir, 'game-facts.js');
  runFacts(['--texts', 'pseudo', '--json', json, '--js', js]);
  pseudoFiles = { json, js, facts: JSON.parse(fs.readFileSync(json, 'utf8')) };
  return pseudoFiles;
}

// Whether `text` has a letter outside every ⟦…⟧ (the made-up language's
// marks); digits, punctuation and the charts' symbols are no letters.
export function hasUnmarkedWord(text) {
  let depth = 0;
  let outside = '';
  for (const ch of text) {
    if (ch === '\u27e6') depth += 1;
    else if (ch === '\u27e7') depth = Math.max(0, depth - 1);
    else if (depth === 0) outside += ch;
  }
  return /\p{L}/u.test(outside.replace(/[\u00b7\u2026\u2191\u2192\u00d7\u2013\u2014]/g, ''));
}

// The visible texts below `selector` with an unmarked word, each once. Texts
// inside `except` (data, such as a folder's path) are left out.
export async function unmarkedTexts(page, selector = 'body', except = '') {
  const shown = await page.evaluate(([sel, skip]) => {
    const out = [];
    for (const root of document.querySelectorAll(sel)) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        const el = node.parentElement;
        if (!el || el.closest('script, style') || (skip && el.closest(skip))) continue;
        if (el.getClientRects().length === 0 || getComputedStyle(el).visibility === 'hidden') continue;
        out.push(node.textContent.trim());
      }
    }
    return out;
  }, [selector, except]);
  return [...new Set(shown.filter(hasUnmarkedWord))];
}

// The series' shared page, kept in lumen/web/page/ (and its CSV reader,
// lumen/web/csv.js) and served from lumen/ beside the game's page, as the
// build copies them; index.html and sw.js from there are served at the top.
const SERIES_TOP = new Set(['index.html', 'sw.js']);
export function sharedPageFiles() {
  const dir = path.join(REPO_DIR, 'lumen', 'web', 'page');
  return {
    ...Object.fromEntries(fs.readdirSync(dir).map((name) =>
      [SERIES_TOP.has(name) ? `/${name}` : `/lumen/${name}`, path.join(dir, name)])),
    '/lumen/csv.js': path.join(REPO_DIR, 'lumen', 'web', 'csv.js'),
  };
}

// What serves web/ (the game's own page folder) as the host page of a
// build: the series' page beside it, its index.html and page.css filled with
// the game's facts (tools/make-web-app, as the build does; or with `facts`,
// such as pseudoFacts()) and game-facts.js, as startServer overrides.
export function hostPageOverrides({ facts = gameFacts() } = {}) {
  const { json, js } = facts;
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'orchard-page-'));
  const series = path.join(REPO_DIR, 'lumen', 'web', 'page');
  const filled = ['index.html', 'page.css'].map((name) => {
    fs.copyFileSync(path.join(series, name), path.join(dir, name));
    return path.join(dir, name);
  });
  execFileSync(path.join(REPO_DIR, 'tools', 'make-web-app'),
    ['--facts', json, '--page', WEB_DIR, '--research', RESEARCH_PAGE, '--fill-page', ...filled]);
  return {
    ...sharedPageFiles(), '/index.html': filled[0], '/lumen/page.css': filled[1], '/game-facts.js': js,
    // The page's zip library, as the build copies it.
    '/lib/fflate.js': path.join(WEB_DIR, 'node_modules', 'fflate', 'umd', 'index.js'),
  };
}

export const AXE_TAGS = ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa', 'wcag22aa'];

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.json': 'application/json',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.ttf': 'font/ttf',
  '.otf': 'font/otf',
  '.woff2': 'font/woff2',
  '.png': 'image/png',
  '.svg': 'image/svg+xml',
  '.ico': 'image/x-icon',
};

// Serves `root` on a free port of 127.0.0.1. `overrides` maps a URL path to a
// file served in its place, or to null for a 404. Every request's path is
// recorded in `requests`.
export async function startServer(root, overrides = {}) {
  const requests = [];
  const server = http.createServer(async (req, res) => {
    let urlPath;
    try {
      urlPath = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    requests.push(urlPath);
    let file;
    if (Object.prototype.hasOwnProperty.call(overrides, urlPath)) {
      file = overrides[urlPath];
    } else {
      const rel = urlPath.endsWith('/') ? urlPath + 'index.html' : urlPath;
      file = path.join(root, rel);
      if (!file.startsWith(path.resolve(root) + path.sep)) file = null;
    }
    try {
      if (!file) throw new Error('not served');
      const body = await fsp.readFile(file);
      res.writeHead(200, {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Content-Length': body.length,
        'Cache-Control': 'no-store',
      });
      res.end(req.method === 'HEAD' ? undefined : body);
    } catch {
      res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found');
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return {
    url: `http://127.0.0.1:${port}/`,
    requests,
    close: () => new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(() => resolve());
    }),
  };
}

// A Chromium with a fresh profile of its own, or on `profile` (a folder that
// close() then leaves in place). Returns { context, page, close }.
export async function launchBrowser({ viewport = { width: 1280, height: 800 }, hasTouch = true, profile: given, userAgent } = {}) {
  const profile = given || await fsp.mkdtemp(path.join(os.tmpdir(), 'orchard-web-test-'));
  const context = await chromium.launchPersistentContext(profile, {
    executablePath: CHROMIUM,
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport,
    hasTouch,
    acceptDownloads: true,
    locale: 'ko-KR',
    ...(userAgent ? { userAgent } : {}),
  });
  const page = context.pages()[0] || await context.newPage();
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  return {
    context,
    page,
    pageErrors,
    close: async () => {
      await context.close().catch(() => {});
      if (!given) await fsp.rm(profile, { recursive: true, force: true }).catch(() => {});
    },
  };
}

const AXE_SOURCE = fs.readFileSync(require.resolve('axe-core/axe.min.js'), 'utf8');

// The axe-core violations of the page as it is now, for the WCAG 2.2 AA tags.
export async function axeViolations(page) {
  const loaded = await page.evaluate(() => typeof window.axe === 'object');
  if (!loaded) await page.addScriptTag({ content: AXE_SOURCE });
  const result = await page.evaluate(async (tags) => {
    const r = await window.axe.run(document, { runOnly: { type: 'tag', values: tags }, resultTypes: ['violations'] });
    return r.violations.map((v) => ({
      id: v.id,
      impact: v.impact,
      help: v.help,
      nodes: v.nodes.map((n) => `${n.target.join(' ')}: ${n.failureSummary}`),
    }));
  }, AXE_TAGS);
  return result;
}

export function describeViolations(violations) {
  return violations.map((v) => `${v.id} (${v.impact}): ${v.help}\n    ${v.nodes.join('\n    ')}`).join('\n');
}

// Every text seen on a screenshot, for checking the page font's characters.
export const shownTexts = [];

export async function screenshot(page, name) {
  shownTexts.push(await page.evaluate(() => document.body.innerText));
  await fsp.mkdir(SCREENSHOT_DIR, { recursive: true });
  const file = path.join(SCREENSHOT_DIR, `${name}.png`);
  await page.screenshot({ path: file });
  return file;
}

// Polls `check` (run in node, may be async) until it returns a truthy value,
// which it then returns. Fails after `timeout` ms with `what` and the last
// value seen by `describe`.
export async function waitFor(check, { timeout = 15000, interval = 50, what = 'condition', describe } = {}) {
  const end = Date.now() + timeout;
  let last;
  for (;;) {
    last = await check();
    if (last) return last;
    if (Date.now() > end) {
      const detail = describe ? `\n  last seen: ${await describe()}` : '';
      throw new Error(`gave up waiting for ${what}${detail}`);
    }
    await new Promise((r) => setTimeout(r, interval));
  }
}

// The visible rectangle of an element, or null when it is not shown.
export async function rectOf(page, selector) {
  return page.evaluate((sel) => {
    const el = document.querySelector(sel);
    if (!el) return null;
    const r = el.getBoundingClientRect();
    if (r.width === 0 && r.height === 0) return null;
    return { left: r.left, top: r.top, width: r.width, height: r.height, right: r.right, bottom: r.bottom };
  }, selector);
}

// What an older player would find hard among the visible elements: text
// smaller than 24 px, buttons lower than 64 px, and Latin letters in the
// page's own texts (what the game hands over, inside `gameText`, may name a
// key such as Esc).
export async function readabilityProblems(page, gameText = '#hud, #blocks, #toast, #modal-title, #modal-body, #modal-lines') {
  return page.evaluate((gameText) => {
    const problems = [];
    const visible = (el) => {
      if (el.closest('[hidden]')) return false;
      const style = getComputedStyle(el);
      if (style.visibility === 'hidden' || style.display === 'none') return false;
      const r = el.getBoundingClientRect();
      return r.width > 0 && r.height > 0;
    };
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const text = n.nodeValue.trim();
      const el = n.parentElement;
      if (!text || !el || el.closest('script, style') || !visible(el)) continue;
      const size = parseFloat(getComputedStyle(el).fontSize);
      if (size < 23.5) problems.push(`text "${text.slice(0, 30)}" is ${size.toFixed(1)} px`);
      if (/[A-Za-z]/.test(text) && !el.closest(gameText)) problems.push(`text "${text.slice(0, 30)}" is not Korean`);
    }
    for (const b of document.querySelectorAll('button')) {
      if (!visible(b)) continue;
      const h = b.getBoundingClientRect().height;
      if (h < 64) problems.push(`button "${b.textContent.trim()}" is ${h.toFixed(1)} px tall`);
    }
    return problems;
  }, gameText);
}

// The characters a TrueType/OpenType font file maps to glyphs (its Unicode
// cmap subtables of format 4 and 12).
export function fontCharacters(file) {
  const b = fs.readFileSync(file);
  const tables = b.readUInt16BE(4);
  let cmap = -1;
  for (let i = 0; i < tables; i++) {
    const rec = 12 + 16 * i;
    if (b.toString('latin1', rec, rec + 4) === 'cmap') cmap = b.readUInt32BE(rec + 8);
  }
  if (cmap < 0) throw new Error(`${file} has no cmap table`);
  const chars = new Set();
  const subtables = b.readUInt16BE(cmap + 2);
  for (let i = 0; i < subtables; i++) {
    const platform = b.readUInt16BE(cmap + 4 + 8 * i);
    const encoding = b.readUInt16BE(cmap + 6 + 8 * i);
    const unicode = platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10));
    if (!unicode) continue;
    const at = cmap + b.readUInt32BE(cmap + 8 + 8 * i);
    const format = b.readUInt16BE(at);
    if (format === 4) {
      const segs = b.readUInt16BE(at + 6) / 2;
      const ends = at + 14;
      const starts = ends + 2 * segs + 2;
      const deltas = starts + 2 * segs;
      const offsets = deltas + 2 * segs;
      for (let s = 0; s < segs; s++) {
        const end = b.readUInt16BE(ends + 2 * s);
        const start = b.readUInt16BE(starts + 2 * s);
        const delta = b.readUInt16BE(deltas + 2 * s);
        const offset = b.readUInt16BE(offsets + 2 * s);
        for (let c = start; c <= end && c !== 0xffff; c++) {
          let glyph;
          if (offset === 0) glyph = (c + delta) & 0xffff;
          else {
            const g = b.readUInt16BE(offsets + 2 * s + offset + 2 * (c - start));
            glyph = g === 0 ? 0 : (g + delta) & 0xffff;
          }
          if (glyph !== 0) chars.add(c);
        }
      }
    } else if (format === 12) {
      const groups = b.readUInt32BE(at + 12);
      for (let g = 0; g < groups; g++) {
        const rec = at + 16 + 12 * g;
        const start = b.readUInt32BE(rec);
        const end = b.readUInt32BE(rec + 4);
        const glyph = b.readUInt32BE(rec + 8);
        for (let c = start; c <= end; c++) if (glyph + (c - start) !== 0) chars.add(c);
      }
    }
  }
  return chars;
}

// The characters of `text` (spaces aside) that the font file lacks.
export function missingCharacters(file, text) {
  const have = fontCharacters(file);
  return [...new Set([...text.replace(/\s/g, '')])].filter((c) => !have.has(c.codePointAt(0))).join('');
}

// One of a game's logs ("sessions" or "pictures") as IndexedDB holds it, read
// from the database itself (not through the page's store, whose rows may
// still wait in memory): the CSV text (the file's first header chunk, then
// its chunks in order of writing), or null when it holds none.
export async function storedLog(page, kind = 'sessions', game = 'orchard_44_sustained_attention') {
  return page.evaluate(async ({ kind, name }) => {
    // Opening a database that is not there would make it.
    if (!(await indexedDB.databases()).some((d) => d.name === name)) return null;
    const chunks = await new Promise((resolve, reject) => {
      const req = indexedDB.open(name);
      req.onsuccess = () => {
        const d = req.result;
        if (!d.objectStoreNames.contains('chunks')) {
          d.close();
          resolve([]);
          return;
        }
        const all = d.transaction(['chunks'], 'readonly').objectStore('chunks').getAll();
        all.onsuccess = () => { d.close(); resolve(all.result); };
        all.onerror = () => { d.close(); reject(all.error); };
      };
      req.onerror = () => reject(req.error);
    });
    const header = chunks.find((c) => c.file === `${kind}.header`);
    const rows = chunks.filter((c) => c.file === kind).map((c) => c.text).join('');
    return header || rows ? (header ? header.text : '') + rows : null;
  }, { kind, name: `${game}.logs` });
}

// The rows of a CSV text, its header and line ends left out.
export function rowsOf(text) {
  return (text || '').split('\r\n').slice(1).filter((r) => r !== '');
}

// With a level's target shown, starts its pictures and presses Space once on
// each picture (a hit or a false press each), until the round's end shows.
export async function pressEachPicture(page, { timeout = 120000, what = 'the level' } = {}) {
  await page.keyboard.press('Space');
  const seen = new Set();
  const end = Date.now() + timeout;
  while (!(await page.isVisible('#modal-lines'))) {
    const card = await page.textContent('#hud-left').catch(() => '');
    const running = await page.evaluate(() => [...document.querySelectorAll('#blocks .block')]
      .some((b) => b.textContent.startsWith('찾는 그림: ')));
    if (running && !seen.has(card)) {
      seen.add(card);
      await page.keyboard.press('Space');
    }
    if (Date.now() >= end) throw new Error(`${what} did not end`);
    await new Promise((r) => setTimeout(r, 40));
  }
}

// Where the page breaks a word or lets text out of its box: among the shown
// elements matching `textSelector`, every word (a run of non-space characters
// within one block, across inline elements, ended by a <wbr>) set on more
// than one line (a range over it has line boxes at more than one height),
// and among those matching `boxSelector`, every element whose content is
// wider than it (scrollWidth > clientWidth). With `longWordsMayBreak`, a word wider than
// its block may break where nothing else fits. SVG text is left out.
export async function brokenWords(page, { textSelector, boxSelector = textSelector, longWordsMayBreak = false }) {
  return page.evaluate(({ textSelector, boxSelector, longWordsMayBreak }) => {
    const problems = [];
    const shown = (el) => {
      if (!el || el.closest('[hidden]')) return false;
      const st = getComputedStyle(el);
      return st.display !== 'none' && st.visibility !== 'hidden' && el.getClientRects().length > 0;
    };
    const blockOf = (node) => {
      let el = node.parentElement;
      while (el.parentElement && ['inline', 'contents'].includes(getComputedStyle(el).display)) el = el.parentElement;
      return el;
    };
    // Line boxes of a range: its rectangles grouped by the height they sit at.
    const lines = (range) => {
      const rects = [...range.getClientRects()].filter((r) => r.width > 0.5 && r.height > 0.5)
        .sort((a, b) => a.top - b.top);
      const out = [];
      for (const r of rects) {
        const line = out.find((l) => Math.min(l.bottom, r.bottom) - Math.max(l.top, r.top) > Math.min(l.height, r.height) / 2);
        if (line) line.width += r.width;
        else out.push({ top: r.top, bottom: r.bottom, height: r.height, width: r.width });
      }
      return out;
    };
    const roots = [...document.querySelectorAll(textSelector)].filter(shown);
    const seen = new Set();
    for (const root of roots) {
      const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT, {
        acceptNode: (n) => (n.nodeType === 1 ? (n.tagName === 'WBR' ? NodeFilter.FILTER_ACCEPT : NodeFilter.FILTER_SKIP)
          : seen.has(n) || n.parentElement.closest('svg, script, style') || !shown(n.parentElement)
              // Text set to break anywhere (a folder's path) is not words.
              || getComputedStyle(n.parentElement).wordBreak === 'break-all'
            ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT),
      });
      // Consecutive text nodes of one block make one text; words may run
      // across their borders, but end at a <wbr>, where the page allows a break.
      const runs = [];
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        if (n.nodeType === 1) {
          runs.push({ block: null, nodes: [] });
          continue;
        }
        seen.add(n);
        const block = blockOf(n);
        const last = runs[runs.length - 1];
        if (last && last.block === block) last.nodes.push(n);
        else runs.push({ block, nodes: [n] });
      }
      for (const { block, nodes } of runs) {
        const chars = [];
        for (const node of nodes) for (let i = 0; i < node.nodeValue.length; i++) chars.push({ node, i, c: node.nodeValue[i] });
        for (let i = 0; i < chars.length;) {
          if (/\s/.test(chars[i].c)) { i++; continue; }
          let j = i;
          while (j + 1 < chars.length && !/\s/.test(chars[j + 1].c)) j++;
          const range = document.createRange();
          range.setStart(chars[i].node, chars[i].i);
          range.setEnd(chars[j].node, chars[j].i + 1);
          const set = lines(range);
          if (set.length > 1) {
            const word = chars.slice(i, j + 1).map((x) => x.c).join('');
            const st = getComputedStyle(block);
            const room = block.clientWidth - parseFloat(st.paddingLeft) - parseFloat(st.paddingRight);
            const width = set.reduce((sum, l) => sum + l.width, 0);
            if (!(longWordsMayBreak && width > room)) {
              problems.push(`"${word}" is split over ${set.length} lines in ${block.tagName.toLowerCase()}` +
                `${block.id ? '#' + block.id : ''}${block.className ? '.' + String(block.className).split(' ')[0] : ''}` +
                ` ("${block.textContent.trim().slice(0, 30)}")`);
            }
          }
          i = j + 1;
        }
      }
    }
    for (const el of document.querySelectorAll(boxSelector)) {
      if (!shown(el) || getComputedStyle(el).display === 'inline') continue;
      if (el.scrollWidth > el.clientWidth) {
        problems.push(`${el.tagName.toLowerCase()}${el.id ? '#' + el.id : ''} "${el.textContent.trim().slice(0, 30)}"` +
          ` is ${el.scrollWidth} px wide inside ${el.clientWidth} px`);
      }
    }
    return problems;
  }, { textSelector, boxSelector, longWordsMayBreak });
}

// The game's store as a page of the build makes it (when there is none yet),
// holding `chunks` and the cached digests `digests`.
export function seedStore(page, key, chunks, digests = []) {
  return page.evaluate(({ key, chunks, digests }) => new Promise((resolve, reject) => {
    const req = indexedDB.open(`${key}.logs`, 1);
    req.onupgradeneeded = () => {
      const store = req.result.createObjectStore('chunks', { keyPath: 'seq', autoIncrement: true });
      store.createIndex('uid', 'uid', { unique: true });
      store.createIndex('file', ['file', 'seq']);
      store.createIndex('session', ['session', 'file', 'seq']);
      req.result.createObjectStore('meta', { keyPath: 'key' });
      req.result.createObjectStore('digests', { keyPath: 'session' });
    };
    req.onsuccess = () => {
      const tx = req.result.transaction(['chunks', 'digests'], 'readwrite');
      chunks.forEach((c) => tx.objectStore('chunks').add(c));
      digests.forEach((d) => tx.objectStore('digests').put(d));
      tx.oncomplete = () => { req.result.close(); resolve(); };
      tx.onerror = () => reject(tx.error);
    };
    req.onerror = () => reject(req.error);
  }), { key, chunks, digests });
}

// Does `act` in 기록 옮기기, the menu's panel of the record files (opened
// from the menu, closed after), and returns what it returned.
export async function inRecords(page, act) {
  await page.click('#records-button');
  await page.waitForSelector('#records-view:not([hidden])');
  try {
    return await act();
  } finally {
    if (await page.isVisible('#records-close')) await page.click('#records-close');
  }
}

// A write of a stand-in game (of key `gameKey`) in window `w` ({ page, name }): `chunks` go to the store and
// wait in the window's journal until it has them; `unwritten` is what
// leaving now would write. The journal is removed once it holds nothing.
export function standInWrite(w, gameKey, chunks, unwritten = []) {
  return w.page.evaluate(({ key, chunks, unwritten }) => {
    window.__pending = (window.__pending || []).concat(chunks);
    window.__unwritten = unwritten;
    const store = () => {
      if (window.__pending.length + window.__unwritten.length === 0) localStorage.removeItem(key);
      else localStorage.setItem(key, JSON.stringify({ chunks: window.__pending, unwritten: window.__unwritten }));
    };
    store();
    const uids = chunks.map((c) => c.uid);
    window.Module.lumenLogStore.keep(JSON.stringify(chunks), () => {
      window.__pending = window.__pending.filter((c) => !uids.includes(c.uid));
      store();
    });
  }, { key: `${gameKey}.journal.${w.name}`, chunks, unwritten });
}
