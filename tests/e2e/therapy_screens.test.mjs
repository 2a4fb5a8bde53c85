// The first therapy a user runs, by clicking: after the first start of a fresh install a solo
// practitioner adds a client, opens "Start Therapy Session" from its card, picks /s/ and the
// word-initial step, scores ten trials with a reward at the token target, ends with a note and
// saves; the stored record is read back through the bridge. A parent then sees only the own
// child's card and setup. Screenshots of every screen in the light and the Navy Dark theme.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startServer, openBrowser, artifacts } from './harness.mjs';

const PASSWORD = 'Harbour-Lantern-47';
const PARENT_TEMP = 'parent-temp-1';

let server;
let browser;
let page;
const pageErrors = [];

const dialog = () => page.locator('.mw-dialog');
const home = () => page.locator('#screen-home');
const setup = () => page.locator('#therapy-setup');
const screen = () => page.locator('#screen-therapy');
const visible = (id) => page.waitForFunction((panel) => document.getElementById(panel)?.hidden === false, id);
const shot = (name) => page.screenshot({ path: join(artifacts, `therapy-${name}.png`) });

async function signIn(email, password) {
  await visible('login-screen');
  await page.locator('#login-screen input[name=email]').fill(email);
  await page.locator('#login-screen input[name=password]').fill(password);
  await page.locator('#login-screen button[type=submit]').click();
  await visible('main-app');
}

// A screenshot waits until the colours' transitions have ended.
async function theme(id) {
  await page.evaluate((t) => window.setAppTheme(t), id);
  await page.waitForFunction(() => document.getAnimations().length === 0);
}

before(async () => {
  server = await startServer();
  browser = await openBrowser();
  page = await browser.newPage({ viewport: { width: 1280, height: 900 } });
  page.on('pageerror', (e) => pageErrors.push(String(e)));
  page.on('dialog', (d) => void d.dismiss());
  await page.goto(server.url);
  const seeded = page.locator('.mw-dialog', { hasText: 'Speech Picture Library loaded successfully!' });
  await seeded.waitFor();
  await Promise.all([page.waitForEvent('load'), seeded.locator('.mw-dialog-main').click()]);
  await page.locator('#welcome-screen').waitFor({ state: 'visible' });
  await server.made('markWelcomeSeen');
  const questions = Array.from({ length: 7 }, (_, i) => `Question ${i + 1}`);
  await server.made('setupInstallation', {
    kind: 'solo', name: 'Ana Ruiz', email: 'ana@example.org', password: PASSWORD, confirm: PASSWORD, pin: '24680',
    questions, answers: questions.map((q) => `answer to ${q}`),
  });
  await page.reload();
  await signIn('ana@example.org', PASSWORD);
  await page.locator('#legal-modal').getByRole('button', { name: 'I Understand & Agree' }).click();
  await page.locator('#legal-modal').waitFor({ state: 'detached' });
});

after(async () => {
  await browser?.close();
  await server?.stop();
  assert.deepEqual(pageErrors, [], 'no page errors');
});

test('a solo practitioner adds a client and runs and saves a word session on /s/ initial by clicking', async () => {
  await page.locator('#main-app .sidebar-nav [data-nav=addClient]').click();
  const form = page.locator('#child-form');
  await form.waitFor();
  await form.locator('input[name=name]').fill('Mila Novak');
  await form.locator('input[name=nextSession]').fill(await page.evaluate(() => new Date().toLocaleDateString('sv')));
  await form.locator('input[name=parentName]').fill('Eva Novak');
  await form.locator('input[name=parentEmail]').fill('eva@example.org');
  await form.locator('.field-hint', { hasText: 'No existing account — a new one will be created (if the box below is ticked).' }).first().waitFor();
  await form.locator('input[name=parentCreateLogin]').check();
  await form.locator('input[name=parentPassword]').fill(PARENT_TEMP);
  await form.getByRole('button', { name: 'Save Client' }).click();
  await dialog().locator('.mw-dialog-title', { hasText: 'Client Saved Successfully' }).waitFor();
  await dialog().locator('.mw-dialog-main').click();
  const sheet = page.locator('#creds-modal');
  await sheet.waitFor();
  await sheet.getByRole('button', { name: "I've saved it" }).click();
  await sheet.waitFor({ state: 'detached' });

  const card = home().locator('.client-card', { hasText: 'Mila Novak' });
  await card.getByRole('button', { name: 'Start Session' }).click();
  await setup().waitFor();
  assert.equal(await setup().locator('.sheet-subtitle').innerText(), 'Working with Mila Novak');
  assert.deepEqual(await setup().locator('.sound-group h3').allInnerTexts(), ['Stops', 'Fricatives', 'Affricates', 'Nasals', 'Liquids', 'Glides']);
  assert.equal(await setup().locator('.sound-button').count(), 24);
  assert.equal(await setup().locator('.working-on').innerText(), 'Choose a sound and a step');

  // Start without a sound: the core's status line, and the dialog stays open.
  await setup().getByRole('button', { name: 'Start Session' }).click();
  await setup().locator('.status-line', { hasText: 'Choose a target sound.' }).waitFor();

  await setup().getByRole('button', { name: '/s/', exact: true }).click();
  const groups = setup().locator('.step-group');
  await groups.first().waitFor();
  assert.ok((await groups.count()) > 1, 'the ladder of /s/ has several groups');
  // Opening the group of real words shows its steps.
  const wordGroup = groups.filter({ has: page.locator('.step-group-title', { hasText: 'Real Words' }) }).first();
  if ((await wordGroup.getAttribute('class')).includes('open') === false) await wordGroup.locator('.step-group-head').click();
  await wordGroup.locator('[data-step=word-i]').click();
  assert.equal(await wordGroup.locator('[data-step=word-i]').getAttribute('aria-pressed'), 'true');
  assert.match(await setup().locator('.working-on').innerText(), /^Working on \/s\/ .+ · .+/);
  await setup().locator('select[name=tokensPerReward]').selectOption('5');
  await shot('setup-light');
  await theme('navy');
  await shot('setup-navy');
  await theme('clinic');

  await setup().getByRole('button', { name: 'Start Session' }).click();
  await screen().waitFor();
  await setup().waitFor({ state: 'detached' });
  assert.equal(await screen().locator('.therapy-label').innerText(), 'Monosyllabic Words · Beginning • /s/ • reward every 5');
  await screen().locator('.word-picture img').waitFor();
  assert.match(await screen().locator('.word-tags').innerText(), /S-i/);
  assert.equal(await screen().locator('.token-text').innerText(), '0 / 5');
  await shot('word-light');

  // Ten scores: seven by button, three by their keys; the fifth independent fills the bar.
  const kinds = ['🟢 Independent', '🟡 Cued', '🟢 Independent', '🟢 Independent', '🔴 Incorrect', '🟢 Independent', '🟢 Independent'];
  let rewards = 0;
  for (const [i, name] of kinds.entries()) {
    await screen().getByRole('button', { name: new RegExp(`^${name}`) }).click();
    await page.waitForFunction((n) => document.querySelector('.therapy-tally strong')?.textContent === String(n), i + 1);
    if (await page.locator('#reward-overlay').count()) {
      rewards += 1;
      assert.equal(await page.locator('#reward-title').innerText(), '🎉 Reward earned!');
      assert.equal(await screen().locator('.token-text').innerText(), '5 / 5');
      assert.ok(await screen().getByRole('button', { name: /^🟢 Independent/ }).isDisabled(), 'no scoring under the overlay');
      await shot('reward-light');
      await theme('navy');
      await shot('reward-navy');
      await theme('clinic');
      await page.getByRole('button', { name: 'Keep going' }).click();
      await page.locator('#reward-overlay').waitFor({ state: 'detached' });
      assert.equal(await screen().locator('.token-text').innerText(), '0 / 5');
    }
  }
  assert.equal(rewards, 1, 'the fifth independent score fills the bar of 5');
  for (const [i, key] of ['2', '3', '1'].entries()) {
    await page.keyboard.press(key);
    await page.waitForFunction((n) => document.querySelector('.therapy-tally strong')?.textContent === String(n), kinds.length + i + 1);
  }
  assert.equal(await screen().locator('.therapy-tally').innerText(), 'Trials: 10 · 🟢 6 indep · 🟡 2 cued · 🔴 2 miss');
  await theme('navy');
  await shot('word-navy');
  await theme('clinic');

  await screen().getByRole('button', { name: '⏹ End Session' }).click();
  const end = page.locator('#end-session');
  await end.waitFor();
  assert.equal(await end.locator('[data-count=total]').innerText(), '10');
  assert.equal(await end.locator('.end-score').innerText(), '60% Independent Score');
  await end.locator('#end-observations').fill('steady /s/ at the start');
  await shot('end-light');
  await theme('navy');
  await shot('end-navy');
  await theme('clinic');
  await end.getByRole('button', { name: 'Save & End Session' }).click();
  await screen().waitFor({ state: 'detached' });
  await home().locator('.client-card', { hasText: 'Mila Novak' }).waitFor();

  const clientId = await home().locator('.client-card', { hasText: 'Mila Novak' }).getAttribute('data-client-id');
  const reports = await server.made('openReports', { childId: clientId });
  assert.equal(reports.logs.length, 1);
  assert.equal(reports.logs[0].observations, 'steady /s/ at the start');
  assert.equal(reports.logs[0].nextPlan, '');
  assert.equal(reports.logs[0].score, 60);
  const log = await server.made('auditLogView', { clientId });
  assert.deepEqual(log.rows.filter((e) => e.action === 'therapy_session').map((e) => e.details), ['S-initial [WORD] • 6 indep / 2 cued / 2 miss']);
});

test('a small window: the word screen fits 360x360 and cancelling asks first and stores nothing', async () => {
  await page.setViewportSize({ width: 360, height: 360 });
  const card = home().locator('.client-card', { hasText: 'Mila Novak' });
  const clientId = await card.getAttribute('data-client-id');
  await card.getByRole('button', { name: 'Start Session' }).click();
  await setup().getByRole('button', { name: '/s/', exact: true }).click();
  await setup().locator('.step-group-head', { hasText: 'Real Words' }).click();
  await setup().locator('[data-step=word-i]').click();
  await setup().getByRole('button', { name: 'Start Session' }).click();
  await screen().waitFor();
  await screen().locator('.word-picture img').waitFor();
  const wide = await page.evaluate(() => document.getElementById('screen-therapy').scrollWidth);
  assert.ok(wide <= 360, `nothing wider than the window (${wide}px)`);
  await shot('word-small');
  await screen().getByRole('button', { name: 'Cancel' }).click();
  await dialog().locator('.mw-dialog-title', { hasText: 'Cancel Session?' }).waitFor();
  await dialog().locator('.mw-dialog-main').click();
  await screen().waitFor({ state: 'detached' });
  assert.equal((await server.made('openReports', { childId: clientId })).logs.length, 1, 'nothing stored');
  await page.setViewportSize({ width: 1280, height: 900 });
});

test('a parent sees only the own child, and its setup', async () => {
  const other = (await server.made('createChild', { name: 'Other Child' })).clientId;
  await page.locator('#main-app').getByRole('button', { name: 'Sign Out' }).click();
  await signIn('eva@example.org', PARENT_TEMP);
  const change = page.locator('#change-pw-modal');
  await change.waitFor();
  await change.locator('input[name=current]').fill(PARENT_TEMP);
  await change.locator('input[name=password]').fill('Eva reads 4 books weekly.');
  await change.locator('input[name=confirm]').fill('Eva reads 4 books weekly.');
  await change.getByRole('button', { name: 'Change Password' }).click();
  await change.waitFor({ state: 'detached' });
  await home().locator('.client-card').first().waitFor();
  assert.deepEqual(await home().locator('.client-name').allInnerTexts(), ['Mila Novak']);
  await home().getByRole('button', { name: 'Start Session' }).click();
  await setup().waitFor();
  assert.equal(await setup().locator('.sheet-subtitle').innerText(), 'Working with Mila Novak');
  await setup().getByRole('button', { name: '/s/', exact: true }).click();
  await setup().locator('.step-group').first().waitFor();
  await setup().getByRole('button', { name: 'Cancel' }).click();
  await setup().waitFor({ state: 'detached' });
  // The other family's child is refused by the core's declared access before any handler runs.
  for (const [name, args] of [['therapyLadder', { clientId: other, sound: 'S' }], ['startTherapy', { clientId: other, sound: 'S', step: 'word-i' }]])
    await assert.rejects(server.call(name, args), { message: `${name}: You don't have access to this client.` });
});
