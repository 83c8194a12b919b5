// The research note in the browser build (made by `make web-build`): the
// menu's link opens it as a page that reads in Korean on any static host, with
// its own font, and leads back to the game. Beside it, the menu's link to the
// third-party notices of the libraries linked into the program. Skipped
// without the build.

import { test, describe, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {
  BUILD_WEB_DIR, REPO_DIR, startServer, launchBrowser, axeViolations, describeViolations, screenshot, waitFor,
  missingCharacters, brokenWords, gameFacts,
} from './helpers.mjs';

const NOTE = path.join(REPO_DIR, 'orchard_44', 'RESEARCH_BASIS.md');
const BUILT = fs.existsSync(path.join(BUILD_WEB_DIR, 'orchard_44.js'));
const SKIP = BUILT ? false : 'no browser build: build/web/orchard_44.js is missing (make web-build)';
const LINK = '이 게임의 바탕이 된 연구 읽기';
// The way back to the game, in the game's words.
const back = () => gameFacts().facts.texts.research_back;
const NOTICES = path.join(BUILD_WEB_DIR, 'THIRD-PARTY-NOTICES.txt');
const NOTICES_PAGE = path.join(BUILD_WEB_DIR, 'THIRD-PARTY-NOTICES.html');
const NOTICES_LINK = '저작권 안내';
const NOTICES_TITLE = '함께 쓴 프로그램의 저작권 안내';
// The libraries the program is linked with, by Debian source package.
const LINKED = ['libsdl2', 'libsdl2-image', 'libsdl2-ttf', 'freetype'];
// Upright phones, a tablet and the desktop.
const SIZES = [[390, 844], [360, 780], [768, 1024], [1440, 900]];

// The note's title and section headings, as its Markdown has them.
function headings() {
  const lines = fs.readFileSync(NOTE, 'utf8').split('\n');
  return {
    title: lines.find((l) => l.startsWith('# ')).slice(2),
    sections: lines.filter((l) => l.startsWith('## ')).map((l) => l.slice(3)),
  };
}

let server;
before(async () => {
  if (BUILT) server = await startServer(BUILD_WEB_DIR);
});
after(async () => {
  await server?.close();
});

describe('the research note', () => {
  test('the build carries the note itself, unchanged', { skip: SKIP }, () => {
    const copy = path.join(BUILD_WEB_DIR, path.basename(NOTE));
    assert.ok(fs.existsSync(copy), `${path.relative(REPO_DIR, copy)} is part of the build`);
    assert.ok(fs.readFileSync(copy).equals(fs.readFileSync(NOTE)), 'the copy differs from the note');
  });

  test('the menu links to it; it reads in Korean, large and accessible, and leads back', { skip: SKIP }, async (t) => {
    const browser = await launchBrowser();
    t.after(browser.close);
    const { page } = browser;
    await page.goto(server.url);
    await page.waitForSelector('#menu:not([hidden])');

    const link = page.getByRole('link', { name: LINK });
    assert.ok(await link.isVisible(), 'the menu shows the link');
    const size = await link.evaluate((el) => parseFloat(getComputedStyle(el).fontSize));
    assert.ok(size >= 24, `the link's text is ${size} px`);

    // From the keyboard, as well as by pointer: Enter on the link follows it
    // and does not reach the game.
    await link.focus();
    const [response] = await Promise.all([
      page.waitForEvent('response', (r) => r.url().endsWith('/RESEARCH_BASIS.html')),
      page.keyboard.press('Enter'),
    ]);
    assert.equal(response.status(), 200);
    assert.match(response.headers()['content-type'], /^text\/html/);
    await page.waitForURL(/\/RESEARCH_BASIS\.html$/);
    await page.evaluate(() => document.fonts.ready);

    const { title, sections } = headings();
    const shown = await page.evaluate(() => ({
      charset: document.characterSet,
      lang: document.documentElement.lang,
      title: document.title,
      h1: document.querySelector('h1')?.textContent,
      h2: [...document.querySelectorAll('h2')].map((h) => h.textContent),
      text: document.body.innerText,
      fontLoaded: document.fonts.check('26px "Lumen Research Gothic"', '연구'),
      smallest: Math.min(...[...document.querySelectorAll('main *')]
        .filter((el) => [...el.childNodes].some((n) => n.nodeType === 3 && n.nodeValue.trim()))
        .map((el) => parseFloat(getComputedStyle(el).fontSize))),
    }));
    assert.deepEqual(
      { charset: shown.charset, lang: shown.lang, title: shown.title, h1: shown.h1, h2: shown.h2 },
      { charset: 'UTF-8', lang: 'ko', title, h1: title, h2: sections });
    assert.ok(!shown.text.includes('\uFFFD') && !/[ÃÂê][\u0080-\u00BF]/.test(shown.text), 'the text is not mojibake');
    assert.ok(shown.fontLoaded, 'the note\'s font loaded');
    assert.equal(missingCharacters(path.join(BUILD_WEB_DIR, 'fonts', 'research-font.ttf'), shown.text), '');
    assert.ok(shown.smallest >= 24, `the smallest text is ${shown.smallest} px`);

    const violations = await axeViolations(page);
    assert.deepEqual(violations, [], describeViolations(violations));
    await screenshot(page, 'research-note');

    await page.getByRole('link', { name: back() }).first().click();
    await page.waitForURL(server.url);
    await waitFor(() => page.isVisible('#menu'), { what: 'the menu again' });
  });

  test('at phone, tablet and desktop sizes its lines break between words, and nothing spills', { skip: SKIP }, async (t) => {
    const browser = await launchBrowser();
    t.after(browser.close);
    const { page } = browser;
    await page.goto(server.url + 'RESEARCH_BASIS.html');
    await page.evaluate(() => document.fonts.ready);
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
      // Only a word wider than its whole line (a DOI) may break.
      assert.deepEqual(await brokenWords(page, {
        textSelector: 'main', boxSelector: 'main, h1, h2, h3, p, li, blockquote, table, .back', longWordsMayBreak: true,
      }), [], `${width}x${height}`);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true,
        `${width}x${height}: the page does not scroll across`);
    }
  });
});

describe('the third-party notices', () => {
  test('the menu links to them; they read in Korean and give each linked library its licence', { skip: SKIP }, async (t) => {
    const browser = await launchBrowser();
    t.after(browser.close);
    const { page } = browser;
    await page.goto(server.url);
    await page.waitForSelector('#menu:not([hidden])');

    const link = page.getByRole('link', { name: NOTICES_LINK, exact: true });
    assert.ok(await link.isVisible(), 'the menu shows the link');
    const size = await link.evaluate((el) => parseFloat(getComputedStyle(el).fontSize));
    assert.ok(size >= 24, `the link's text is ${size} px`);

    await link.focus();
    const [response] = await Promise.all([
      page.waitForEvent('response', (r) => r.url().endsWith(`/${path.basename(NOTICES_PAGE)}`)),
      page.keyboard.press('Enter'),
    ]);
    assert.equal(response.status(), 200);
    await page.waitForURL((url) => url.pathname.endsWith(`/${path.basename(NOTICES_PAGE)}`));
    const shown = await page.evaluate(() => ({
      charset: document.characterSet,
      lang: document.documentElement.lang,
      title: document.title,
      text: document.querySelector('pre').innerText,
    }));
    assert.equal(shown.charset, 'UTF-8');
    assert.equal(shown.lang, 'ko');
    assert.equal(shown.title, NOTICES_TITLE);

    // The page shows the built text file line for line; the file itself
    // stays beside it for hosts and tools that want the text.
    const built = fs.readFileSync(NOTICES, 'utf8').replace(/^\uFEFF/, '').replace(/\r\n/g, '\n');
    assert.equal(shown.text.trimEnd(), built.trimEnd(), 'the page shows the built file');
    assert.equal(shown.text.split('\n')[0], NOTICES_TITLE);
    const sources = [...built.matchAll(/Debian source package ([^;)\s]+)/g)].map((m) => m[1]);
    for (const source of LINKED) {
      assert.ok(sources.includes(source), `the notices name ${source}: ${sources.join(', ')}`);
    }
    // FreeType's licence asks for this acknowledgement in the documentation.
    assert.match(built, /Portions of this software are copyright \u00a9 [0-9-]+ The FreeType Project \(www\.freetype\.org\)\.  All rights reserved\./);
    const violations = await axeViolations(page);
    assert.deepEqual(violations, [], describeViolations(violations));

    // Korean lines break between words on a phone as on a desktop; only a
    // word wider than a whole line (an address) may break.
    for (const [width, height] of SIZES) {
      await page.setViewportSize({ width, height });
      const broken = await brokenWords(page, { textSelector: 'pre', longWordsMayBreak: true });
      assert.deepEqual(broken, [], `${width}x${height}`);
      assert.equal(await page.evaluate(() => document.documentElement.scrollWidth <= window.innerWidth), true,
        `${width}x${height}: the page does not scroll across`);
    }

    await page.getByRole('link', { name: back() }).first().click();
    await waitFor(() => page.isVisible('#menu'), { what: 'the menu again' });
  });
});
