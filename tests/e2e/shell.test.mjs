// The start document in a browser: the first panel, the content-security rule, the bridge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startServer, openBrowser, artifacts } from './harness.mjs';

let server;
let browser;
before(async () => {
  server = await startServer({ seeded: true });
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

const PANELS = ['welcome-screen', 'setup-picker', 'setup-screen', 'parent-signup-screen', 'login-screen',
  'recover-screen', 'main-app'];

test('the start document shows exactly one panel, the welcome panel, and reports ready', async () => {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.locator('#welcome-screen').waitFor({ state: 'visible' });
  const visible = await Promise.all(PANELS.map((id) => page.locator(`#${id}`).isVisible()));
  assert.deepEqual(visible, PANELS.map((id) => id === 'welcome-screen'));
  assert.match(await page.locator('#welcome-screen').innerText(), /Your all-in-one speech therapy workspace\./);
  assert.ok(await server.waitForLine('Merrowind UI ready'), 'the host never heard that the UI is ready');
  assert.ok(!page.url().includes('token='), 'the token stays out of the address bar');
  await page.screenshot({ path: join(artifacts, 'browser-start.png') });
  await page.close();
});

test('a reload keeps the bridge working without the token in the address', async () => {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.locator('#welcome-screen').waitFor({ state: 'visible' });
  await server.waitForLine('Merrowind UI ready');
  const before = server.lines.filter((l) => l.includes('Merrowind UI ready')).length;
  await page.reload();
  await page.locator('#welcome-screen').waitFor({ state: 'visible' });
  const end = Date.now() + 10_000;
  while (server.lines.filter((l) => l.includes('Merrowind UI ready')).length <= before && Date.now() < end)
    await new Promise((r) => setTimeout(r, 50));
  assert.ok(server.lines.filter((l) => l.includes('Merrowind UI ready')).length > before);
  await page.close();
});

test('the content-security rule stops the page from reaching any other address', async () => {
  const page = await browser.newPage();
  const blocked = [];
  page.on('console', (m) => {
    if (/Content Security Policy/i.test(m.text())) blocked.push(m.text());
  });
  await page.goto(server.url);
  await page.locator('#welcome-screen').waitFor({ state: 'visible' });
  const outcome = await page.evaluate(async () => {
    try {
      await fetch('http://127.0.0.2:9/outside');
      return 'reached';
    } catch {
      return 'refused';
    }
  });
  assert.equal(outcome, 'refused');
  assert.ok(blocked.length > 0, 'the refusal came from the content-security rule');
  await page.close();
});

test('nothing is spoken aloud: the silent voice ends each utterance and notes its text as a recording to make', async () => {
  const page = await browser.newPage();
  await page.goto(server.url);
  await page.locator('#welcome-screen').waitFor({ state: 'visible' });
  const seen = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const u = new SpeechSynthesisUtterance('  Say the word sun  ');
        let ended = false;
        u.onend = () => {
          ended = true;
        };
        speechSynthesis.speak(u);
        const insideSpeak = ended;
        // Timers run in the order they were set, so this one runs after the voice's end.
        setTimeout(() => resolve({ insideSpeak, ended, voices: speechSynthesis.getVoices().length, hasSpeech: window.APP_HAS_SPEECH }), 0);
      }),
  );
  assert.deepEqual(seen, { insideSpeak: false, ended: true, voices: 0, hasSpeech: false });
  let csv = '';
  for (let i = 0; i < 50 && !csv.includes('Say the word sun'); i++) {
    csv = (await server.call('vortaMissingVoiceCSV')).text;
    if (!csv.includes('Say the word sun')) await new Promise((r) => setTimeout(r, 100));
  }
  assert.match(csv, /"Say the word sun"/);
  assert.doesNotMatch(csv, /" {2}Say the word sun/);
  await page.close();
});
