// Signing in through the sign-in panel in Chromium: the lock-out after five wrong passwords,
// the account picker for one e-mail with two accounts, the terms asked of an administrator, and a
// single match signing in at once. The accounts are made through the core, as the set-up screens
// would.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startServer, openBrowser, artifacts } from './harness.mjs';

const SHARED = 'Harbour lantern 47 nights';
const OTHER = 'Quiet river 12 stones!';

let server;
let browser;
let page;

const visible = (id) => page.waitForFunction((panel) => document.getElementById(panel)?.hidden === false, id);
const status = () => page.locator('#login-screen .status-line');

async function submit(email, password) {
  await page.locator('#login-screen input[name=email]').fill(email);
  await page.locator('#login-screen input[name=password]').fill(password);
  await page.locator('#login-screen button[type=submit]').click();
  // The button says "Checking…" while the core works; the answer follows in the status line.
  await page.waitForFunction(() => document.querySelector('#login-screen button[type=submit]')?.disabled === false);
  return (await status().innerText()).trim();
}

before(async () => {
  server = await startServer();
  browser = await openBrowser();
  page = await browser.newPage({ viewport: { width: 1280, height: 860 } });
  page.on('dialog', (d) => void d.dismiss());
  await page.goto(server.url);
  // The page holds the bridge token once it reported ready (whatever the first run shows).
  assert.ok(await server.waitForLine('UI ready'));

  // One person with a clinic administrator account and a family account under one e-mail and
  // one password, and a second person.
  await server.made('markWelcomeSeen');
  await server.made('createUser', { email: 'ana@harbour.org', password: SHARED, role: 'admin', orgId: 'org_clinic_e2e', name: 'Ana' });
  // Only the first account can be a sign-up; the administrator adds the others, in the
  // workspace she administers (never in a family's own home).
  await server.made('signIn', { email: 'ana@harbour.org', password: SHARED });
  await server.made('createUser', { email: 'ana@harbour.org', password: SHARED, role: 'parent', orgId: 'org_clinic_e2e', name: 'Ana', selfRegistered: true });
  await server.made('createUser', { email: 'bo@harbour.org', password: OTHER, role: 'parent', orgId: 'org_clinic_e2e', name: 'Bo', selfRegistered: true });
  await server.made('createUser', { email: 'cy@harbour.org', password: OTHER, role: 'guardian', orgId: 'org_clinic_e2e', name: 'Cy', selfRegistered: true });
  await server.made('logout');
  await page.reload();
  await visible('login-screen');
});

after(async () => {
  await browser?.close();
  await server?.stop();
});

test('five wrong passwords lock the account and the right one is then refused with the minutes left', async () => {
  for (let i = 1; i <= 4; i++) assert.equal(await submit('bo@harbour.org', `wrong guess ${i}`), 'Email or password is incorrect.');
  assert.equal(await submit('bo@harbour.org', 'wrong guess 5'), 'Too many failed attempts. Account locked for 15 minutes.');
  assert.equal(await submit(' BO@harbour.org ', OTHER), 'Account is locked. Try again in 15 minute(s).');
  assert.equal(await submit('nobody@harbour.org', OTHER), 'Email or password is incorrect.');
  await page.screenshot({ path: join(artifacts, 'signin-locked.png') });
  assert.equal(await page.locator('#main-app').isHidden(), true);
});

test('one e-mail with two accounts opens the picker and the chosen account signs in', async () => {
  await page.locator('#login-screen input[name=email]').fill('ana@harbour.org');
  await page.locator('#login-screen input[name=password]').fill(SHARED);
  await page.locator('#login-screen button[type=submit]').click();

  // Nobody was signed in, so the client data was locked: the password opened it, and the picker
  // names the accounts as the opened data knows them (no workspace records here: by name), the
  // clinic account first.
  const picker = page.locator('#workspace-picker-modal');
  await picker.waitFor();
  assert.match(await picker.innerText(), /Select Account/);
  assert.match(await picker.innerText(), /You have more than one account with this email\. Which one would you like to open\?/);
  assert.deepEqual(await picker.locator('.account-choice').allInnerTexts(), ['Ana', 'Ana']);
  await page.screenshot({ path: join(artifacts, 'signin-picker.png') });

  // Cancel keeps everyone signed out, and the data opened for the choice is locked again.
  await Promise.all([page.waitForEvent('load'), picker.getByRole('button', { name: 'Cancel' }).click()]);
  await visible('login-screen');
  assert.equal((await server.made('getSessionUser')).user, null);
  assert.equal((await server.made('vaultState')).locked, true);
  // The e-mail just typed is still there (the reload used to empty it).
  await page.waitForFunction(() => document.querySelector('#login-screen input[name=email]')?.value === 'ana@harbour.org');

  await page.locator('#login-screen input[name=password]').fill(SHARED);
  await page.locator('#login-screen button[type=submit]').click();
  await picker.waitFor();
  await picker.locator('.account-choice').first().click();
  await visible('main-app');
  assert.equal((await server.made('getSessionUser')).user.orgId, 'org_clinic_e2e');

  // An administrator is asked to accept the terms before working.
  const terms = page.locator('#legal-modal');
  await terms.waitFor();
  assert.match(await terms.innerText(), /Please read and accept the terms to use Merrowind\./);
  assert.equal(await terms.locator('.sheet-close').count(), 0, 'the terms cannot be closed unanswered');
  await page.screenshot({ path: join(artifacts, 'signin-terms.png') });
  await terms.getByRole('button', { name: 'I Understand & Agree' }).click();
  await terms.waitFor({ state: 'detached' });
  assert.equal((await server.made('getSessionUser')).user.needsTerms, false);
});

test('signing out returns to the sign-in panel, where a single match signs in without a picker', async () => {
  await page.locator('#main-app').getByRole('button', { name: 'Sign Out' }).click();
  await visible('login-screen');
  assert.equal((await server.made('getSessionUser')).user, null);
  // Signing out locked the client data: the panel says so, offers no new account, and keeps the
  // last e-mail.
  await page.locator('#login-screen .locked-note', { hasText: '🔒 Client data on this device is locked. It opens with your password.' }).waitFor();
  assert.equal(await page.locator('#login-screen input[name=email]').inputValue(), 'ana@harbour.org');
  assert.equal(await page.locator('#login-screen').getByText('Need a new account?').count(), 0);
  await page.screenshot({ path: join(artifacts, 'signin-locked-panel.png') });

  await page.locator('#login-screen input[name=email]').fill('cy@harbour.org');
  await page.locator('#login-screen input[name=password]').fill(OTHER);
  await page.locator('#login-screen button[type=submit]').click();
  await page.locator('#login-screen .status-line', { hasText: 'Signed in. Loading…' }).waitFor();
  await visible('main-app');
  assert.equal(await page.locator('#workspace-picker-modal').count(), 0);
  assert.equal((await server.made('getSessionUser')).user.email, 'cy@harbour.org');
  // A family account is not asked for the terms (the dialog would come 0.3 seconds after the shell).
  assert.equal((await server.made('getSessionUser')).user.needsTerms, false);
  await page.waitForTimeout(600);
  assert.equal(await page.locator('#legal-modal').count(), 0);
});

test('a temporary password made by an administrator must be replaced at the first sign-in', async () => {
  const signOut = async () => {
    await page.locator('#main-app').getByRole('button', { name: 'Sign Out' }).click();
    await visible('login-screen');
  };
  await signOut();
  await page.locator('#login-screen input[name=email]').fill('ana@harbour.org');
  await page.locator('#login-screen input[name=password]').fill(SHARED);
  await page.locator('#login-screen button[type=submit]').click();
  // With the client data locked the picker names the accounts as the opened data knows them;
  // the clinic account is listed first.
  await page.locator('#workspace-picker-modal .account-choice').first().click();
  await visible('main-app');
  assert.equal((await server.made('getSessionUser')).user.orgId, 'org_clinic_e2e');
  const dee = await server.made('createUser', { email: 'dee@harbour.org', password: 'Temp-4821', role: 'professional', orgId: 'org_clinic_e2e', name: 'Dee' });
  assert.equal(dee.user.mustChangePw, true);
  await signOut();

  await page.locator('#login-screen input[name=email]').fill('dee@harbour.org');
  await page.locator('#login-screen input[name=password]').fill('Temp-4821');
  await page.locator('#login-screen button[type=submit]').click();
  await visible('main-app');
  // A professional answers the terms first; the password dialog follows.
  await page.locator('#legal-modal').getByRole('button', { name: 'I Understand & Agree' }).click();
  const sheet = page.locator('#change-pw-modal');
  await sheet.waitFor();
  assert.match(await sheet.innerText(), /Choose your own password/);
  assert.match(await sheet.innerText(), /Your administrator made a temporary password for you\. For privacy \(PHIPA\), please choose your own strong password now\. Only you will know it\./);
  assert.deepEqual(await sheet.locator('strong').allInnerTexts(), ['temporary password', 'own strong password']);
  assert.match(await sheet.innerText(), /Temporary password \(from your administrator\)/);
  assert.equal(await sheet.getByRole('button', { name: 'Cancel' }).count(), 0);
  await page.keyboard.press('Escape');
  assert.equal(await sheet.isVisible(), true, 'the forced dialog cannot be closed');

  const fill = async (current, next, confirm) => {
    await sheet.locator('input[name=current]').fill(current);
    await sheet.locator('input[name=password]').fill(next);
    await sheet.locator('input[name=confirm]').fill(confirm);
    await sheet.getByRole('button', { name: 'Change Password' }).click();
  };
  await fill('Temp-4821', 'Temp-4821', 'Temp-4821');
  await sheet.locator('.status-line', { hasText: 'Please choose a NEW password — not the temporary one.' }).waitFor();
  // The live checklist ticks off the rules while the new password is typed.
  await sheet.locator('input[name=password]').fill('Dee walks 3 dogs daily.');
  await sheet.locator('.password-rules li.met', { hasText: 'not a common password' }).waitFor();
  await page.screenshot({ path: join(artifacts, 'signin-own-password.png') });
  await fill('Temp-4821', 'Dee walks 3 dogs daily.', 'Dee walks 3 dogs daily.');
  await sheet.locator('.status-line', { hasText: 'Password changed.' }).waitFor();
  await sheet.waitFor({ state: 'detached' });
  assert.equal((await server.made('getSessionUser')).user.mustChangePw, undefined);
  // It does not come back once the password is the person's own.
  await page.waitForTimeout(1500);
  assert.equal(await sheet.count(), 0);
});

test('Delete My Account asks for DELETE and the password, then DELETE again, and removes the account', async () => {
  await page.locator('#main-app').getByRole('button', { name: 'Sign Out' }).click();
  await visible('login-screen');
  await page.locator('#login-screen input[name=email]').fill('cy@harbour.org');
  await page.locator('#login-screen input[name=password]').fill(OTHER);
  await page.locator('#login-screen button[type=submit]').click();
  await visible('main-app');

  await page.locator('#main-app').getByRole('button', { name: 'Delete My Account' }).click();
  const sheet = page.locator('#delete-account-modal');
  await sheet.waitFor();
  assert.match(await sheet.innerText(), /Delete My Account Forever/);
  const send = async (typed, password) => {
    await sheet.locator('input[name=confirm]').fill(typed);
    await sheet.locator('input[name=password]').fill(password);
    await sheet.getByRole('button', { name: 'Delete My Account' }).click();
  };
  await send('DELET', OTHER);
  await sheet.locator('.status-line', { hasText: 'Type DELETE exactly.' }).waitFor();
  await send('DELETE', 'not my password');
  await sheet.locator('.status-line', { hasText: 'Password is incorrect.' }).waitFor();
  await send('DELETE', OTHER);

  // The second, typed question; cancelling it keeps everything.
  const second = page.locator('.mw-dialog');
  await second.waitFor();
  assert.match(await second.locator('.mw-dialog-title').innerText(), /Delete My Account Forever/);
  await second.locator('.mw-dialog-cancel').click();
  await second.waitFor({ state: 'detached' });
  assert.equal((await server.made('getSessionUser')).user.email, 'cy@harbour.org');

  await sheet.getByRole('button', { name: 'Delete My Account' }).click();
  await second.waitFor();
  await second.locator('.mw-dialog-field').fill('delete');
  await second.locator('.mw-dialog-main').click();
  await page.locator('.mw-dialog-message', { hasText: 'Your account and all associated data have been permanently deleted.' }).waitFor();
  await page.locator('.mw-dialog-main').click();
  await visible('login-screen');
  assert.equal((await server.made('getSessionUser')).user, null);
  assert.equal(await submit('cy@harbour.org', OTHER), 'Email or password is incorrect.');
});
