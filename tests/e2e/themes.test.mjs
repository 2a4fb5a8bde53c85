// Colour themes and quiet mode in Chromium: the theme in the start document before any script,
// every theme on the signed-in shell (screenshots kept as artefacts), the theme dialog's preview,
// cancel and audit entry, directly written colours restored exactly, the former id "sunset", and
// quiet mode silencing synthesised sound and confetti while recordings still play.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { startServer, openBrowser, artifacts, binary } from './harness.mjs';

const THEMES = [
  { id: 'clinic', name: 'Standard', sidebar: '#ffffff', background: '#f4f5f7', dark: false },
  { id: 'navy', name: 'Navy Dark', sidebar: '#08101e', background: '#0c1424', dark: true },
  { id: 'teal', name: 'Clinical Teal', sidebar: '#f7fbfa', background: '#eef4f3', dark: false },
  { id: 'graphite', name: 'Graphite', sidebar: '#181b21', background: '#f1f2f4', dark: false },
  { id: 'stone', name: 'Sand & Slate', sidebar: '#faf8f4', background: '#f4f1ec', dark: false },
  { id: 'midnight', name: 'Midnight', sidebar: '#060b16', background: '#0a1020', dark: true },
  { id: 'ocean', name: 'Deep Ocean', sidebar: '#04141a', background: '#071b22', dark: true },
  { id: 'plum', name: 'Plum Night', sidebar: '#110a1d', background: '#160f25', dark: true },
  { id: 'forest', name: 'Forest Night', sidebar: '#06130f', background: '#0a1a15', dark: true },
  { id: 'charcoal', name: 'Charcoal', sidebar: '#0b0c0f', background: '#111317', dark: true },
];
const PASSWORD = 'Quiet-Harbor-Lamp-42!';
const EMAIL = 'ana@example.org';

const rgb = (hex) => `rgb(${[1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16)).join(', ')})`;

// Calls the core through the bridge as the page does, with the launch token.
async function call(url, name, args = {}) {
  const { origin, searchParams } = new URL(url);
  const r = await fetch(`${origin}/__bridge/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Merrowind-Token': searchParams.get('token') },
    body: JSON.stringify({ name, args }),
  });
  const answer = await r.json();
  if (!answer.ok) throw new Error(`${name}: ${answer.error}`);
  return answer.value;
}

async function signUpAdministrator(url) {
  // The first start stores the built-in picture library (and says so once); that is done here.
  await call(url, 'startState');
  await call(url, 'markWelcomeSeen');
  const questions = Array.from({ length: 7 }, (_, i) => `Question ${i}`);
  const made = await call(url, 'setupInstallation', {
    kind: 'solo', name: 'Ana Ruiz', email: EMAIL, password: PASSWORD, confirm: PASSWORD, pin: '24680',
    questions, answers: questions.map((q) => `answer to ${q}`),
  });
  assert.ok(made.ok, JSON.stringify(made));
  const signedIn = await call(url, 'login', { email: EMAIL, password: PASSWORD });
  assert.ok(signedIn.ok, JSON.stringify(signedIn));
  // The terms are accepted once, so their sheet does not lie over the shell.
  await call(url, 'acceptTerms');
}

async function auditRows(url, action) {
  const view = await call(url, 'auditLogView', { limit: 1000 });
  assert.notEqual(view.ok, false, JSON.stringify(view));
  return view.rows.filter((r) => r.action === action);
}

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await openBrowser();
  await signUpAdministrator(server.url);
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

async function openShell() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on('pageerror', (e) => console.error('[page]', e));
  await page.goto(server.url);
  await page.locator('#main-app').waitFor({ state: 'visible' });
  await page.waitForFunction(() => typeof window.openThemePicker === 'function' && document.querySelector('.sidebar'));
  return page;
}

// The variant rules are rebuilt 250 ms after style sheets arrive; give them time to settle.
const settle = (page) => page.waitForTimeout(400);

test('the start document carries the stored theme before any script runs', async () => {
  const start = await (await fetch(new URL('/', server.url))).text();
  assert.match(start, /<html data-theme="clinic"/);
  await call(server.url, 'setAppTheme', { id: 'navy' });
  try {
    assert.match(await (await fetch(new URL('/', server.url))).text(), /<html data-theme="navy"/);
    // No script at all: the style sheets alone paint the Navy Dark page.
    const context = await browser.newContext({ javaScriptEnabled: false });
    const page = await context.newPage();
    await page.goto(server.url);
    assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), rgb('#0c1424'));
    await context.close();
  } finally {
    await call(server.url, 'setAppTheme', { id: 'clinic' });
  }
});

test('every theme on the signed-in shell: its page and side bar colours, kept as screenshots', async () => {
  const page = await openShell();
  const navySurface = [];
  for (const t of THEMES) {
    await page.evaluate((id) => window.setAppTheme(id), t.id);
    await settle(page);
    const seen = await page.evaluate(() => ({
      theme: document.documentElement.dataset.theme,
      dark: document.documentElement.classList.contains('theme-dark'),
      body: getComputedStyle(document.body).backgroundColor,
      sidebar: getComputedStyle(document.querySelector('.sidebar')).backgroundColor,
      surface: getComputedStyle(document.documentElement).getPropertyValue('--surface').trim(),
      topBar: document.querySelector('meta[name="theme-color"]')?.content,
      variantRules: document.getElementById('vorta-variant-rules')?.textContent.length ?? 0,
    }));
    assert.equal(seen.theme, t.id);
    assert.equal(seen.dark, t.dark, `${t.id} dark`);
    assert.equal(seen.body, rgb(t.background), `${t.id} page background`);
    assert.equal(seen.sidebar, rgb(t.sidebar), `${t.id} side bar`);
    assert.equal(seen.topBar, t.dark ? t.sidebar : '#ffffff', `${t.id} top bar`);
    if (t.id === 'navy') navySurface.push(seen.surface);
    const variant = t.dark && t.id !== 'navy';
    assert.equal(seen.variantRules > 0, variant, `${t.id} variant rules`);
    // The variant recolours Navy Dark's own surfaces: a card is not navy in Plum Night.
    if (variant) assert.notEqual(seen.surface, navySurface[0], `${t.id} recoloured surface`);
    assert.equal(await call(server.url, 'getAppTheme'), t.id);
    await page.screenshot({ path: join(artifacts, `theme-${t.id}.png`) });
  }
  for (const id of ['clinic', 'navy']) {
    await page.evaluate((i) => window.setAppTheme(i), id);
    void page.evaluate(() => window.openThemePicker());
    await page.locator('.theme-picker').waitFor();
    await page.waitForTimeout(250); // past the fade-in
    await page.screenshot({ path: join(artifacts, `theme-picker-${id}.png`) });
    await page.keyboard.press('Escape');
    await page.locator('.theme-picker').waitFor({ state: 'detached' });
  }
  await page.evaluate(() => window.setAppTheme('clinic'));
  await page.close();
});

test('style rules added later are recoloured 250 ms after the last one, only while a variant is on', async () => {
  const page = await openShell();
  await page.evaluate(() => {
    window.resizes = 0;
    window.addEventListener('resize', () => window.resizes++);
  });
  await page.evaluate(() => window.setAppTheme('midnight'));
  assert.equal(await page.evaluate(() => window.resizes), 1, 'the screens hear that their size may have changed');
  await settle(page);
  const block = () => page.evaluate(() => document.getElementById('vorta-variant-rules')?.textContent ?? null);
  const probeColour = () => page.evaluate(() => getComputedStyle(document.getElementById('late-probe')).backgroundColor);
  await page.evaluate(() => {
    const probe = document.createElement('div');
    probe.id = 'late-probe';
    probe.className = 'late-rule';
    document.querySelector('.screens').append(probe);
    for (const [i, colour] of ['#ff0000', '#1a2740'].entries()) {
      const style = document.createElement('style');
      style.textContent = `:root.theme-dark .late-rule { background-color: ${colour}; min-height: ${i}px; }`;
      document.head.append(style);
    }
  });
  await page.waitForTimeout(100);
  assert.doesNotMatch(await block(), /late-rule/, 'not before 250 ms have passed');
  assert.equal(await probeColour(), rgb('#1a2740'));
  await page.waitForFunction(() => document.getElementById('vorta-variant-rules')?.textContent.includes('late-rule'));
  const rebuilt = await block();
  assert.match(rebuilt, /:root\.theme-dark\[data-theme="midnight"\] \.late-rule \{ background-color: rgb\(/);
  assert.notEqual(await probeColour(), rgb('#1a2740'), 'the navy colour is recoloured for Midnight');
  assert.equal((rebuilt.match(/late-rule/g) ?? []).length, 1, 'the red rule is a signal colour and is not copied');

  // A light theme has no variant rules, and a rule added then does not bring them back.
  await page.evaluate(() => window.setAppTheme('teal'));
  assert.equal(await block(), null);
  await page.evaluate(() => {
    const style = document.createElement('style');
    style.textContent = ':root.theme-dark .late-rule { color: #0c1424; }';
    document.head.append(style);
  });
  await page.waitForTimeout(400);
  assert.equal(await block(), null);
  await page.evaluate(() => window.setAppTheme('clinic'));
  await page.close();
});

test('the theme dialog previews at once; cancelling in every way restores the earlier theme and writes nothing', async () => {
  await call(server.url, 'setAppTheme', { id: 'teal' });
  const page = await openShell();
  const entriesBefore = (await auditRows(server.url, 'change_theme')).length;
  const shown = () => page.evaluate(() => document.documentElement.dataset.theme);
  assert.equal(await shown(), 'teal');

  const ways = {
    Cancel: () => page.locator('.theme-picker-cancel').click(),
    'the close button': () => page.locator('.theme-picker-close').click(),
    Escape: () => page.keyboard.press('Escape'),
    'a click beside the dialog': () => page.locator('.theme-picker-backdrop').click({ position: { x: 8, y: 8 } }),
  };
  for (const [way, cancel] of Object.entries(ways)) {
    const answer = page.evaluate(() => window.openThemePicker());
    await page.locator('.theme-picker').waitFor();
    assert.equal(await page.locator('.theme-card').count(), 10);
    assert.match(await page.locator('.theme-picker').innerText(), /Pick a look for this device\. You can see it straight away; therapy screens keep the same layout\./);
    for (const id of ['navy', 'stone', 'midnight']) {
      await page.locator(`.theme-card[data-theme-id="${id}"]`).click();
      assert.equal(await shown(), id, `tapping ${id} shows it at once`);
    }
    await cancel();
    assert.equal(await answer, null, way);
    await page.locator('.theme-picker').waitFor({ state: 'detached' });
    assert.equal(await shown(), 'teal', `${way} restores the theme that was on before`);
    assert.equal(await call(server.url, 'getAppTheme'), 'teal');
  }
  assert.equal((await auditRows(server.url, 'change_theme')).length, entriesBefore, 'no audit entry for a cancelled dialog');

  // "Use this theme" stores it and writes one entry; choosing the same theme again writes none.
  let answer = page.evaluate(() => window.openThemePicker());
  await page.locator('.theme-card[data-theme-id="plum"]').click();
  await page.locator('.theme-picker-use').click();
  assert.equal(await answer, 'plum');
  assert.equal(await call(server.url, 'getAppTheme'), 'plum');
  const entries = await auditRows(server.url, 'change_theme');
  assert.equal(entries.length, entriesBefore + 1);
  assert.equal(entries[0].details, 'Theme: Plum Night');
  assert.equal(entries[0].userEmail, EMAIL);

  answer = page.evaluate(() => window.openThemePicker());
  await page.locator('.theme-picker-use').click();
  assert.equal(await answer, 'plum');
  assert.equal((await auditRows(server.url, 'change_theme')).length, entriesBefore + 1);

  await page.evaluate(() => window.setAppTheme('clinic'));
  await page.close();
});

test('Navy Dark recolours directly written colours; Standard gives every one back exactly', async () => {
  const page = await openShell();
  await page.evaluate(() => {
    const box = document.createElement('div');
    box.id = 'direct-colours';
    box.innerHTML = `
      <div id="card" style="background:#fff;color:#222;border:1px solid #ddd;outline:2px solid gainsboro;caret-color:black">card</div>
      <div id="pastel" style="background-color: rgb(230 246 236); color: rgba(20, 30, 45, 1)">pastel</div>
      <div id="warning" style="color: #c73434; background-image: linear-gradient(white, whitesmoke)">warning</div>
      <div id="shadowy" style="background-color: rgba(0,0,0,0.4); color: #0008">shadow</div>
      <div id="variable" style="background: var(--surface); color: var(--text)">variable</div>
      <div id="picture" style="background-image: url('white.png'); border-top-color: #EEEEEE80">picture</div>
      <div id="percent" style="color: rgb(10%, 10%, 10%); border-left-color: snow !important">percent</div>
      <svg id="drawing" width="60" height="20"><rect id="shape" width="60" height="20" fill="white" stroke="#ccc"></rect>
        <text id="label" x="4" y="14" fill="black" style="stroke: ivory">A</text></svg>
      <div data-theme-exempt><div id="exempt" style="background:#ffffff;color:#000">exempt</div></div>`;
    document.querySelector('.screens')?.prepend(box);
  });
  const snapshot = () =>
    page.evaluate(() =>
      Object.fromEntries(
        Array.from(document.querySelectorAll('#direct-colours [id]')).map((el) => [
          el.id,
          { style: el.getAttribute('style'), fill: el.getAttribute('fill'), stroke: el.getAttribute('stroke') },
        ]),
      ),
    );
  const original = await snapshot();

  await page.evaluate(() => window.setAppTheme('navy'));
  const dark = await snapshot();
  const style = (id, prop) => page.evaluate(([i, p]) => document.getElementById(i).style.getPropertyValue(p), [id, prop]);

  // White on an element becomes lightness 0.155 at hue 220°, saturation 0.32: rgb(27, 35, 52).
  assert.equal(await style('card', 'background-color'), 'rgb(27, 35, 52)');
  assert.notEqual(await style('card', 'color'), 'rgb(34, 34, 34)');
  assert.notEqual(await style('card', 'border-top-color'), 'rgb(221, 221, 221)');
  assert.notEqual(await style('card', 'outline-color'), 'gainsboro');
  assert.notEqual(await style('card', 'caret-color'), 'black');
  assert.notEqual(dark.pastel.style, original.pastel.style);
  assert.equal(await style('warning', 'color'), 'rgb(199, 52, 52)', 'a red warning text stays red');
  assert.doesNotMatch(await style('warning', 'background-image'), /255, 255, 255/);
  assert.equal(dark.shadowy.style, original.shadowy.style, 'faint dark colours stay');
  assert.equal(dark.variable.style, original.variable.style, 'shared colour variables stay');
  assert.match(await style('picture', 'background-image'), /white\.png/);
  assert.notEqual(await style('picture', 'border-top-color'), 'rgba(238, 238, 238, 0.5)');
  assert.match(await style('picture', 'border-top-color'), /^rgba\(.*, 0\.5\)$/, 'opacity is kept');
  assert.notEqual(dark.percent.style, original.percent.style);
  assert.match(dark.percent.style, /!important/);
  assert.notEqual(dark.shape.fill, 'white');
  assert.notEqual(dark.shape.stroke, '#ccc');
  assert.notEqual(dark.label.fill, 'black', 'text in a drawing is read as text');
  assert.equal(dark.exempt.style, original.exempt.style, 'an exempt region is left alone');

  // Never mapped twice: another change on the element leaves its colours as they were mapped.
  await page.evaluate(() => (document.getElementById('card').style.width = '200px'));
  await page.waitForTimeout(50);
  assert.equal(await style('card', 'background-color'), 'rgb(27, 35, 52)');
  await page.evaluate(() => document.getElementById('card').style.removeProperty('width'));

  // A colour the page writes while dark is mapped, and that new value is what comes back.
  await page.evaluate(() => (document.getElementById('pastel').style.color = 'black'));
  await page.evaluate(() => {
    const late = document.createElement('div');
    late.id = 'late';
    late.setAttribute('style', 'background: ghostwhite');
    document.getElementById('direct-colours').append(late);
  });
  await page.waitForTimeout(50);
  assert.notEqual(await style('pastel', 'color'), 'black');
  assert.notEqual(await style('late', 'background-color'), 'ghostwhite');
  await page.screenshot({ path: join(artifacts, 'theme-direct-colours-navy.png') });

  // Midnight recolours from the originals, not from Navy's colours.
  await page.evaluate(() => window.setAppTheme('midnight'));
  assert.notEqual(await style('card', 'background-color'), 'rgb(27, 35, 52)');

  await page.evaluate(() => window.setAppTheme('clinic'));
  const back = await snapshot();
  for (const id of Object.keys(original)) {
    if (id === 'pastel') continue;
    assert.deepEqual(back[id], original[id], `${id} restored exactly`);
  }
  assert.equal(await style('pastel', 'color'), 'black');
  assert.equal(await style('pastel', 'background-color'), 'rgb(230, 246, 236)');
  assert.equal(await style('late', 'background-color'), 'ghostwhite');
  await page.close();
});

// A server on a data folder the test prepared.
async function serveFolder(dataDir) {
  const child = spawn(binary, ['--serve', '--data-dir', dataDir], { stdio: ['ignore', 'pipe', 'inherit'] });
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no address within 30 s')), 30_000);
    let buffer = '';
    child.stdout.on('data', (chunk) => {
      buffer += chunk;
      const m = buffer.match(/(http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => reject(new Error(`the server ended early (${code})`)));
  });
  const stop = async () => {
    child.kill('SIGTERM');
    await new Promise((r) => (child.exitCode !== null ? r() : child.on('exit', r)));
  };
  return { url, stop };
}

const sqlite = (file, statement) =>
  execFileSync('python3', ['-c', 'import sqlite3,sys; c=sqlite3.connect(sys.argv[1]); r=c.execute(sys.argv[2]).fetchall(); c.commit(); print(r[0][0] if r else "")', file, statement])
    .toString()
    .trim();

test('a device that stored the former id "sunset" opens in Sand & Slate and stores stone', async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'merrowind-e2e-sunset-'));
  const file = join(dataDir, 'merrowind.sqlite3');
  try {
    const first = await serveFolder(dataDir);
    await call(first.url, 'startState'); // the first start's library, out of the way
    await first.stop();
    sqlite(file, "INSERT OR REPLACE INTO kv(key, value) VALUES ('vorta_theme', 'sunset')");

    const again = await serveFolder(dataDir);
    try {
      const page = await browser.newPage();
      await page.goto(again.url);
      // Whatever panel a first start shows.
      await page.locator('.panel:not([hidden])').waitFor({ state: 'visible' });
      assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'stone');
      assert.equal(await page.evaluate(() => window.getAppTheme()), 'stone');
      assert.equal(await page.evaluate(() => getComputedStyle(document.body).backgroundColor), rgb('#f4f1ec'));
      await page.screenshot({ path: join(artifacts, 'theme-stone-first-start.png') });
      await page.close();
    } finally {
      await again.stop();
    }
    assert.equal(sqlite(file, "SELECT value FROM kv WHERE key = 'vorta_theme'"), 'stone');
  } finally {
    rmSync(dataDir, { recursive: true, force: true });
  }
});

test('quiet mode: synthesised sound is silent and confetti does nothing, recordings still play', async () => {
  const page = await openShell();
  // A real click: the page may then start sound.
  await page.locator('.sidebar-brand').click();
  const loudness = () =>
    page.evaluate(async () => {
      const ctx = window.vortaSynth.context();
      await ctx.resume();
      const analyser = ctx.createAnalyser();
      analyser.fftSize = 2048;
      window.vortaSynth.output().connect(analyser);
      window.vortaSynth.fanfare();
      const samples = new Float32Array(analyser.fftSize);
      let peak = 0;
      const end = performance.now() + 700;
      while (performance.now() < end) {
        analyser.getFloatTimeDomainData(samples);
        for (const s of samples) peak = Math.max(peak, Math.abs(s));
        await new Promise((r) => setTimeout(r, 20));
      }
      window.vortaSynth.output().disconnect(analyser);
      return peak;
    });
  const confettiCanvases = () =>
    page.evaluate(async () => {
      window.vortaConfetti();
      await new Promise((r) => setTimeout(r, 150));
      return document.querySelectorAll('body > canvas').length;
    });

  assert.equal(await page.evaluate(() => window.vortaQuiet()), false);
  assert.ok((await loudness()) > 0.01, 'the fanfare is heard while quiet mode is off');

  void page.evaluate(() => window.toggleQuietMode());
  await page.locator('.mw-dialog').waitFor();
  assert.match(await page.locator('.mw-dialog').innerText(), /🔇 Quiet mode/);
  assert.match(
    await page.locator('.mw-dialog-message').innerText(),
    /^Quiet mode is ON: no game sound effects and no confetti\. Words, syllables and all speech still play\.$/,
  );
  assert.equal(await page.locator('.mw-dialog-message strong').innerText(), 'ON');
  await page.locator('.mw-dialog-main').click();
  await page.locator('.mw-dialog').waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => window.vortaQuiet()), true);
  assert.equal(await call(server.url, 'vortaQuiet'), true);
  const entries = await auditRows(server.url, 'quiet_mode');
  assert.equal(entries[0]?.details, 'Quiet mode: ON');

  assert.equal(await loudness(), 0, 'the success fanfare is silent');
  assert.equal(await confettiCanvases(), 0, 'confetti does nothing');
  // The word recording that follows still plays.
  const played = await page.evaluate(async () => {
    const word = new Audio('/dev-pictures/phrases/a-wet-window.mp3');
    await word.play();
    await new Promise((r) => setTimeout(r, 400));
    const facts = { paused: word.paused, time: word.currentTime, muted: word.muted, volume: word.volume };
    word.pause();
    return facts;
  });
  assert.deepEqual({ ...played, time: played.time > 0.1 }, { paused: false, time: true, muted: false, volume: 1 });

  // A new page life keeps the device's choice.
  await page.reload();
  await page.locator('#main-app').waitFor({ state: 'visible' });
  await page.waitForFunction(() => window.vortaQuiet?.() === true);

  void page.evaluate(() => window.toggleQuietMode());
  await page.locator('.mw-dialog-message', { hasText: 'game sounds and confetti are back' }).waitFor();
  assert.equal(await page.locator('.mw-dialog-message').innerText(), 'Quiet mode is off: game sounds and confetti are back.');
  await page.locator('.mw-dialog-main').click();
  await page.locator('.sidebar-brand').click();
  assert.ok((await loudness()) > 0.01, 'sound effects are back');
  assert.ok((await confettiCanvases()) > 0, 'confetti is back');
  const after = await auditRows(server.url, 'quiet_mode');
  assert.equal(after[0].details, 'Quiet mode: off');
  await page.close();
});
