// The screens as people see them, from a fresh install reached by clicking: welcome, the set-up
// picker and form, Home with a client card, the Library and the theme dialog, each kept as
// screenshots in Standard and Navy Dark at 1280×800 and 360×640; on every screen, in every dark
// theme, text is measured against its real background (WCAG AA).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startServer, openBrowser, artifacts } from './harness.mjs';
import { contrastFailures } from './contrast.mjs';

const PASSWORD = 'Harbour-Lantern-47';
const DARK = ['navy', 'midnight', 'ocean', 'plum', 'forest', 'charcoal'];
const SHOT_THEMES = ['clinic', 'navy'];
const SIZES = [
  { width: 1280, height: 800 },
  { width: 360, height: 640 },
];

let server;
let browser;
let page;
const low = [];
const errors = [];

before(async () => {
  server = await startServer();
  browser = await openBrowser();
  page = await browser.newPage({ viewport: SIZES[0] });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('dialog', (d) => void d.dismiss());
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

const visible = (id) => page.waitForFunction((panel) => document.getElementById(panel)?.hidden === false, id);
// The variant rules are rebuilt 250 ms after style sheets change; the fonts load once.
async function settle() {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => {
    const t = document.documentElement.dataset.theme;
    const variant = ['midnight', 'ocean', 'plum', 'forest', 'charcoal'].includes(t);
    return !variant || document.getElementById('vorta-variant-rules') !== null;
  });
  await page.waitForTimeout(300);
}

/**
 * Shoots `name` in both themes at both sizes and measures its text in every dark theme; the
 * failures are gathered so that one run shows every screen's.
 */
async function look(name, root = 'body') {
  const theme = await page.evaluate(() => document.documentElement.dataset.theme);
  for (const id of DARK) {
    await page.evaluate((t) => window.setAppTheme(t), id);
    await settle();
    for (const f of await contrastFailures(page, root)) low.push(`${name} in ${id}: ${f.where} "${f.text}" ${f.colour} on ${f.background}: ${f.ratio} < ${f.needed}`);
  }
  for (const id of SHOT_THEMES) {
    await page.evaluate((t) => window.setAppTheme(t), id);
    await settle();
    for (const size of SIZES) {
      await page.setViewportSize(size);
      await settle();
      await page.screenshot({ path: join(artifacts, `looks-${name}-${id}-${size.width}x${size.height}.png`) });
    }
    await page.setViewportSize(SIZES[0]);
  }
  await page.evaluate((t) => window.setAppTheme(t), theme);
  await settle();
}

test('from a fresh install by clicking: each screen shot in Standard and Navy Dark, readable in every dark theme', async () => {
  await page.goto(server.url);
  const seeded = page.locator('.mw-dialog', { hasText: 'Speech Picture Library loaded successfully!' });
  await seeded.waitFor();
  await Promise.all([page.waitForEvent('load'), seeded.locator('.mw-dialog-main').click()]);
  await visible('welcome-screen');
  await look('welcome');

  await page.getByRole('button', { name: 'Get Started' }).click();
  await visible('setup-picker');
  await look('setup-picker');

  await page.getByRole('button', { name: 'A solo speech therapist' }).click();
  await page.locator('.mw-dialog').waitFor();
  await look('professional-warning', '.mw-dialog');
  await page.locator('.mw-dialog .mw-dialog-main').click();
  await visible('setup-screen');
  await page.locator('#setup-screen input[name=name]').fill('Dana Reyes');
  await page.locator('#setup-screen input[name=email]').fill('dana@example.org');
  await look('setup');
  await page.locator('#setup-screen').getByRole('button', { name: 'Next →' }).click();
  await page.waitForFunction(() => document.querySelector('.setup-step-title')?.textContent?.includes('Step 2 of 3'));
  await page.locator('#setup-screen input[name=password]').fill(PASSWORD);
  await page.locator('#setup-screen input[name=confirm]').fill(PASSWORD);
  await page.locator('#setup-screen input[name=pin]').fill('24680');
  await look('setup-password');
  await page.locator('#setup-screen').getByRole('button', { name: 'Next →' }).click();
  await page.waitForFunction(() => document.querySelector('.setup-step-title')?.textContent?.includes('Step 3 of 3'));
  const answers = page.locator('#setup-screen .setup-questions input');
  for (let i = 0; i < 7; i++) await answers.nth(i).fill(`answer number ${i + 1}`);
  await page.getByRole('button', { name: 'Create Account' }).click();
  await page.locator('#creds-modal').waitFor();
  await look('credentials', '#creds-modal');
  await page.locator('#creds-modal').getByRole('button', { name: "I've saved it" }).click();
  await page.locator('#owner-key-modal').waitFor();
  await look('owner-key', '#owner-key-modal');
  await page.locator('#owner-key-modal').getByRole('button', { name: "I've saved it" }).click();

  await visible('login-screen');
  await look('sign-in');
  await page.locator('#login-screen input[name=email]').fill('dana@example.org');
  await page.locator('#login-screen input[name=password]').fill(PASSWORD);
  await page.locator('#login-screen').getByRole('button', { name: 'Sign In' }).click();
  await visible('main-app');
  await page.locator('#legal-modal').waitFor();
  await look('terms', '#legal-modal');
  await page.locator('#legal-modal').getByRole('button', { name: 'I Understand & Agree' }).click();
  await page.locator('#legal-modal').waitFor({ state: 'detached' });
  await page.locator('#screen-home .today').waitFor();
  await look('home-empty');

  await page.locator('#main-app [data-nav=addClient]').click();
  await page.locator('#child-form').waitFor();
  await page.waitForFunction(() => document.querySelectorAll('#child-form select[name=professionalId] option').length > 0);
  await page.locator('#child-form input[name=name]').fill('Mila Novak');
  await page.locator('#child-form input[name=dob]').fill('2019-04-12');
  await page.locator('#child-form input[name=nextSession]').fill(await page.evaluate(() => new Date().toLocaleDateString('sv')));
  await look('add-client');
  await page.locator('#child-form').getByRole('button', { name: 'Save Client' }).click();
  const saved = page.locator('.mw-dialog');
  await saved.waitFor();
  await saved.locator('.mw-dialog-main').click();
  await saved.waitFor({ state: 'detached' });
  await page.locator('#screen-home .client-card').first().waitFor();
  await look('home-client');

  await page.locator('#main-app [data-nav=library]').click();
  await page.locator('#screen-library .library-tile img').first().waitFor();
  await look('library');

  await page.locator('#main-app [data-nav=audit]').click();
  await page.locator('#screen-audit table').waitFor();
  await look('audit');

  void page.evaluate(() => window.openThemePicker());
  await page.locator('.theme-picker').waitFor();
  await look('theme-dialog', '.theme-picker');
  await page.keyboard.press('Escape');
  await page.locator('.theme-picker').waitFor({ state: 'detached' });

  assert.deepEqual(errors, [], 'page errors');
  assert.deepEqual(low, [], 'text below WCAG AA');
});
