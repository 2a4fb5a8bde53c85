// The start of an installation in Chromium: welcome, the set-up picker and its professional
// warning, the three-step set-up form, the sheets shown once, and the main shell by role.
// Every test starts its own program on a fresh data folder, so each is a first start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { openBrowser, artifacts } from './harness.mjs';
import {
  PASSWORD, PIN, SEEDED, freshStart, visiblePanels, waitForPanel, getStarted, dialog, pick, proceed, status, stepTitle, next,
  fillAboutYou, fillPasswordAndPin, setUp, passCredentials, passOwnerKey, signIn, setUpAndSignIn,
} from './first_start.mjs';

let browser;
before(async () => {
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
});

// The core, called the way the page calls it, to look at what a screen left behind.
function call(page, name, args = {}) {
  return page.evaluate(async ([n, a]) => {
    const response = await fetch('/__bridge/invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Merrowind-Token': sessionStorage.getItem('merrowind_token') },
      body: JSON.stringify({ name: n, args: a }),
    });
    return response.json();
  }, [name, args]);
}

const mainBundleLoaded = (page) =>
  page.evaluate(() => performance.getEntriesByType('resource').some((e) => /MainApp/.test(e.name)));

async function navLabels(page) {
  return (await page.locator('#main-app .sidebar-nav .nav-button').allInnerTexts()).map((t) => t.replace(/^\p{Extended_Pictographic}\S*\s*/u, '').trim());
}

test('first start: the library is stored once, then welcome; "Get Started" leads to the set-up picker for good', async (t) => {
  const page = await freshStart(browser, t);
  await waitForPanel(page, 'welcome-screen');
  await page.reload();
  await waitForPanel(page, 'welcome-screen');
  assert.equal(await page.locator('.mw-dialog', { hasText: SEEDED }).count(), 0, 'the library is stored only once');
  await page.screenshot({ path: join(artifacts, 'startup-welcome.png') });
  await page.getByRole('button', { name: 'Terms of Use & Privacy Policy' }).click();
  const terms = page.locator('#legal-modal');
  await terms.waitFor();
  await terms.getByRole('button', { name: 'Close' }).click();
  await terms.waitFor({ state: 'detached' });
  await getStarted(page);
  const picker = page.locator('#setup-picker');
  assert.match(await picker.innerText(), /Who is setting up this installation\?/);
  for (const choice of ['A clinic or organization', 'A solo speech therapist', 'A teacher or educator', 'A parent or guardian'])
    assert.ok(await picker.getByRole('button', { name: choice }).isVisible(), choice);
  await page.screenshot({ path: join(artifacts, 'startup-picker.png') });
  await page.reload();
  await waitForPanel(page, 'setup-picker');
});

test('cancelling the professional warning leaves the picker and creates nothing', async (t) => {
  const page = await freshStart(browser, t);
  await getStarted(page);
  for (const kind of ['A clinic or organization', 'A solo speech therapist', 'A teacher or educator']) {
    await pick(page, kind);
    await dialog(page).getByRole('button', { name: 'Cancel' }).click();
    await dialog(page).waitFor({ state: 'detached' });
    assert.deepEqual(await visiblePanels(page), ['setup-picker'], kind);
  }
  const answer = await call(page, 'hasAnyUsers');
  assert.equal(answer.value, false);
  await page.reload();
  await waitForPanel(page, 'setup-picker');
});

test('each step of the set-up form is checked before the next, and Enter acts as Next', async (t) => {
  const page = await freshStart(browser, t);
  await getStarted(page);
  await pick(page, 'A solo speech therapist');
  await page.screenshot({ path: join(artifacts, 'startup-professional-warning.png') });
  await proceed(page);
  const heading = await page.locator('#setup-screen h1').innerText();
  assert.equal(heading, 'Create your account');
  assert.match(await page.locator('#setup-screen').innerText(), /You'll be set up as a solo therapist with your own private caseload\./);
  assert.equal(await page.locator('#setup-screen .setup-dot').count(), 3);
  assert.equal(await stepTitle(page).innerText(), 'Step 1 of 3 · About you');
  assert.equal(await page.getByText('I am also a practicing clinician').count(), 0, 'the clinician box is for clinics only');

  const cases = [
    { step: 1, fill: () => fillAboutYou(page, '', 'dana@example.org'), message: 'Please type your name.' },
    { step: 1, fill: () => fillAboutYou(page, 'Dana Reyes', 'dana.example.org'), message: 'Please type a valid email (it is your sign-in name).' },
    { step: 2, fill: () => fillPasswordAndPin(page, 'short', 'short', '12345'), message: /^Please choose a stronger password: .+\.$/ },
    { step: 2, fill: () => fillPasswordAndPin(page, PASSWORD, PASSWORD, '12a45'), message: 'The PIN must be exactly 5 numbers.' },
    { step: 2, fill: () => fillPasswordAndPin(page, PASSWORD, `${PASSWORD}x`, '12345'), message: 'The two passwords are not the same.' },
    { step: 2, fill: () => fillPasswordAndPin(page, PASSWORD, PASSWORD, '1234'), message: 'The PIN must be exactly 5 numbers.' },
  ];
  // No two cases in a row share a message, so each wait below sees its own answer.
  for (const c of cases) {
    if (c.step === 2 && (await stepTitle(page).innerText()).startsWith('Step 1')) {
      await fillAboutYou(page, 'Dana Reyes', 'dana@example.org');
      await page.locator('#setup-screen input[name=email]').press('Enter');
      await page.waitForFunction(() => document.querySelector('.setup-step-title')?.textContent === 'Step 2 of 3 · Password & PIN');
      assert.equal(await status(page).innerText(), '');
    }
    await c.fill();
    await next(page).click();
    // Waiting for the expected text, not for any text: the line may still show the last step's.
    await status(page).filter({ hasText: c.message }).waitFor();
    if (typeof c.message === 'string') assert.equal(await status(page).innerText(), c.message);
    assert.match(await stepTitle(page).innerText(), new RegExp(`^Step ${c.step} of 3`), `stays on step ${c.step}`);
  }
  await page.screenshot({ path: join(artifacts, 'startup-setup-step2.png') });

  // The live rule list ticks rules off while the password is typed.
  await page.locator('#setup-screen input[name=password]').fill('a');
  await page.waitForFunction(() => document.querySelectorAll('.password-rules li:not(.met)').length > 0);
  await page.locator('#setup-screen input[name=password]').fill(PASSWORD);
  await page.waitForFunction(() => document.querySelectorAll('.password-rules li:not(.met)').length === 0);
  assert.ok((await page.locator('.password-rules li.met').count()) > 0);

  await page.locator('#setup-screen input[name=pin]').fill('24680');
  await page.locator('#setup-screen input[name=pin]').press('Enter');
  await page.waitForFunction(() => document.querySelector('.setup-step-title')?.textContent === 'Step 3 of 3 · Recovery questions');
  const questions = await page.locator('#setup-screen .setup-questions select').evaluateAll((els) => els.map((e) => e.value));
  assert.equal(new Set(questions).size, 7, 'seven different questions are chosen already');
  await page.screenshot({ path: join(artifacts, 'startup-setup-step3.png') });

  // Picking a kind again starts the form afresh.
  await page.getByRole('button', { name: '← Back' }).click();
  await page.getByRole('button', { name: '← Back' }).click();
  await page.getByRole('button', { name: '← Choose another kind' }).click();
  await waitForPanel(page, 'setup-picker');
  await pick(page, 'A teacher or educator');
  await proceed(page);
  assert.equal(await stepTitle(page).innerText(), 'Step 1 of 3 · About you');
  assert.equal(await page.locator('#setup-screen h1').innerText(), 'Create your teacher account');
  assert.equal(await page.locator('#setup-screen input[name=name]').inputValue(), '');
});

test('a solo set-up shows the sheets once, then sign-in; the administrator sees the whole side bar', async (t) => {
  const page = await freshStart(browser, t);
  await setUp(page, { kind: 'A solo speech therapist', name: 'Dana Reyes', email: 'Dana@Example.org' });
  const creds = await passCredentials(page, { email: 'dana@example.org', roleLabel: 'Administrator (solo therapist)' });
  await page.screenshot({ path: join(artifacts, 'startup-credentials.png') });
  assert.equal(await page.locator('#owner-key-modal').count(), 0, 'the Owner Recovery Key waits for the credentials sheet');
  await creds.getByRole('button', { name: "I've saved it" }).click();
  await page.locator('#owner-key-modal').waitFor();
  await page.screenshot({ path: join(artifacts, 'startup-owner-key.png') });
  await passOwnerKey(page);
  assert.equal(await mainBundleLoaded(page), false, 'nothing of the main shell loads before sign-in');
  // The first sign-in comes with the e-mail just typed in the set-up (it used to be blank).
  await page.waitForFunction(() => document.querySelector('#login-screen input[name=email]')?.value === 'dana@example.org');

  await signIn(page, 'dana@example.org');
  assert.equal(await mainBundleLoaded(page), true, 'the main shell came as its own bundle');
  assert.equal(await page.evaluate(() => window.appStarts), 1);
  assert.deepEqual(await navLabels(page), ['Home', 'Add Client', 'Library', 'Professionals', 'Family', 'Coverage',
    'Organization', 'Privacy', 'Audit Log']);
  assert.match(await page.locator('#user-info').innerText(), /Dana Reyes\s+Administrator/);
  assert.ok(await page.locator('#screen-home').isVisible());
  assert.match(await page.locator('#screen-home').innerText(), /⚠ You have only one administrator account\./);
  assert.deepEqual(await page.locator('#workspace-select option').allInnerTexts(), ["Dana Reyes's Private Practice"]);
  assert.equal(await page.locator('.clinic-checklist').count(), 0, 'a private practice has no clinic checklist');
  await page.screenshot({ path: join(artifacts, 'startup-main-solo.png') });

  // Organization: the form shows the workspace; the danger zone is there for the administrator.
  await page.locator('[data-nav=organization]').click();
  await page.locator('#screen-organization input[name=name]').waitFor();
  assert.equal(await page.locator('#screen-organization input[name=name]').inputValue(), "Dana Reyes's Private Practice");
  assert.ok(await page.getByRole('button', { name: 'Delete This Workspace' }).isVisible());
  assert.ok(await page.locator('[data-nav=organization]').evaluate((b) => b.classList.contains('active')));
  await page.screenshot({ path: join(artifacts, 'startup-organization.png') });
  // A solo practice is not sent on to add professionals when its organization is saved.
  await page.locator('#screen-organization').getByRole('button', { name: 'Save Organization' }).click();
  await page.locator('#screen-organization .status-line', { hasText: 'Organization saved.' }).waitFor();
  assert.doesNotMatch(await page.locator('#screen-organization .status-line').innerText(), /Next: add your professionals/);

  assert.equal(await page.evaluate(() => window.appStarts), 1, 'the deferred bundle starts once per page life');

  // Sign out returns to the sign-in panel.
  await page.getByRole('button', { name: 'Sign Out' }).click();
  await waitForPanel(page, 'login-screen');
});

test('a clinic administrator who is also a clinician gets two workspaces and the clinic checklist', async (t) => {
  const page = await freshStart(browser, t);
  await setUp(page, { kind: 'A clinic or organization', name: 'Mara Olsen', email: 'mara@example.org', alsoClinician: true });
  const creds = await passCredentials(page, { email: 'mara@example.org', roleLabel: 'Corporation Admin & Private Practice SLP' });
  // The note about the two sign-ins comes after the credentials sheet has appeared, on top of it.
  await page.locator('.mw-dialog', { hasText: 'TWO separate logins with the same email' }).waitFor();
  await dialog(page).locator('.mw-dialog-main').click();
  await dialog(page).waitFor({ state: 'detached' });
  await creds.getByRole('button', { name: "I've saved it" }).click();
  await passOwnerKey(page);

  await signIn(page, 'mara@example.org', { pickWorkspace: /Corporation/ });
  assert.deepEqual(await page.locator('#workspace-select option').allInnerTexts(),
    ["Mara Olsen's Corporation", "Mara Olsen's Private Practice"]);
  assert.match(await page.locator('#workspace-select option:checked').innerText(), /Corporation/);

  // The checklist: step ① next; Professionals, Add Client, Family and Coverage locked with the reason.
  const card = page.locator('.clinic-checklist');
  await card.waitFor();
  assert.equal(await card.locator('h2').textContent(), 'Clinic setup');
  assert.match(await card.locator('li.next').innerText(), /Organization\s*Do it →/);
  assert.equal(await page.locator('[data-nav=professionals]').getAttribute('title'),
    'First save your organization (name, email, phone) — step ①.');
  for (const nav of ['addClient', 'family', 'coverage'])
    assert.match(await page.locator(`[data-nav=${nav}]`).getAttribute('title'), /^First add at least one professional — step ②\./);
  await page.screenshot({ path: join(artifacts, 'startup-main-clinic.png') });

  await page.locator('[data-nav=professionals]').click();
  await page.locator('.mw-dialog', { hasText: 'The clinic setup goes in order' }).waitFor();
  assert.equal(await dialog(page).locator('.mw-dialog-title').innerText(), '🔒 Not yet');
  assert.ok(await dialog(page).getByRole('button', { name: 'Later' }).isVisible());
  await page.screenshot({ path: join(artifacts, 'startup-locked-nav.png') });
  await dialog(page).getByRole('button', { name: 'Go to ① Organization' }).click();
  await page.locator('#screen-organization input[name=name]').waitFor();

  // Saving the organization ticks step ① and unlocks Professionals, whose screen opens next.
  await page.locator('#screen-organization input[name=phone]').fill('555-0100');
  await page.getByRole('button', { name: 'Save Organization' }).click();
  await page.locator('#screen-organization .status-line', { hasText: '✅ Organization saved. Next: add your professionals…' }).waitFor();
  await page.locator('#screen-professional').waitFor({ state: 'visible' });
  assert.match(await page.locator('#screen-professional .screen-note').innerText(), /Now add the professionals who work here/);
  assert.equal(await page.locator('[data-nav=professionals].locked').count(), 0, 'Professionals is unlocked');
  assert.match(await card.locator('li.done').innerText(), /Organization/);

  // Switching to the private practice: no checklist there.
  await page.locator('#workspace-select').selectOption({ label: "Mara Olsen's Private Practice" });
  await page.locator('.clinic-checklist').waitFor({ state: 'detached' });
  assert.ok(await page.locator('#screen-home').isVisible());
});

test('a parent signs up, is signed in at once and sees the family side bar', async (t) => {
  const page = await freshStart(browser, t);
  await getStarted(page);
  await page.getByRole('button', { name: 'A parent or guardian' }).click();
  await waitForPanel(page, 'parent-signup-screen');
  const form = page.locator('#parent-signup-screen');
  await form.locator('input[name=name]').fill('Priya Shah');
  await form.locator('input[name=email]').fill('priya@example.org');
  await form.locator('input[name=password]').fill(PASSWORD);
  await form.locator('input[name=confirm]').fill('something else');
  await form.getByRole('button', { name: 'Create Account' }).click();
  await form.locator('.status-line', { hasText: 'Passwords do not match.' }).waitFor();
  await page.screenshot({ path: join(artifacts, 'startup-parent-signup.png') });
  await form.locator('input[name=confirm]').fill(PASSWORD);
  await form.getByRole('button', { name: 'Create Account' }).click();
  await waitForPanel(page, 'main-app');
  const creds = page.locator('#creds-modal');
  await creds.waitFor();
  assert.equal(await creds.getByTestId('creds-email').innerText(), 'priya@example.org');
  assert.match(await creds.innerText(), /Parent \/ guardian/);
  await creds.getByRole('button', { name: "I've saved it" }).click();
  assert.deepEqual(await navLabels(page), ['Home', 'Add Child', 'Library']);
  assert.ok(await page.locator('#screen-onboarding').isVisible(), 'a new parent starts by adding their child');
  assert.equal(await page.getByRole('button', { name: '+ New Workspace' }).count(), 0);
  assert.deepEqual(await page.locator('#workspace-select option').allInnerTexts(), ['Private — Priya Shah']);
  assert.match(await page.locator('#user-info').innerText(), /Priya Shah\s+Parent/);
});

test('a teacher set-up signs in to a classroom with the teacher side bar', async (t) => {
  const page = await freshStart(browser, t);
  await setUpAndSignIn(page, { kind: 'A teacher or educator', name: 'Ole Berg', email: 'ole@example.org', roleLabel: 'Teacher', terms: false });
  assert.deepEqual(await navLabels(page), ['Home', 'Add Student', 'Library', 'Professionals', 'Privacy', 'Audit Log']);
  assert.deepEqual(await page.locator('#workspace-select option').allInnerTexts(), ["Ole Berg's Classroom"]);
  assert.match(await page.locator('#user-info').innerText(), /Ole Berg\s+Teacher/);
  assert.doesNotMatch(await page.locator('#screen-home').innerText(), /only one administrator/);
});

test('workspace administration: a new workspace, coverage, a second administrator, deleting a workspace', async (t) => {
  const page = await freshStart(browser, t);
  const email = 'ines@example.org';
  await setUpAndSignIn(page, { kind: 'A solo speech therapist', name: 'Ines Moro', email, roleLabel: 'Administrator (solo therapist)' });

  // "+ New Workspace": a name is needed; the account moves to the new workspace.
  await page.getByRole('button', { name: '+ New Workspace' }).click();
  const sheet = page.locator('#new-workspace-modal');
  await sheet.locator('input[name=name]').waitFor();
  // The sheet takes the focus as it opens; the keys are pressed once it has.
  await page.waitForFunction(() => Boolean(document.activeElement?.closest('#new-workspace-modal')));
  for (const key of ['Tab', 'Tab', 'Tab', 'Tab', 'Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab', 'Shift+Tab']) {
    await page.keyboard.press(key);
    assert.ok(await page.evaluate(() => Boolean(document.activeElement?.closest('#new-workspace-modal'))), `focus stays in the sheet after ${key}`);
  }
  await sheet.getByRole('button', { name: 'Create Workspace' }).click();
  await sheet.locator('.status-line', { hasText: 'Please type a name for the new workspace.' }).waitFor();
  await sheet.locator('input[name=name]').fill('Saturday Group');
  await sheet.getByRole('button', { name: 'Create Workspace' }).click();
  await sheet.waitFor({ state: 'detached' });
  assert.deepEqual(await page.locator('#workspace-select option').allInnerTexts(), ["Ines Moro's Private Practice", 'Saturday Group']);
  assert.equal(await page.locator('#workspace-select option:checked').innerText(), 'Saturday Group');

  // Coverage: the dialog lists what there is; granting needs a client and a clinician.
  await page.locator('[data-nav=coverage]').click();
  const coverage = page.locator('#coverage-modal');
  await coverage.waitFor();
  assert.match(await coverage.innerText(), /No active temporary access grants\./);
  assert.deepEqual(await coverage.locator('select[name=expiry] option').allInnerTexts(),
    ['End of Today (11:59 PM)', 'In 24 Hours', 'In 48 Hours', 'In 1 Week']);
  await coverage.getByRole('button', { name: 'Grant Access' }).click();
  await coverage.locator('.status-line', { hasText: 'Please select both a client and a clinician.' }).waitFor();
  await page.screenshot({ path: join(artifacts, 'startup-coverage.png') });
  await page.keyboard.press('Escape');
  await coverage.waitFor({ state: 'detached' });

  // A second administrator: the credentials sheet follows and the banner goes.
  await page.locator('[data-nav=home]').click();
  await page.getByRole('button', { name: 'Add a second administrator' }).click();
  const admin = page.locator('#second-admin-modal');
  await admin.locator('input[name=name]').fill('Teo Lind');
  await admin.locator('input[name=email]').fill('teo@example.org');
  await admin.locator('input[name=password]').fill(PASSWORD);
  await admin.locator('input[name=confirm]').fill(PASSWORD);
  await admin.getByRole('button', { name: 'Create Administrator' }).click();
  const creds = page.locator('#creds-modal');
  await creds.waitFor();
  assert.equal(await creds.getByTestId('creds-email').innerText(), 'teo@example.org');
  assert.match(await creds.innerText(), /Administrator/);
  await creds.getByRole('button', { name: "I've saved it" }).click();
  await page.waitForFunction(() => !document.querySelector('#screen-home')?.textContent?.includes('only one administrator'));

  // Deleting the active workspace: ERASE and the password (a wrong one is refused before DELETE is
  // asked), then DELETE; the first remaining one opens.
  await page.locator('[data-nav=organization]').click();
  await page.getByRole('button', { name: 'Delete This Workspace' }).click();
  const danger = page.locator('#system-reset-modal');
  await danger.locator('input[name=erase]').fill('ERASE');
  await danger.locator('input[name=password]').fill('not my password');
  await danger.getByRole('button', { name: 'Continue' }).click();
  await danger.locator('.status-line', { hasText: 'Administrator password is incorrect.' }).waitFor();
  assert.equal(await page.locator('.mw-dialog').count(), 0, 'DELETE is asked only after the password is right');
  await danger.locator('input[name=password]').fill(PASSWORD);
  await danger.getByRole('button', { name: 'Continue' }).click();
  await page.locator('.mw-dialog-field').fill('DELETE');
  await page.locator('.mw-dialog-main').click();
  await page.locator('.mw-dialog', { hasText: "Workspace deleted. You are now entering: Ines Moro's Private Practice" }).waitFor();
  await page.locator('.mw-dialog-main').click();
  await waitForPanel(page, 'main-app');
  await page.waitForFunction(() => document.querySelectorAll('#workspace-select option').length === 1);
  assert.deepEqual(await page.locator('#workspace-select option').allInnerTexts(), ["Ines Moro's Private Practice"]);
});
