// Clients in Chromium: a solo practitioner adds a client without choosing a clinician and becomes
// its clinician; a client added with both caregiver logins shows two credentials sheets one after
// the other, and the new parent signs in and sees exactly that child. The installation is set up
// through the core, as the set-up screens would; everything after that goes through the screens.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startServer, openBrowser, artifacts, firstStartSignedIn } from './harness.mjs';

const PASSWORD = 'Harbour-Lantern-47';
const PARENT_TEMP = 'parent-temp-1';
const GUARDIAN_TEMP = 'guardian-temp-2';

let server;
let browser;
let page;

const visible = (id) => page.waitForFunction((panel) => document.getElementById(panel)?.hidden === false, id);
const dialog = () => page.locator('.mw-dialog');

async function signIn(email, password) {
  await visible('login-screen');
  await page.locator('#login-screen input[name=email]').fill(email);
  await page.locator('#login-screen input[name=password]').fill(password);
  await page.locator('#login-screen button[type=submit]').click();
  await visible('main-app');
}

async function signOut() {
  await page.locator('#main-app').getByRole('button', { name: 'Sign Out' }).click();
  await visible('login-screen');
}

const home = () => page.locator('#screen-home');
const cards = () => home().locator('.client-card');

async function openAddClient() {
  await page.locator('#main-app .sidebar-nav [data-nav=addClient]').click();
  await page.locator('#child-form').waitFor();
  // The clinician choices arrive from the core.
  await page.waitForFunction(() => document.querySelectorAll('#child-form select[name=professionalId] option').length > 0);
}

before(async () => {
  server = await startServer();
  browser = await openBrowser();
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('dialog', (d) => void d.dismiss());
  await firstStartSignedIn(page, server, { password: PASSWORD });
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('a solo practitioner adds a client without choosing anyone and becomes its clinician', async () => {
  await openAddClient();
  const chosen = await page.locator('#child-form select[name=professionalId] option:checked').innerText();
  assert.equal(chosen, 'Ana Ruiz (SLP) — me', 'the own record is preselected');
  await page.locator('#child-form select[name=professionalId]').selectOption('');
  await page.locator('#child-form input[name=name]').fill('Mila Novak');
  await page.locator('#child-form input[name=nextSession]').fill(await page.evaluate(() => new Date().toLocaleDateString('sv')));
  await page.locator('#child-form').getByRole('button', { name: 'Save Client' }).click();

  await dialog().waitFor();
  assert.equal(await dialog().locator('.mw-dialog-title').innerText(), 'Client Saved Successfully');
  assert.match(await dialog().innerText(), /Mila Novak \(\d{4}-0001\) was saved\./);
  assert.match(await dialog().innerText(), /Next: run an Assessment first, then a Sound Baseline/);
  await dialog().locator('.mw-dialog-main').click();
  await dialog().waitFor({ state: 'detached' });

  await home().locator('.client-card', { hasText: 'Mila Novak' }).waitFor();
  const card = cards().filter({ hasText: 'Mila Novak' });
  assert.match(await card.locator('.client-facts').innerText(), /Clinicians\s+Ana Ruiz/);
  assert.equal(await page.locator('#creds-modal').count(), 0, 'no caregiver login, no sheet');
  await page.screenshot({ path: join(artifacts, 'clients-home.png') });
});

test('both caregiver logins: two credentials sheets one after the other, and the parent sees exactly that child', async () => {
  await openAddClient();
  const form = page.locator('#child-form');
  await form.locator('input[name=name]').fill('Tom Berg');
  await form.locator('input[name=parentName]').fill('Eva Berg');
  await form.locator('input[name=parentEmail]').fill('eva@example.org');
  await form.locator('.field-hint', { hasText: 'No existing account — a new one will be created (if the box below is ticked).' }).first().waitFor();
  await form.locator('input[name=parentCreateLogin]').check();
  await form.locator('input[name=parentPassword]').fill(PARENT_TEMP);
  await form.locator('input[name=guardianName]').fill('Jan Berg');
  await form.locator('input[name=guardianEmail]').fill('jan@example.org');
  await form.locator('input[name=guardianCreateLogin]').check();
  await form.locator('input[name=guardianPassword]').fill('short');
  await form.getByRole('button', { name: 'Save Client' }).click();
  await form.locator('.status-line', { hasText: 'Guardian password must be 8+ characters.' }).waitFor();
  await form.locator('input[name=guardianPassword]').fill(GUARDIAN_TEMP);
  await form.getByRole('button', { name: 'Save Client' }).click();

  await dialog().waitFor();
  assert.equal(await dialog().locator('.mw-dialog-title').innerText(), 'Client Saved Successfully');
  // One message at a time: the sheet used to come 0.5 s after the save, under the open notice,
  // and take its focus. An absence can only be seen by waiting past that moment.
  await page.waitForTimeout(900);
  assert.equal(await page.locator('#creds-modal').count(), 0, 'no sheet while the notice is open');
  await dialog().locator('.mw-dialog-main').click();

  const sheet = page.locator('#creds-modal');
  await sheet.waitFor();
  assert.equal(await sheet.count(), 1, 'one sheet at a time');
  assert.equal(await sheet.getByTestId('creds-email').innerText(), 'eva@example.org');
  assert.match(await sheet.innerText(), /Parent/);
  assert.equal(await sheet.getByTestId('creds-temp-password').innerText(), PARENT_TEMP);
  await page.screenshot({ path: join(artifacts, 'clients-parent-sheet.png') });
  await sheet.getByRole('button', { name: "I've saved it" }).click();
  await page.waitForFunction(() => document.querySelector('[data-testid=creds-email]')?.textContent === 'jan@example.org');
  assert.match(await sheet.innerText(), /Legal Guardian/);
  await sheet.getByRole('button', { name: "I've saved it" }).click();
  await sheet.waitFor({ state: 'detached' });

  await signOut();
  await signIn('eva@example.org', PARENT_TEMP);
  // The temporary password is replaced first; the dialog cannot be closed without that.
  const change = page.locator('#change-pw-modal');
  await change.waitFor();
  await change.locator('input[name=current]').fill(PARENT_TEMP);
  await change.locator('input[name=password]').fill('Eva reads 4 books weekly.');
  await change.locator('input[name=confirm]').fill('Eva reads 4 books weekly.');
  await change.getByRole('button', { name: 'Change Password' }).click();
  await change.waitFor({ state: 'detached' });

  await home().locator('.client-card').first().waitFor();
  assert.deepEqual(await cards().locator('.client-name').allInnerTexts(), ['Tom Berg']);
  assert.equal(await home().locator('#today-heading').innerText(), "Tom Berg's speech");
  assert.match(await home().innerText(), /Welcome, Eva Berg\. Tap a button below to start\./);
  // A family member runs therapy on and edits the child of a practice but cannot delete it.
  assert.deepEqual(await cards().first().locator('.client-actions button').allInnerTexts(), ['Start Session', '📊 Reports', '✏️ Edit']);
  await page.screenshot({ path: join(artifacts, 'clients-parent-home.png') });
});

test('Professionals and Family screens: a login made with a generated password, the duplicate refused, linked clients, the folded explanation kept', async () => {
  await signOut();
  await signIn('ana@example.org', PASSWORD);
  await page.locator('#main-app .sidebar-nav [data-nav=professionals]').click();
  const screen = page.locator('#screen-professional');
  await screen.locator('#professionals-list .people-row').first().waitFor();
  assert.equal(await screen.locator('.people-count').innerText(), '1 active');

  await screen.getByRole('button', { name: '＋ Add professional' }).click();
  const form = page.locator('#prof-modal');
  await form.locator('input[name=name]').fill('Bo Berg');
  await form.locator('input[name=email]').fill('bo@example.org');
  await form.getByRole('button', { name: 'Generate' }).click();
  await page.waitForFunction(() => document.querySelector('#prof-modal input[name=password]')?.value.length === 10);
  await form.getByRole('button', { name: 'Save' }).click();
  const sheet = page.locator('#creds-modal');
  await sheet.waitFor();
  assert.equal(await sheet.getByTestId('creds-email').innerText(), 'bo@example.org');
  assert.match(await sheet.innerText(), /Professional/);
  await sheet.getByRole('button', { name: "I've saved it" }).click();
  await page.waitForFunction(() => document.querySelector('#screen-professional .people-count')?.textContent === '2 active');
  assert.match(await screen.locator('.people-row', { hasText: 'Bo Berg' }).innerText(), /● Can sign in/);

  await screen.getByRole('button', { name: '＋ Add professional' }).click();
  await form.locator('input[name=name]').fill('Bo again');
  await form.locator('input[name=email]').fill('BO@example.org');
  await form.locator('input[name=createLogin]').uncheck();
  await form.getByRole('button', { name: 'Save' }).click();
  await dialog().waitFor();
  assert.equal(await dialog().locator('.mw-dialog-title').innerText(), 'Already in the list');
  assert.match(await dialog().innerText(), /Bo Berg already uses this email in the Professionals list/);
  await dialog().locator('.mw-dialog-main').click();
  await form.getByRole('button', { name: 'Cancel' }).click();

  await page.locator('#main-app .sidebar-nav [data-nav=family]').click();
  const family = page.locator('#screen-family');
  await family.locator('#family-list .people-row').first().waitFor();
  assert.equal(await family.locator('.people-count').innerText(), '2 accounts');
  const chips = await family.locator('.people-row', { hasText: 'Eva Berg' }).locator('.chip').allInnerTexts();
  assert.deepEqual(chips.map((c) => c.replace(/\s*×$/, '')), ['Tom Berg']);
  await family.getByRole('button', { name: /What are family accounts\?/ }).click();
  assert.equal(await family.locator('.family-intro p').count(), 0);
  await page.screenshot({ path: join(artifacts, 'clients-family.png') });
  await page.reload();
  await visible('main-app');
  await page.locator('#main-app .sidebar-nav [data-nav=family]').click();
  await family.locator('#family-list .people-row').first().waitFor();
  assert.equal(await family.getByRole('button', { name: /What are family accounts\?/ }).getAttribute('aria-expanded'), 'false');
});
