// The screens as people see them, from a fresh install reached by clicking: welcome, the set-up
// picker and form, Home with a client card, the Library and the theme dialog, each kept as
// screenshots in Standard and Navy Dark at 1280×800 and 360×640; on every screen, in every dark
// theme, text is measured against its real background (WCAG AA).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startServer, openBrowser, artifacts } from './harness.mjs';
import { contrastFailures, settled } from './contrast.mjs';
import {
  PASSWORD,
  PIN,
  fillAboutYou,
  fillAnswers,
  fillPasswordAndPin,
  next,
  passFirstRunSeeding,
  pick,
  proceed,
  setUp,
  waitForPanel,
} from './first_start.mjs';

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

// A variant's recoloured rules are in place once its block exists; then the page comes to rest.
async function settle() {
  await page.waitForFunction(() => {
    const t = document.documentElement.dataset.theme;
    const variant = ['midnight', 'ocean', 'plum', 'forest', 'charcoal'].includes(t);
    return !variant || document.getElementById('vorta-variant-rules') !== null;
  });
  await settled(page);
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
  await passFirstRunSeeding(page);
  await waitForPanel(page, 'welcome-screen');
  await look('welcome');

  await page.getByRole('button', { name: 'Get Started' }).click();
  await waitForPanel(page, 'setup-picker');
  await look('setup-picker');
  await page.getByRole('button', { name: 'A parent or guardian' }).click();
  await waitForPanel(page, 'parent-signup-screen');
  await look('parent-signup');
  // With no account yet, "Sign in →" leads back to the choice.
  await page.getByRole('button', { name: 'Sign in →' }).click();
  await waitForPanel(page, 'setup-picker');

  await pick(page, 'A solo speech therapist');
  await look('professional-warning', '.mw-dialog');
  await proceed(page);
  await fillAboutYou(page, 'Dana Reyes', 'dana@example.org');
  await look('setup');
  await next(page).click();
  await page.waitForFunction(() => document.querySelector('.setup-step-title')?.textContent?.includes('Step 2 of 3'));
  await fillPasswordAndPin(page, PASSWORD, PASSWORD, PIN);
  await look('setup-password');
  await next(page).click();
  await page.waitForFunction(() => document.querySelector('.setup-step-title')?.textContent?.includes('Step 3 of 3'));
  await fillAnswers(page);
  await page.getByRole('button', { name: 'Create Account' }).click();
  await page.locator('#creds-modal').waitFor();
  await look('credentials', '#creds-modal');
  await page.locator('#creds-modal').getByRole('button', { name: "I've saved it" }).click();
  await page.locator('#owner-key-modal').waitFor();
  await look('owner-key', '#owner-key-modal');
  await page.locator('#owner-key-modal').getByRole('button', { name: "I've saved it" }).click();

  await waitForPanel(page, 'login-screen');
  await look('sign-in');
  await page.locator('#login-screen input[name=email]').fill('dana@example.org');
  await page.locator('#login-screen input[name=password]').fill(PASSWORD);
  await page.locator('#login-screen').getByRole('button', { name: 'Sign In' }).click();
  await waitForPanel(page, 'main-app');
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
  await page.locator('#screen-home .client-card').getByRole('button', { name: '✏️ Edit' }).click();
  await page.locator('#edit-child-modal input[name=name]').waitFor();
  await look('edit-client', '#edit-child-modal');
  await page.keyboard.press('Escape');
  await page.locator('#edit-child-modal').waitFor({ state: 'detached' });
  await page.locator('#screen-home').getByRole('button', { name: '📁 Open Client Directory' }).click();
  await page.locator('#directory-modal .directory-row').first().waitFor();
  await look('directory', '#directory-modal');
  await page.keyboard.press('Escape');
  await page.locator('#directory-modal').waitFor({ state: 'detached' });
  await page.locator('#main-app [data-nav=coverage]').click();
  await page.locator('#coverage-modal').waitFor();
  await look('coverage', '#coverage-modal');
  await page.keyboard.press('Escape');
  await page.locator('#coverage-modal').waitFor({ state: 'detached' });
  for (const [nav, screen] of [
    ['professionals', '#screen-professional .people-row'],
    ['family', '#screen-family .family-intro'],
    ['organization', '#screen-organization input[name=name]'],
  ]) {
    await page.locator(`#main-app [data-nav=${nav}]`).click();
    await page.locator(screen).first().waitFor();
    await look(nav);
  }

  await page.locator('#main-app [data-nav=library]').click();
  await page.locator('#screen-library .library-tile img').first().waitFor();
  await look('library');
  await page.locator('#screen-library').getByRole('button', { name: 'Review Words & Names' }).click();
  await page.locator('#screen-names-review .names-table tbody tr').first().waitFor();
  await look('names-review');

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

// The clinic set-up with "also clinician" shows two recovery codes: each keeps to one line, in
// a wide window and in a narrow one.
test('the clinic credentials sheet shows each recovery code on one line', async () => {
  const clinic = await startServer();
  const narrow = await browser.newPage({ viewport: SIZES[0] });
  try {
    narrow.on('pageerror', (e) => errors.push(String(e)));
    await narrow.goto(clinic.url);
    await passFirstRunSeeding(narrow);
    await setUp(narrow, { kind: 'A clinic or organization', name: 'Mara Lind', email: 'mara@example.org', alsoClinician: true });
    const sheet = narrow.locator('#creds-modal');
    await sheet.waitFor();
    // The note about the two sign-ins comes over the sheet a moment later.
    await narrow.locator('.mw-dialog', { hasText: 'Two sign-ins' }).waitFor();
    await narrow.locator('.mw-dialog .mw-dialog-main').click();
    await narrow.locator('.mw-dialog').waitFor({ state: 'detached' });
    for (const size of SIZES) {
      await narrow.setViewportSize(size);
      const lines = await sheet.locator('dd.code-box').evaluateAll((boxes) =>
        boxes.map((box) => {
          const range = document.createRange();
          range.selectNodeContents(box);
          const tops = new Set([...range.getClientRects()].map((r) => Math.round(r.top)));
          return { code: box.textContent, lines: tops.size, width: Math.round(box.getBoundingClientRect().width) };
        }),
      );
      assert.ok(lines.length >= 3, `recovery codes and the PIN are shown: ${JSON.stringify(lines)}`);
      for (const l of lines) assert.equal(l.lines, 1, `${l.code} on one line at ${size.width} px (box ${l.width} px)`);
      await narrow.screenshot({ path: join(artifacts, `looks-clinic-credentials-${size.width}x${size.height}.png`) });
    }
  } finally {
    await narrow.close();
    await clinic.stop();
  }
  assert.deepEqual(errors, []);
});
