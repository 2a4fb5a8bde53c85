// The in-app dialog in Chromium: the queue, typed deletions, backdrop and keys, defaults, and
// messages that carry a person's text.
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

async function openPage() {
  const page = await browser.newPage();
  page.on('dialog', (d) => {
    page.nativeDialogs = (page.nativeDialogs ?? 0) + 1;
    void d.dismiss();
  });
  await page.goto(server.url);
  await page.waitForFunction(() => typeof window.appAlert === 'function');
  return page;
}

const dialog = (page) => page.locator('.mw-dialog');
const mainButton = (page) => page.locator('.mw-dialog-main');

// The next dialog of the queue: the one whose message reads `text` (the last one may still be fading).
// Which part of the dialog has the focus: its field, its cancel or its main button.
const focusedPart = (page) => page.evaluate(() => document.activeElement?.className.match(/\bmw-dialog-\w+/)?.[0] ?? null);

async function waitForMessage(page, text) {
  await page.waitForFunction((t) => document.querySelector('.mw-dialog-message')?.innerText === t, text);
}

async function waitClosed(page) {
  await dialog(page).waitFor({ state: 'detached' });
}

test('two alerts raised at once are shown one after the other', async () => {
  const page = await openPage();
  await page.evaluate(() => {
    window.order = [];
    void window.appAlert('First message').then(() => window.order.push('first'));
    void window.appAlert('Second message').then(() => window.order.push('second'));
  });
  await dialog(page).waitFor();
  assert.equal(await dialog(page).count(), 1);
  assert.match(await dialog(page).innerText(), /First message/);
  assert.deepEqual(await page.evaluate(() => window.order), []);
  await mainButton(page).click();
  await page.locator('.mw-dialog', { hasText: 'Second message' }).waitFor();
  assert.deepEqual(await page.evaluate(() => window.order), ['first']);
  assert.equal(await dialog(page).count(), 1);
  await page.keyboard.press('Escape');
  await waitClosed(page);
  assert.deepEqual(await page.evaluate(() => window.order), ['first', 'second']);
  await page.close();
});

test('a "Delete client" confirmation needs DELETE typed', async () => {
  const page = await openPage();
  await page.evaluate(() => {
    window.answer = 'pending';
    void window.appConfirm('Bella and all her sessions will be removed.', { title: 'Delete client' }).then((a) => (window.answer = a));
  });
  const field = page.locator('.mw-dialog-field');
  await field.waitFor();
  assert.equal(await field.getAttribute('placeholder'), 'DELETE');
  assert.equal(await focusedPart(page), 'mw-dialog-field');
  assert.equal(await page.locator('.mw-dialog-hint').innerText(), 'Type DELETE to confirm.');
  assert.equal(await page.locator('.mw-dialog-hint b').innerText(), 'DELETE');
  assert.equal(await mainButton(page).innerText(), '🗑 Delete permanently');
  assert.ok(await mainButton(page).isDisabled());

  await field.fill('DELET');
  assert.ok(await mainButton(page).isDisabled(), '"DELET" is not the word');
  await field.press('Enter');
  await page.waitForTimeout(300);
  assert.equal(await dialog(page).count(), 1, 'Enter does nothing while the button is disabled');
  assert.equal(await page.evaluate(() => window.answer), 'pending');

  await page.mouse.click(5, 5); // the backdrop
  await page.waitForTimeout(300);
  assert.equal(await dialog(page).count(), 1, 'a backdrop click leaves a typed confirmation open');

  await field.fill('  delete ');
  assert.ok(await mainButton(page).isEnabled(), 'lower case, with spaces around, is accepted');
  await page.screenshot({ path: join(artifacts, 'dialog-typed-delete.png') });
  await field.press('Enter');
  await waitClosed(page);
  assert.equal(await page.evaluate(() => window.answer), true);
  await page.close();
});

test('confirmations: the backdrop cancels a plain one; "clear all" alone is not typed', async () => {
  const page = await openPage();
  await page.evaluate(() => {
    void window.appConfirm('Clear all filters and start again?').then((a) => (window.answer = a));
  });
  await dialog(page).waitFor();
  assert.equal(await page.locator('.mw-dialog-field').count(), 0);
  assert.match(await dialog(page).getAttribute('class'), /tone-danger/);
  assert.equal(await page.locator('.mw-dialog-title').innerText(), 'Are you sure?');
  assert.equal(await mainButton(page).innerText(), 'Yes, continue');
  assert.equal(await focusedPart(page), 'mw-dialog-cancel', 'a danger confirm focuses Cancel');
  await page.mouse.click(5, 5);
  await waitClosed(page);
  assert.equal(await page.evaluate(() => window.answer), false);

  // An alert ignores the backdrop.
  await page.evaluate(() => void window.appAlert('Just so you know.'));
  await dialog(page).waitFor();
  await page.mouse.click(5, 5);
  await page.waitForTimeout(300);
  assert.equal(await dialog(page).count(), 1);
  await page.close();
});

test('defaults of tone, title, button and icon', async () => {
  const page = await openPage();
  const cases = [
    { call: ['appAlert', '✅ Saved'], title: 'Done', message: 'Saved', tone: 'success', icon: 'success', button: 'OK' },
    { call: ['appAlert', 'The file could not be read.'], title: 'Please check', message: 'The file could not be read.', tone: 'warning', icon: 'warning', button: 'OK' },
    { call: ['appAlert', '📅 🗓️ Your next visit is on Monday.'], title: 'Notice', message: 'Your next visit is on Monday.', tone: 'info', icon: 'info', button: 'OK' },
    { call: ['appConfirm', 'Start the session now?'], title: 'Please confirm', message: 'Start the session now?', tone: 'info', icon: 'question', button: 'Continue' },
    { call: ['appConfirm', 'Deactivate Bo?', { noHardDelete: true, title: 'Remove clinician' }], title: 'Remove clinician', message: 'Deactivate Bo?', tone: 'danger', icon: 'danger', button: 'Yes, continue' },
    { call: ['showConfirm', 'Leave this page?'], title: 'Please confirm', message: 'Leave this page?', tone: 'info', icon: 'question', button: 'Continue' },
    { call: ['appPrompt', 'New name for the list', { value: 'Week 3', icon: 'lock' }], title: 'Please confirm', message: 'New name for the list', tone: 'info', icon: 'lock', button: 'Continue' },
  ];
  for (const c of cases) {
    await page.evaluate(([name, ...args]) => void window[name](...args), c.call);
    await dialog(page).waitFor();
    const seen = {
      title: await page.locator('.mw-dialog-title').innerText(),
      message: await page.locator('.mw-dialog-message').innerText(),
      tone: (await dialog(page).getAttribute('class')).match(/tone-(\w+)/)[1],
      icon: (await page.locator('.mw-dialog-icon').getAttribute('class')).match(/icon-(\w+)/)[1],
      button: await mainButton(page).innerText(),
    };
    const { call, ...expected } = c;
    assert.deepEqual(seen, expected, call.join(' '));
    await page.keyboard.press('Escape');
    await waitClosed(page);
  }
  await page.close();
});

test('a prompt answers the typed text, or nothing when cancelled; Tab stays inside', async () => {
  const page = await openPage();
  await page.evaluate(() => {
    void window.appPrompt('Name of the word list', { value: 'Week 3' }).then((a) => (window.answer = a));
  });
  const field = page.locator('.mw-dialog-field');
  await field.waitFor();
  assert.equal(await page.evaluate(() => window.getSelection()?.toString() || document.activeElement.value.slice(document.activeElement.selectionStart, document.activeElement.selectionEnd)), 'Week 3');
  const focusOrder = [];
  for (let i = 0; i < 4; i++) {
    await page.keyboard.press('Tab');
    focusOrder.push(await focusedPart(page));
  }
  assert.deepEqual(focusOrder, ['mw-dialog-cancel', 'mw-dialog-main', 'mw-dialog-field', 'mw-dialog-cancel']);
  await page.keyboard.press('Shift+Tab');
  assert.equal(await focusedPart(page), 'mw-dialog-field');
  await field.fill('Week 4 sounds');
  await page.keyboard.press('Enter');
  await waitClosed(page);
  assert.equal(await page.evaluate(() => window.answer), 'Week 4 sounds');

  await page.evaluate(() => {
    void window.appPrompt('Name?').then((a) => (window.answer = a));
  });
  await field.waitFor();
  await page.keyboard.press('Escape');
  await waitClosed(page);
  assert.equal(await page.evaluate(() => window.answer), null);
  await page.close();
});

test('the focus goes back where it was, and the dialog closes after its fade', async () => {
  const page = await openPage();
  await page.evaluate(() => {
    const b = document.createElement('button');
    b.id = 'opener';
    b.textContent = 'Open';
    document.body.appendChild(b);
    b.focus();
    window.closedAt = null;
    void window.appAlert('Saved.').then(() => (window.closedAt = performance.now()));
  });
  await dialog(page).waitFor();
  const clickedAt = await page.evaluate(() => {
    const t = performance.now();
    document.querySelector('.mw-dialog-main').click();
    return t;
  });
  await waitClosed(page);
  await page.waitForFunction(() => window.closedAt !== null);
  const waited = (await page.evaluate(() => window.closedAt)) - clickedAt;
  assert.ok(waited >= 130, `the answer comes after the fade, not before (${waited} ms)`);
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'opener');
  await page.close();
});

test('mark-up shows as mark-up, a person\'s text as text, and the browser\'s own boxes never show', async () => {
  const page = await openPage();
  const name = '<img src=x onerror="window.__pwned=1">Bella';
  await page.evaluate((n) => {
    void window.appAlert(`<p>Delete <b>${window.escapeHtml(n)}</b>?</p>`);
    void window.appAlert(n);
    void window.appAlert(`<div>Remove ${n} now</div>`);
    void window.appAlert('First line\nSecond line');
  }, name);
  const message = page.locator('.mw-dialog-message');

  await message.waitFor();
  assert.equal(await message.locator('b').innerText(), name);
  assert.equal(await message.locator('img').count(), 0);
  await page.keyboard.press('Enter');

  await waitForMessage(page, name); // plain text is shown as it is
  assert.equal(await message.locator('img').count(), 0);
  await page.keyboard.press('Enter');

  await waitForMessage(page, `Remove ${name} now`); // an element outside the list is text even inside mark-up
  assert.equal(await message.locator('div').count(), 1);
  assert.equal(await message.locator('img').count(), 0);
  await page.keyboard.press('Enter');

  await waitForMessage(page, 'First line\nSecond line');
  assert.equal(await message.locator('br').count(), 1);
  await page.keyboard.press('Enter');
  await waitClosed(page);

  await page.evaluate(() => {
    window.alert('From an old caller');
    window.confirmAnswer = window.confirm('Really?');
    window.promptAnswer = window.prompt('Name?');
  });
  await page.locator('.mw-dialog', { hasText: 'From an old caller' }).waitFor();
  assert.deepEqual(await page.evaluate(() => [window.confirmAnswer, window.promptAnswer]), [false, null]);
  assert.equal(page.nativeDialogs ?? 0, 0, 'no native dialog was opened');
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.close();
});
