// 짝수 누르기, the series' second game (even_game/), in the series'
// page from its own folder (build/web-even/, make web-build): a round played
// with a touch, a click and keys, its rows in its own store, a round left with
// Escape, and its report over both.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { REPO_DIR, launchBrowser, rowsOf, startServer, storedLog, waitFor } from './helpers.mjs';

const EVEN_DIR = path.join(REPO_DIR, 'build', 'web-even');
const KEY = 'lumen_test_even';
const built = fs.existsSync(path.join(EVEN_DIR, `${KEY}.js`));

// The number on the board, or '' between numbers and off the board.
function numberShown(page) {
  return page.evaluate(() => {
    const hud = document.getElementById('hud');
    const block = document.querySelector('#blocks .block');
    return hud && !hud.hidden && block ? block.textContent : '';
  });
}

test('짝수 누르기 plays a round in the series page and keeps its own logs',
  { skip: !built && `no ${EVEN_DIR} (make web-build)`, timeout: 60000 }, async () => {
    const server = await startServer(EVEN_DIR);
    const browser = await launchBrowser();
    const { page } = browser;
    try {
      await page.goto(server.url);
      await waitFor(() => page.isVisible('#start-button'), { what: 'the menu' });
      assert.equal(await page.title(), '짝수 누르기');
      await page.click('#start-button');

      // Each even number pressed once, in turn by touch, a click, Space and Enter.
      const presses = [
        () => page.touchscreen.tap(640, 400),
        () => page.mouse.click(640, 400),
        () => page.keyboard.press('Space'),
        () => page.keyboard.press('Enter'),
      ];
      const seen = [];
      let position = '';
      await waitFor(async () => {
        if (await page.isVisible('#modal-lines')) return true;
        const place = await page.textContent('#hud-left').catch(() => '');
        const number = await numberShown(page);
        if (number && place !== position) {
          position = place;
          seen.push(Number(number));
          if (Number(number) % 2 === 0) await presses[seen.length % presses.length]();
        }
        return false;
      }, { timeout: 30000, interval: 40, what: 'the round to end' });
      assert.equal(seen.length, 12, `every number seen once: ${seen}`);
      assert.deepEqual(await page.$$eval('#modal-lines li', (li) => li.map((e) => e.textContent)),
        ['짝수에 누른 횟수: 6', '짝수를 놓친 횟수: 0', '홀수에 누른 횟수: 0']);
      await page.click('#modal-primary');
      await waitFor(() => page.isVisible('#start-button'), { what: 'the menu again' });

      // A round left with Escape.
      await page.click('#start-button');
      await waitFor(async () => (await numberShown(page)) !== '', { what: 'a number' });
      await page.keyboard.press('Escape');
      await waitFor(() => page.isVisible('#start-button'), { what: 'the menu after Escape' });

      let rows = [];
      await waitFor(async () => {
        rows = rowsOf(await storedLog(page, 'sessions', KEY));
        return rows.length === 2;
      }, { what: 'both rows in the store' });
      const counts = rows.map((r) => r.split(','))
        .map((f) => [f[0], f[1], ...f.slice(6)].join(','));
      assert.deepEqual(counts, [`${KEY},completed,1,12,0,0,0,6`, `${KEY},stopped,0,0,0,0,0,0`]);
      assert.equal(await storedLog(page, 'sessions'), null, "nothing in the other game's store");

      // Its report: both sessions, latest first.
      await page.click('#report-button');
      await waitFor(() => page.isVisible('#report-body table'), { what: 'the report' });
      const cells = await page.$$eval('#report-body tbody tr',
        (trs) => trs.map((tr) => [...tr.children].slice(1).map((td) => td.textContent)));
      assert.deepEqual(cells, [['그만둠', '0', '0'], ['마침', '12', '0']]);
      assert.deepEqual(browser.pageErrors, []);
    } finally {
      await browser.close();
      await server.close();
    }
  });
