// The real first start of an installation in Chromium, step by step as a person clicks it:
// the first-run library notice, welcome, the set-up picker and form, the sheets shown once, and
// the sign-in with the terms. Tests of any capability begin here.
import assert from 'node:assert/strict';
import { startServer } from './harness.mjs';

const PANELS = ['welcome-screen', 'setup-picker', 'setup-screen', 'parent-signup-screen', 'login-screen',
  'recover-screen', 'main-app'];
export const PASSWORD = 'Harbour-Lantern-47';
export const PIN = '24680';

// A fresh installation with a page on it; both go when the test ends.
export async function freshStart(browser, t) {
  const server = await startServer();
  const page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  t.after(async () => {
    await page.close();
    await server.stop();
  });
  page.on('dialog', (d) => void d.dismiss()); // the platform's boxes are never used; a stray one fails below
  // Counts the deferred bundle's start signal in every page life.
  await page.addInitScript(() => {
    window.appStarts = 0;
    window.addEventListener('vorta-app-started', () => window.appStarts++);
  });
  await page.goto(server.url);
  await passFirstRunSeeding(page);
  return page;
}

export const SEEDED = 'Speech Picture Library loaded successfully!';

// The very first start stores the picture library, says so, and starts the page again.
export async function passFirstRunSeeding(page) {
  const alert = page.locator('.mw-dialog', { hasText: SEEDED });
  await alert.waitFor();
  await Promise.all([page.waitForEvent('load'), alert.locator('.mw-dialog-main').click()]);
}

// Shown panels by their hidden flag: a panel whose content belongs to another part of the
// program may still be empty here, and an empty panel has no size to be "visible" by.
export function visiblePanels(page) {
  return page.evaluate((ids) => ids.filter((id) => !document.getElementById(id).hidden), PANELS);
}

export async function waitForPanel(page, id) {
  await page.waitForFunction((panel) => document.getElementById(panel)?.hidden === false, id);
  assert.deepEqual(await visiblePanels(page), [id]);
}

export async function getStarted(page) {
  await waitForPanel(page, 'welcome-screen');
  await page.getByRole('button', { name: 'Get Started' }).click();
  await waitForPanel(page, 'setup-picker');
}

export const dialog = (page) => page.locator('.mw-dialog');

export async function pick(page, title) {
  await page.getByRole('button', { name: title }).click();
  await dialog(page).waitFor();
  assert.match(await dialog(page).locator('.mw-dialog-title').innerText(), /Professional Account Warning/);
  assert.match(await dialog(page).innerText(), /Are you a practicing clinician, educator, or clinic owner\?/);
  assert.match(await dialog(page).innerText(), /Proceed as a professional\?/);
}

export async function proceed(page) {
  await dialog(page).locator('.mw-dialog-main').click();
  await waitForPanel(page, 'setup-screen');
}

export const status = (page) => page.locator('#setup-screen .status-line');
export const stepTitle = (page) => page.locator('#setup-screen .setup-step-title');
export const next = (page) => page.locator('#setup-screen').getByRole('button', { name: 'Next →' });

export async function fillAboutYou(page, name, email) {
  await page.locator('#setup-screen input[name=name]').fill(name);
  await page.locator('#setup-screen input[name=email]').fill(email);
}

export async function fillPasswordAndPin(page, password, confirm, pin) {
  await page.locator('#setup-screen input[name=password]').fill(password);
  await page.locator('#setup-screen input[name=confirm]').fill(confirm);
  await page.locator('#setup-screen input[name=pin]').fill(pin);
}

/** The answer the set-up gives to its question in row `i` (0 to 6). */
export const setupAnswer = (i) => `answer number ${i + 1}`;

export async function fillAnswers(page) {
  const answers = page.locator('#setup-screen .setup-questions input');
  assert.equal(await answers.count(), 7);
  for (let i = 0; i < 7; i++) await answers.nth(i).fill(setupAnswer(i));
}

// The whole set-up form of one kind, up to the sheets shown once.
export async function setUp(page, { kind, name, email, alsoClinician = false }) {
  await getStarted(page);
  await pick(page, kind);
  await proceed(page);
  await fillAboutYou(page, name, email);
  if (alsoClinician) await page.getByLabel('I am also a practicing clinician (SLP) and will see clients myself').check();
  await next(page).click();
  await page.waitForFunction(() => document.querySelector('.setup-step-title')?.textContent?.includes('Step 2 of 3'));
  await fillPasswordAndPin(page, PASSWORD, PASSWORD, PIN);
  await next(page).click();
  await page.waitForFunction(() => document.querySelector('.setup-step-title')?.textContent?.includes('Step 3 of 3'));
  await fillAnswers(page);
  await page.getByRole('button', { name: 'Create Account' }).click();
}

// The credentials sheet ("Save These Now"), shown once; its "I've saved it" leads on.
export async function passCredentials(page, { email, roleLabel }) {
  const sheet = page.locator('#creds-modal');
  await sheet.waitFor();
  const text = await sheet.innerText();
  assert.match(text, /Save These Now/);
  assert.match(text, /⚠️ This will not be shown again\./);
  assert.equal(await sheet.getByTestId('creds-email').innerText(), email);
  assert.ok(text.includes(roleLabel), `${roleLabel} in ${text}`);
  assert.match(await sheet.getByTestId('creds-recovery').innerText(), /^[A-HJ-NP-Z2-9]{4}(-[A-HJ-NP-Z2-9]{4}){3}$/);
  assert.equal(await sheet.getByTestId('creds-pin').innerText(), PIN);
  return sheet;
}

// The Owner Recovery Key sheet, then the sign-in panel; answers the key.
export async function passOwnerKey(page) {
  const sheet = page.locator('#owner-key-modal');
  await sheet.waitFor();
  assert.match(await sheet.innerText(), /Owner Recovery Key/);
  assert.match(await sheet.innerText(), /⚠️ This will never be shown again\./);
  const key = await sheet.locator('.owner-key').innerText();
  assert.match(key, /^VORTA(-[A-HJ-NP-Z2-9]{4}){5}$/);
  await sheet.getByRole('button', { name: "I've saved it" }).click();
  await waitForPanel(page, 'login-screen');
  return key;
}

// The sign-in form; with several accounts under one e-mail, the account picker chooses. An
// administrator accepts the terms, which are asked once the shell is open.
export async function signIn(page, email, { pickWorkspace, terms = true, password = PASSWORD } = {}) {
  const form = page.locator('#login-screen');
  await form.locator('input[name=email]').fill(email);
  await form.locator('input[name=password]').fill(password);
  await form.getByRole('button', { name: 'Sign In' }).click();
  if (pickWorkspace) {
    const picker = page.locator('#workspace-picker-modal');
    await picker.waitFor();
    const choices = picker.locator('.account-choice');
    assert.equal(await choices.count(), 2);
    await choices.filter({ hasText: pickWorkspace }).click();
  }
  await waitForPanel(page, 'main-app');
  if (!terms) return;
  const sheet = page.locator('#legal-modal');
  await sheet.waitFor();
  await sheet.getByRole('button', { name: 'I Understand & Agree' }).click();
  await sheet.waitFor({ state: 'detached' });
}

// Set-up of one kind through both sheets, then sign-in.
export async function setUpAndSignIn(page, who) {
  await setUp(page, who);
  await (await passCredentials(page, { email: who.email, roleLabel: who.roleLabel })).getByRole('button', { name: "I've saved it" }).click();
  await passOwnerKey(page);
  await signIn(page, who.email, { terms: who.terms });
}
