// Getting back in, by clicking from a fresh install: an account locked out by wrong passwords is
// recovered with the recovery code from the credentials sheet, then with three security answers
// from the set-up, then with the Owner Recovery Key, and each new password signs in. And the PIN
// screen: locked over a half-filled form, a wrong PIN, the right one, the form as it was.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openBrowser, artifacts, startServer, signedInSolo, openMainApp } from './harness.mjs';
import { PIN, freshStart, setUp, passCredentials, passOwnerKey, signIn, waitForPanel, setupAnswer } from './first_start.mjs';

const EMAIL = 'dana@example.org';
const SOLO = { kind: 'A solo speech therapist', name: 'Dana Reyes', email: EMAIL };

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

const signInStatus = (page) => page.locator('#login-screen .status-line');

async function signOut(page) {
  await page.locator('#main-app').getByRole('button', { name: 'Sign Out' }).click();
  await waitForPanel(page, 'login-screen');
}

async function trySignIn(page, password) {
  const form = page.locator('#login-form');
  await form.locator('input[name=email]').fill(EMAIL);
  await form.locator('input[name=password]').fill(password);
  await form.getByRole('button', { name: 'Sign In' }).click();
  await page.waitForFunction(() => document.querySelector('#login-form button[type=submit]')?.disabled === false);
  return (await signInStatus(page).innerText()).trim();
}

async function openRecovery(page, tab) {
  const box = page.locator('#login-screen .forgot-box');
  assert.match(await box.innerText(), /3 ways back in: your recovery code, your security questions, or the Owner Recovery Key\./);
  await box.getByRole('button', { name: 'Forgot your password?' }).click();
  await waitForPanel(page, 'recover-screen');
  await page.locator('#recover-screen').getByRole('tab', { name: tab }).click();
}

// The new password twice; the live checklist ticks every rule once it is strong.
async function fillNewPassword(form, password) {
  await form.locator('input[name=password]').fill(password);
  const rules = form.locator('.password-rules li');
  await form.page().waitForFunction(
    (id) => {
      const items = [...document.querySelectorAll(`#${id} .password-rules li`)];
      return items.length > 0 && items.every((li) => li.classList.contains('met'));
    },
    await form.getAttribute('id'),
  );
  assert.ok((await rules.count()) > 0);
  await form.locator('input[name=confirm]').fill(password);
}

async function sendAndReturnToSignIn(page, form, message) {
  await form.locator('button[type=submit]').click();
  await page.waitForFunction(
    ([id, text]) => document.querySelector(`#${id} .status-line`)?.textContent === text,
    [await form.getAttribute('id'), message],
  );
  // The sign-in panel follows with the e-mail filled in.
  await waitForPanel(page, 'login-screen');
  assert.equal(await page.locator('#login-form input[name=email]').inputValue(), EMAIL);
}

test('a locked-out account gets back in by the recovery code, the security answers and the Owner Recovery Key', async (t) => {
  const page = await freshStart(browser, t);
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e));
  await setUp(page, SOLO);
  const creds = await passCredentials(page, { email: EMAIL, roleLabel: 'Administrator (solo therapist)' });
  const code = await creds.getByTestId('creds-recovery').innerText();
  await creds.getByRole('button', { name: "I've saved it" }).click();
  const ownerKey = await passOwnerKey(page);
  await signIn(page, EMAIL);
  await signOut(page);

  // Five wrong passwords lock the account; the right one is refused as well.
  for (let i = 1; i <= 4; i++) assert.equal(await trySignIn(page, `Wrong guess ${i} here!`), 'Email or password is incorrect.');
  assert.equal(await trySignIn(page, 'Wrong guess 5 here!'), 'Too many failed attempts. Account locked for 15 minutes.');

  // 1. The recovery code from the credentials sheet, typed in lower case; a wrong one first.
  await openRecovery(page, 'My recovery code');
  const codeForm = page.locator('#recover-form');
  assert.match(await page.locator('#recover-screen .recover-note').innerText(), /XXXX-XXXX-XXXX-XXXX/);
  await codeForm.locator('input[name=email]').fill(EMAIL);
  await codeForm.locator('input[name=code]').fill('AAAA-BBBB-CCCC-DDDD');
  const first = 'Seven green frogs sang 4 songs.';
  await fillNewPassword(codeForm, first);
  await page.screenshot({ path: join(artifacts, 'recover-code.png') });
  await codeForm.locator('button[type=submit]').click();
  await page.waitForFunction(() => document.querySelector('#recover-form .status-line')?.textContent === 'Recovery code is incorrect.');
  await codeForm.locator('input[name=code]').fill(` ${code.toLowerCase()} `);
  await sendAndReturnToSignIn(page, codeForm, 'Password reset. You can now sign in.');
  await signIn(page, EMAIL, { password: first, terms: false });
  await signOut(page);

  // 2. Three of the seven answers given at set-up, in other capitals.
  await openRecovery(page, 'Security questions');
  const sqForm = page.locator('#sq-recover-form');
  await sqForm.locator('input[name=email]').fill(EMAIL);
  await sqForm.getByRole('button', { name: 'Show my questions' }).click();
  await sqForm.locator('input[name=answer3]').waitFor();
  assert.match(await sqForm.innerText(), /Answer these 3 questions \(capital letters do not matter\)\./);
  const asked = await sqForm.locator('label.field:has(input[name^=answer]) > span').allInnerTexts();
  assert.equal(asked.length, 3);
  const { questions } = await page.evaluate(async () => {
    const r = await fetch('/__bridge/invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Merrowind-Token': sessionStorage.getItem('merrowind_token') },
      body: JSON.stringify({ name: 'securityQuestionList', args: {} }),
    });
    return (await r.json()).value;
  });
  for (let i = 0; i < 3; i++) {
    const row = questions.indexOf(asked[i]);
    assert.ok(row >= 0, asked[i]);
    await sqForm.locator(`input[name=answer${i + 1}]`).fill(setupAnswer(row).toUpperCase());
  }
  const second = 'Nine blue owls read 7 books!';
  await fillNewPassword(sqForm, second);
  await page.screenshot({ path: join(artifacts, 'recover-questions.png') });
  await sendAndReturnToSignIn(page, sqForm, 'Password reset. You can now sign in.');
  await signIn(page, EMAIL, { password: second, terms: false });
  await signOut(page);

  // 3. The Owner Recovery Key from its sheet.
  await openRecovery(page, 'Owner Recovery Key');
  const ownerForm = page.locator('#owner-recover-form');
  await ownerForm.locator('input[name=key]').fill(ownerKey);
  await ownerForm.locator('input[name=email]').fill(EMAIL);
  const third = 'Two red foxes ran 9 miles.';
  await fillNewPassword(ownerForm, third);
  await sendAndReturnToSignIn(page, ownerForm, 'Administrator password reset. You can now sign in.');
  assert.equal(await trySignIn(page, second), 'Email or password is incorrect.', 'the old password is gone');
  await signIn(page, EMAIL, { password: third, terms: false });
  assert.deepEqual(pageErrors, []);
});

test('the PIN screen covers a half-filled form, refuses a wrong PIN and opens with the right one', async (t) => {
  const page = await freshStart(browser, t);
  const pageErrors = [];
  page.on('pageerror', (e) => pageErrors.push(e));
  await setUp(page, SOLO);
  await (await passCredentials(page, { email: EMAIL, roleLabel: 'Administrator (solo therapist)' }))
    .getByRole('button', { name: "I've saved it" })
    .click();
  await passOwnerKey(page);
  await signIn(page, EMAIL);

  await page.locator('#main-app .sidebar-nav [data-nav=addClient]').click();
  const name = page.locator('#child-form input[name=name]');
  await name.fill('Maya Half-Typed');

  await page.locator('#main-app').getByRole('button', { name: '🔒 Lock Screen' }).click();
  const overlay = page.locator('#lock-screen-overlay');
  await overlay.waitFor();
  assert.match(await overlay.innerText(), /App Locked/);
  assert.match(await overlay.innerText(), /Enter your 5-digit PIN to unlock the therapy session\./);
  const pin = overlay.locator('input[name=pin]');
  await page.waitForFunction(() => document.activeElement?.id === 'lock-pin-input');
  // Nothing under the screen can be reached.
  assert.equal(await page.evaluate(() => document.getElementById('app')?.hasAttribute('inert')), true);
  await page.screenshot({ path: join(artifacts, 'lock-screen.png') });

  await pin.fill('11111');
  await page.keyboard.press('Enter');
  await page.waitForFunction(
    () => document.querySelector('#lock-screen-overlay .status-line')?.textContent ===
      'Incorrect PIN. 3 tries left before the PIN is blocked.',
  );
  assert.equal(await pin.inputValue(), '', 'the field is cleared');

  await pin.fill(PIN);
  await overlay.getByRole('button', { name: 'Unlock' }).click();
  await overlay.waitFor({ state: 'detached' });
  assert.equal(await name.inputValue(), 'Maya Half-Typed', 'the work in progress is kept');
  assert.equal(await page.evaluate(() => document.getElementById('app')?.hasAttribute('inert')), false);
  assert.deepEqual(pageErrors, []);
});

test('the PIN screen and the recovery panel by keyboard at 360×360, in a dark and a light theme', async (t) => {
  const server = await startServer({ seeded: true });
  t.after(() => server.stop());
  await signedInSolo(server);
  for (const theme of ['navy', 'clinic']) {
    await server.made('setAppTheme', { id: theme });
    const page = await openMainApp(browser, server, { viewport: { width: 360, height: 360 } });
    const pageErrors = [];
    page.on('pageerror', (e) => pageErrors.push(e));

    // At 360 wide the side bar is a drawer behind the menu button.
    await page.locator('.topbar-menu').focus();
    await page.keyboard.press('Enter');
    await page.locator('#lock-screen-button').waitFor();
    await page.locator('#lock-screen-button').focus();
    await page.keyboard.press('Enter');
    await page.locator('#lock-screen-overlay').waitFor();
    await page.waitForFunction(() => document.activeElement?.id === 'lock-pin-input');
    await page.screenshot({ path: join(artifacts, `lock-screen-360-${theme}.png`) });
    await page.keyboard.type(PIN);
    await page.keyboard.press('Enter');
    await page.locator('#lock-screen-overlay').waitFor({ state: 'detached' });

    if (!(await page.locator('#main-app').getByRole('button', { name: 'Sign Out' }).isVisible()))
      await page.locator('.topbar-menu').click();
    await page.locator('#main-app').getByRole('button', { name: 'Sign Out' }).click();
    await waitForPanel(page, 'login-screen');
    await page.locator('#forgot-password').focus();
    await page.keyboard.press('Enter');
    await waitForPanel(page, 'recover-screen');
    await page.locator('#recover-tab-code').focus();
    await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => document.activeElement?.id === 'recover-tab-questions');
    assert.equal(await page.locator('#sq-recover-form').count(), 1);
    await page.screenshot({ path: join(artifacts, `recover-360-${theme}.png`), fullPage: true });
    assert.deepEqual(pageErrors, []);
    await page.close();
    await server.made('signIn', { email: 'ana@example.org', password: 'Amber-Kettle-Violin-73!' });
  }
});
