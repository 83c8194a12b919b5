// Ten years of play for the benchmarks of the browser's log store: seed()
// runs in the page and adds sessions to the store as the game would have
// written them; historyFiles() writes another device's sessions as the two
// CSV logs, as its downloads or a desktop's session_logs hold them.

const GAME = 'orchard_44_sustained_attention';
const POOL = ['사과', '우산', '열쇠', '모자', '컵', '책', '신발', '가위', '시계', '안경', '냄비', '주전자', '전화기', '숟가락'];

// Runs in the page: adds `count` sessions to the store, one a day or so,
// each with its rounds' per-picture rows, as the game would have written them.
export async function seed(count) {
  const report = window.OrchardReport;
  const game = 'orchard_44_sustained_attention';
  const csv = (fields) => fields.join(',') + '\r\n';
  const pool = ['사과', '우산', '열쇠', '모자', '컵', '책', '신발', '가위', '시계', '안경', '냄비', '주전자', '전화기', '숟가락'];
  const db = await new Promise((resolve, reject) => {
    const req = indexedDB.open(`${game}.logs`);
    req.onsuccess = () => resolve(req.result);
    req.onerror = () => reject(req.error);
  });
  const pad = (n, w = 2) => String(n).padStart(w, '0');
  const time = (ms) => {
    const d = new Date(ms);
    return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}T${pad(d.getUTCHours())}:` +
      `${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
  };
  let records = [
    { file: 'sessions.header', session: '', uid: 'sessions.header', text: csv(report.SESSION_COLUMNS) },
    { file: 'pictures.header', session: '', uid: 'pictures.header', text: csv(report.PICTURE_COLUMNS) },
  ];
  let rows = 0;
  let bytes = 0;
  const start = Date.UTC(2016, 0, 1, 9);
  const flush = () => new Promise((resolve, reject) => {
    const tx = db.transaction(['chunks'], 'readwrite');
    const store = tx.objectStore('chunks');
    for (const r of records) store.add(r);
    tx.oncomplete = resolve;
    tx.onabort = () => reject(tx.error);
    records = [];
  });
  for (let i = 0; i < count; i++) {
    const began = start + Math.floor(i * 365.25 * 10 / count * 86400000) + (i % 7) * 3600000;
    const id = `${time(began)}.${pad((i * 7919) % 1000000, 6)}`;
    const levels = 5 + (i % 6);
    let hits = 0;
    let falses = 0;
    let last = 0;
    for (let level = 1; level <= levels; level++) {
      const length = level <= 7 ? 12 : 16;
      const target = pool[(i + level) % pool.length];
      let text = '';
      last = 0;
      for (let position = 1; position <= length; position++) {
        const isTarget = position % 3 === 2;
        const picture = isTarget ? target : pool[(i + level + position + 1) % pool.length];
        const pressed = isTarget ? (i + level + position) % 5 !== 0 : (i + level * 3 + position) % 11 === 0;
        const outcome = isTarget ? (pressed ? 'hit' : 'miss') : (pressed ? 'false_press' : 'pass');
        if (outcome === 'hit') { hits++; last++; }
        if (outcome === 'false_press') falses++;
        const fields = {
          game, session_started_at: id.slice(0, 19), level, position, picture, target: isTarget ? 1 : 0,
          pressed: pressed ? 1 : 0, outcome, response_ms: pressed ? 380 + ((i + position) % 400) : '',
          shown_ms: level <= 7 ? 1250 : 917, session_id: id,
        };
        text += csv(report.PICTURE_COLUMNS.map((c) => fields[c]));
        rows++;
      }
      bytes += text.length;
      records.push({ file: 'pictures', session: id, uid: `seed:${i}:${level}`, text });
    }
    const ended = began + levels * 20000;
    const session = {
      game, status: 'stopped', started_at: id.slice(0, 19), ended_at: time(ended),
      duration_seconds: Math.floor((ended - began) / 1000), language: 'ko', levels_cleared: levels - 1,
      correct_actions: hits, wrong_actions: falses, hints_used: 0, restarts: 0, score: last,
    };
    records.push({ file: 'sessions', session: id, uid: `seed:${i}`, text: csv(report.SESSION_COLUMNS.map((c) => session[c])) });
    if (records.length >= 3000) await flush();
  }
  await flush();
  db.close();
  return { sessions: count, pictureRows: rows, pictureChars: bytes };
}

// The sessions log and the per-picture log of `count` sessions over ten
// years, one a day or so, played `offsetMinutes` after seed()'s and with
// other microseconds (another device's), as CSV texts with CR LF:
// { sessions, pictures, sessionRows, pictureRows }. `columns` are the two
// files' columns (report-data.js's SESSION_COLUMNS and PICTURE_COLUMNS).
export function historyFiles(count, columns, { offsetMinutes = 30 } = {}) {
  const csv = (fields) => fields.join(',') + '\r\n';
  const pad = (n, w = 2) => String(n).padStart(w, '0');
  const time = (ms) => {
    const d = new Date(ms);
    return `${d.getUTCFullYear()}-${pad(d.getUTCMonth() + 1)}-${pad(d.getUTCDate())}T${pad(d.getUTCHours())}:` +
      `${pad(d.getUTCMinutes())}:${pad(d.getUTCSeconds())}`;
  };
  const sessions = [csv(columns.sessions)];
  const pictures = [csv(columns.pictures)];
  let pictureRows = 0;
  const start = Date.UTC(2016, 0, 1, 9) + offsetMinutes * 60000;
  for (let i = 0; i < count; i++) {
    const began = start + Math.floor(i * 365.25 * 10 / count * 86400000) + (i % 5) * 3600000;
    const id = `${time(began)}.${pad((i * 104729 + 17) % 1000000, 6)}`;
    const levels = 4 + (i % 7);
    let hits = 0;
    let falses = 0;
    let last = 0;
    for (let level = 1; level <= levels; level++) {
      const length = level <= 7 ? 12 : 16;
      const target = POOL[(i + 2 * level) % POOL.length];
      let text = '';
      last = 0;
      for (let position = 1; position <= length; position++) {
        const isTarget = position % 3 === 1;
        const picture = isTarget ? target : POOL[(i + level + position + 3) % POOL.length];
        const pressed = isTarget ? (i + level + position) % 6 !== 0 : (i + level * 5 + position) % 13 === 0;
        const outcome = isTarget ? (pressed ? 'hit' : 'miss') : (pressed ? 'false_press' : 'pass');
        if (outcome === 'hit') { hits++; last++; }
        if (outcome === 'false_press') falses++;
        const fields = {
          game: GAME, session_started_at: id.slice(0, 19), level, position, picture, target: isTarget ? 1 : 0,
          pressed: pressed ? 1 : 0, outcome, response_ms: pressed ? 350 + ((i + 3 * position) % 450) : '',
          shown_ms: level <= 7 ? 1250 : 917, session_id: id,
        };
        text += csv(columns.pictures.map((c) => fields[c]));
        pictureRows++;
      }
      pictures.push(text);
    }
    const ended = began + levels * 21000;
    const session = {
      game: GAME, status: i % 4 === 0 ? 'completed' : 'stopped', started_at: id.slice(0, 19), ended_at: time(ended),
      duration_seconds: Math.floor((ended - began) / 1000), language: 'ko', levels_cleared: levels - 1,
      correct_actions: hits, wrong_actions: falses, hints_used: 0, restarts: 0, score: last,
    };
    sessions.push(csv(columns.sessions.map((c) => session[c])));
  }
  return { sessions: sessions.join(''), pictures: pictures.join(''), sessionRows: count, pictureRows };
}

// Waits at the menu until the store holds `atLeast` digests (made in idle
// time), looking every 2 s, for `limitMs` at most; the seconds it took.
export async function waitForDigests(page, atLeast, limitMs = Infinity) {
  const t = Date.now();
  for (;;) {
    const made = await page.evaluate(() => new Promise((resolve) => {
      const req = indexedDB.open(`${window.__lumenGameFacts.key}.logs`);
      req.onsuccess = () => {
        const r = req.result.transaction(['digests']).objectStore('digests').count();
        r.onsuccess = () => { req.result.close(); resolve(r.result); };
      };
    }));
    if (made >= atLeast || Date.now() - t > limitMs) break;
    await new Promise((r) => setTimeout(r, 2000));
  }
  return (Date.now() - t) / 1000;
}
