// The Library's dialogs in Chromium against the real core: importing pictures in bulk (made
// small, named after their files, a non-picture skipped), the names review (a custom display
// text and a capital letter reach the library), a client's own picture set chosen from the
// client's edit form, and the list of texts without a recording saved as a file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startServer, openBrowser, openMainApp, signedInSolo } from './harness.mjs';

let server;
let browser;
before(async () => {
  server = await startServer({ seeded: true });
  browser = await openBrowser();
  await signedInSolo(server);
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

async function openLibrary() {
  const page = await openMainApp(browser, server);
  await page.locator('.sidebar-nav [data-nav=library]').click();
  await page.locator('#screen-library .library-tile').first().waitFor();
  return page;
}

/** A built-in picture's bytes, as the program serves them. */
async function builtIn(path) {
  const r = await fetch(new URL(`/dev-pictures/${path}`, server.url));
  assert.equal(r.status, 200, path);
  return Buffer.from(await r.arrayBuffer());
}

const byWord = async (word) => (await server.call('listLibrary', { search: word, all: true })).pictures.filter((p) => p.word === word);

test('bulk import: pictures become library words named after their files, made small; a non-picture is skipped', async () => {
  const page = await openLibrary();
  const before = (await server.call('listLibrary', {})).count;
  await page.getByRole('button', { name: 'Bulk Import' }).click();
  const sheet = page.locator('#bulk-import');
  await sheet.getByLabel('Sound').selectOption('S');
  await sheet.getByLabel('Position').selectOption('final');
  await sheet.locator('input[type=file]').setInputFiles([
    { name: 'Zebra_Crossing-sign.jpg', mimeType: 'image/jpeg', buffer: await builtIn('words/stops-p/apple.jpg') },
    { name: 'notes.txt', mimeType: 'text/plain', buffer: Buffer.from('not a picture') },
  ]);
  await sheet.getByText('1 file(s) skipped: not a picture.').waitFor();
  await sheet.getByLabel('Difficulty').selectOption('hard');
  await sheet.locator('input[type=file]').setInputFiles([
    { name: 'moonbeam.jpg', mimeType: 'image/jpeg', buffer: await builtIn('words/stops-p/eyepatch.jpg') },
  ]);
  const words = sheet.getByLabel('Word');
  assert.deepEqual(await words.evaluateAll((els) => els.map((e) => e.value)), ['zebra crossing sign', 'moonbeam']);
  await words.first().fill('zebra crossing');
  await sheet.getByRole('button', { name: 'Apply to All' }).click();
  await sheet.getByText('Applied S-final to all 2 images.').waitFor();

  await sheet.getByRole('button', { name: /^Import 2 pictures$/ }).click();
  await sheet.getByText('Successfully imported 2 pictures!').waitFor();
  await sheet.waitFor({ state: 'detached', timeout: 5000 });
  assert.equal((await server.call('listLibrary', {})).count, before + 2);

  const [zebra] = await byWord('zebra crossing');
  assert.ok(zebra, 'the edited word was imported');
  assert.deepEqual(zebra.sounds, [{ sound: 'S', position: 'final' }]);
  assert.equal(zebra.difficulty, 'hard');
  const image = await server.call('getImageBlob', { id: zebra.imageId });
  assert.match(image, /^data:image\/jpeg;base64,/);
  const size = await page.evaluate(async (src) => {
    const img = new Image();
    img.src = src;
    await img.decode();
    return Math.max(img.naturalWidth, img.naturalHeight);
  }, image);
  assert.ok(size <= 400, `longer side ${size}`);
  await page.close();
});

test('names review: a custom display text and a capital letter reach the library', async () => {
  const page = await openLibrary();
  await page.getByRole('button', { name: 'Review Words & Names' }).click();
  const screen = page.locator('#screen-names-review');
  await screen.locator('.names-table').waitFor();
  assert.match(await screen.locator('.names-count').innerText(), /^\d+ word\(s\)$/);
  await screen.locator('.library-more', { hasText: /^Showing first 300 of \d+\. Use search to narrow down\.$/ }).waitFor();

  // A built-in name is capitalised and cannot be unticked.
  await screen.getByLabel('Search words').fill('halloween');
  const halloween = screen.locator('tr[data-word="halloween"]');
  await halloween.waitFor();
  assert.equal(await halloween.getByLabel('Capitalise halloween').isDisabled(), true);
  assert.equal(await halloween.getByLabel('Capitalise halloween').isChecked(), true);
  assert.equal(await halloween.locator('.names-preview').innerText(), 'Halloween');

  const [apple] = await byWord('apple');
  assert.ok(apple, 'the built-in library has an apple');
  await screen.getByLabel('Search words').fill('apple');
  const row = screen.locator('tr[data-word="apple"]');
  await row.getByLabel('Capitalise apple').check();
  await page.waitForFunction(() => document.querySelector('tr[data-word="apple"] .names-preview')?.textContent === 'Apple');
  await row.getByLabel('Display text for apple').fill('Red apple');
  await page.waitForFunction(() => document.querySelector('tr[data-word="apple"] .names-preview')?.textContent === 'Red apple');
  await screen.getByLabel('Show').selectOption('custom');
  await page.waitForFunction(() => document.querySelectorAll('#screen-names-review tr[data-word]').length === 1);

  await screen.getByRole('button', { name: '💾 Save' }).click();
  await screen.getByText(/^Saved\. [1-9]\d* picture display name\(s\) updated\.$/).waitFor();
  await page.locator('#screen-library .library-tile').first().waitFor({ timeout: 5000 });
  const [saved] = await byWord('apple');
  assert.equal(saved.displayWord, 'Red apple');
  await page.close();
});

test("a client's own picture set is chosen from the client's edit form, and reset", async () => {
  const child = await server.call('createChild', { name: 'Oskar Lind' });
  assert.ok(child.ok, JSON.stringify(child));
  const id = child.clientId;
  await server.call('scheduleForToday', { id });
  const page = await openLibrary();
  await page.locator('.sidebar-nav [data-nav=home]').click();
  await page.locator('#screen-home .client-card', { hasText: 'Oskar Lind' }).getByRole('button', { name: '✏️ Edit' }).click();
  await page.locator('#edit-child-modal').getByRole('button', { name: 'Custom Picture Library' }).click();
  const sheet = page.locator('#custom-library');
  await sheet.locator('.library-tile').first().waitFor();
  await sheet.getByText('0 selected').waitFor();

  await sheet.getByLabel('Search pictures').fill('apple');
  await page.waitForFunction(() => [...document.querySelectorAll('#custom-library .library-word')].every((w) => /apple/i.test(w.textContent)));
  const picks = sheet.locator('.library-pick');
  assert.ok((await picks.count()) >= 2, 'at least two apple pictures');
  await picks.nth(0).click();
  await picks.nth(1).click();
  await picks.nth(1).click();
  await picks.nth(1).click();
  await sheet.getByText('2 selected').waitFor();
  await sheet.getByRole('button', { name: 'Save Custom Library' }).click();
  const saved = page.locator('.mw-dialog', { hasText: 'Custom Library Saved' });
  await saved.getByText('This client now has a custom folder of 2 pictures.').waitFor();
  await saved.locator('.mw-dialog-main').click();
  assert.equal((await server.call('getCustomLibrary', { clientId: id })).pictureIds.length, 2);

  await page.locator('#edit-child-modal').getByRole('button', { name: 'Custom Picture Library' }).click();
  await sheet.getByText('2 selected').waitFor();
  await sheet.getByRole('button', { name: '🔄 Reset to Global Library' }).click();
  await page.locator('.mw-dialog').getByRole('button', { name: 'Reset' }).click();
  await sheet.getByText('0 selected').waitFor();
  assert.deepEqual((await server.call('getCustomLibrary', { clientId: id })).pictureIds, []);
  await page.close();
});

test('the texts said without a recording are saved as a CSV file', async () => {
  await server.call('noteVoiceMissing', { text: 'Say "cheese"' });
  const page = await openLibrary();
  await page.locator('.library-tools summary').click();
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    page.getByRole('button', { name: 'Missing recordings (CSV)' }).click(),
  ]);
  assert.equal(download.suggestedFilename(), 'Missing_recordings_from_this_device.csv');
  const text = readFileSync(await download.path(), 'utf8');
  assert.ok(text.startsWith('\uFEFF'), 'a byte-order mark');
  assert.ok(text.includes('"Say ""cheese"""'), text);
  await page.close();
});
