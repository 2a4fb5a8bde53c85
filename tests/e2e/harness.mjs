// Shared by the end-to-end tests: start the real program in serve mode and open it in
// Debian's Chromium through Playwright.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';

export const binary = process.env.MERROWIND_BINARY;
export const artifacts = process.env.MERROWIND_ARTIFACTS ?? join(tmpdir(), 'merrowind-artifacts');
mkdirSync(artifacts, { recursive: true });

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('which', [name]).toString().trim();
    } catch {
      /* try the next name */
    }
  }
  throw new Error('Chromium was not found on PATH; install the chromium package or set CHROMIUM.');
}

/**
 * Starts `merrowind --serve` on a fresh data folder; resolves once it printed its address.
 * With `seeded`, the first start's picture library is stored before any page opens, so the
 * page does not begin with the "loaded successfully" alert.
 */
export async function startServer({ seeded = false } = {}) {
  if (!binary) throw new Error('MERROWIND_BINARY is not set');
  const dataDir = mkdtempSync(join(tmpdir(), 'merrowind-e2e-'));
  const child = spawn(binary, ['--serve', '--data-dir', dataDir], { stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = [];
  const url = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error('no address within 30 s')), 30_000);
    let buffer = '';
    child.stdout.on('data', (chunk) => {
      buffer += chunk;
      let nl;
      while ((nl = buffer.indexOf('\n')) >= 0) {
        const line = buffer.slice(0, nl);
        buffer = buffer.slice(nl + 1);
        lines.push(line);
        const m = line.match(/(http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/);
        if (m) {
          clearTimeout(timer);
          resolve(m[1]);
        }
      }
    });
    child.on('exit', (code) => reject(new Error(`the server ended early (${code})`)));
  });
  const { origin, searchParams } = new URL(url);
  /** A bridge call as the page makes it; rejects with the command's error text. */
  async function call(name, args = {}) {
    const r = await fetch(`${origin}/__bridge/invoke`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Merrowind-Token': searchParams.get('token') },
      body: JSON.stringify({ name, args }),
    });
    const answer = await r.json();
    if (!answer.ok) throw new Error(`${name}: ${answer.error}`);
    return answer.value;
  }
  /** A bridge call that must go through: a refusal ({ok: false}) fails the test with its answer. */
  async function made(name, args = {}) {
    const value = await call(name, args);
    if (value?.ok === false) throw new Error(`${name} refused: ${JSON.stringify(value)}`);
    return value;
  }
  if (seeded) await call('startState');
  return {
    url,
    lines,
    call,
    made,
    async waitForLine(text, ms = 15_000) {
      const end = Date.now() + ms;
      while (Date.now() < end) {
        if (lines.some((l) => l.includes(text))) return true;
        await new Promise((r) => setTimeout(r, 50));
      }
      return false;
    },
    async stop() {
      child.kill('SIGTERM');
      await new Promise((r) => (child.exitCode !== null ? r() : child.on('exit', r)));
      rmSync(dataDir, { recursive: true, force: true });
    },
  };
}

/**
 * A solo practice set up through the core, as the set-up screens would, with its administrator
 * signed in and the terms accepted: where the tests of the signed-in shell begin.
 */
export async function signedInSolo(server, { name = 'Ana Ruiz', email = 'ana@example.org', password = 'Amber-Kettle-Violin-73!' } = {}) {
  await server.call('markWelcomeSeen');
  const questions = Array.from({ length: 7 }, (_, i) => `Question ${i}`);
  const made = await server.call('setupInstallation', {
    kind: 'solo', name, email, password, confirm: password, pin: '24680', questions, answers: questions.map((q) => `answer to ${q}`),
  });
  if (!made.ok) throw new Error(`set-up refused: ${JSON.stringify(made)}`);
  const signedIn = await server.call('login', { email, password });
  if (!signedIn.ok) throw new Error(`sign-in refused: ${JSON.stringify(signedIn)}`);
  await server.call('acceptTerms');
}

/**
 * The first start of a fresh install in `page`: the picture library's notice, the welcome, a
 * solo practice set up through the core (as the set-up screens would), then sign-in on the
 * sign-in panel and the terms accepted by clicking, as a person does.
 */
export async function firstStartSignedIn(page, server, { name = 'Ana Ruiz', email = 'ana@example.org', password }) {
  await page.goto(server.url);
  // The very first start stores the picture library, says so, and starts the page again.
  const seeded = page.locator('.mw-dialog', { hasText: 'Speech Picture Library loaded successfully!' });
  await seeded.waitFor();
  await Promise.all([page.waitForEvent('load'), seeded.locator('.mw-dialog-main').click()]);
  await page.locator('#welcome-screen').waitFor({ state: 'visible' });
  await server.made('markWelcomeSeen');
  const questions = Array.from({ length: 7 }, (_, i) => `Question ${i + 1}`);
  await server.made('setupInstallation', {
    kind: 'solo', name, email, password, confirm: password, pin: '24680', questions, answers: questions.map((q) => `answer to ${q}`),
  });
  await page.reload();
  await page.waitForFunction(() => document.getElementById('login-screen')?.hidden === false);
  await page.locator('#login-screen input[name=email]').fill(email);
  await page.locator('#login-screen input[name=password]').fill(password);
  await page.locator('#login-screen button[type=submit]').click();
  await page.waitForFunction(() => document.getElementById('main-app')?.hidden === false);
  await page.locator('#legal-modal').getByRole('button', { name: 'I Understand & Agree' }).click();
  await page.locator('#legal-modal').waitFor({ state: 'detached' });
}

/** A new page on the signed-in shell, with page errors shown in the test output. */
export async function openMainApp(browser, server, { initScript, viewport = { width: 1280, height: 900 } } = {}) {
  const page = await browser.newPage({ viewport });
  page.on('pageerror', (e) => console.error('[page]', e));
  if (initScript) await page.addInitScript(initScript);
  await page.goto(server.url);
  await page.locator('#main-app').waitFor({ state: 'visible' });
  return page;
}

export async function openBrowser() {
  return chromium.launch({
    executablePath: findChromium(),
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync'],
  });
}
