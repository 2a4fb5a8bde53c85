// Reports in Chromium, from a fresh install: a clinician opens a client's reports from its card,
// the protected PDF is refused without a report password and, once the family's password is on
// the profile, saved locked with it (judged by qpdf and pdftotext); the printed report goes to
// the web view's print with only the report on the page.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, openBrowser, artifacts, firstStartSignedIn } from './harness.mjs';

const PASSWORD = 'Harbour-Lantern-47';
const REPORT_PASSWORD = 'Family-Kite-2026';
const NAME = 'Zoë Ñúñez';

let server;
let browser;
let page;
const pageErrors = [];

const dialog = () => page.locator('.mw-dialog');
const reports = () => page.locator('#reports');
const card = () => page.locator('#screen-home .client-card', { hasText: NAME });
const out = join(artifacts, 'documents');

before(async () => {
  mkdirSync(out, { recursive: true });
  server = await startServer();
  browser = await openBrowser();
  page = await browser.newPage({ viewport: { width: 1280, height: 900 }, acceptDownloads: true });
  page.on('pageerror', (e) => pageErrors.push(e));
  page.on('dialog', (d) => void d.dismiss());
  await firstStartSignedIn(page, server, { password: PASSWORD });

  // A client added on the form, on today's list.
  await page.locator('#main-app .sidebar-nav [data-nav=addClient]').click();
  const form = page.locator('#child-form');
  await form.waitFor();
  await page.waitForFunction(() => document.querySelectorAll('#child-form select[name=professionalId] option').length > 0);
  await form.locator('input[name=name]').fill(NAME);
  await form.locator('input[name=nextSession]').fill(await page.evaluate(() => new Date().toLocaleDateString('sv')));
  await form.getByRole('button', { name: 'Save Client' }).click();
  await dialog().waitFor();
  await dialog().locator('.mw-dialog-main').click();
  await dialog().waitFor({ state: 'detached' });
  await card().waitFor();
});

after(async () => {
  await browser?.close();
  await server?.stop();
  assert.deepEqual(pageErrors, [], 'no page errors');
});

async function openReports() {
  await card().getByRole('button', { name: '📊 Reports' }).click();
  await reports().waitFor();
  await settled();
}

// Screenshots are taken once the sheet's fade-in has finished. An animation cancelled meanwhile
// (its element replaced) rejects its promise with AbortError: it is over too.
const settled = () =>
  page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished.catch((e) => {
    if (e?.name !== 'AbortError') throw e;
  }))));

async function closeReports() {
  await reports().locator('.sheet-actions').getByRole('button', { name: 'Close' }).click();
  await reports().waitFor({ state: 'detached' });
}

test('the reports of a client without sessions, and no PDF without a report password', async () => {
  await openReports();
  assert.equal(await reports().locator('#reports-title').innerText(), `Clinical Tracker — ${NAME}`);
  assert.match(await reports().innerText(), /No sessions recorded yet for this child\./);
  assert.match(await reports().innerText(), /Case: \d{4}-0001/);
  await page.screenshot({ path: join(out, 'reports-empty.png') });
  // Small and dark: the same dialog at 360 × 360 in the navy theme.
  await page.setViewportSize({ width: 360, height: 360 });
  await page.evaluate(() => window.setAppTheme('navy'));
  await settled();
  await page.screenshot({ path: join(out, 'reports-empty-360-navy.png') });
  await page.evaluate(() => window.setAppTheme('clinic'));
  await page.setViewportSize({ width: 1280, height: 900 });

  let downloads = 0;
  page.on('download', () => downloads++);
  await reports().getByRole('button', { name: '🔒 Export Secure PDF' }).click();
  await dialog().waitFor();
  assert.equal(await dialog().locator('.mw-dialog-title').innerText(), 'No Report Password Set');
  assert.match(await dialog().innerText(), /can only be exported when the family has provided a Report Password/);
  await dialog().locator('.mw-dialog-main').click();
  await dialog().waitFor({ state: 'detached' });
  assert.equal(downloads, 0, 'nothing was written');
  assert.equal(await reports().getByRole('button', { name: '🔒 Export Secure PDF' }).isEnabled(), true, 'the button is back');

  // Today's report with no session today says so; nothing goes to the printer.
  await page.evaluate(() => {
    window.__printed = [];
    window.print = () => window.__printed.push(document.getElementById('print-root')?.innerText ?? '');
  });
  await reports().getByRole('button', { name: '🖨️ Print Report' }).click();
  await page.locator('#print-chooser').getByRole('button', { name: /Today's Session Only/ }).click();
  await dialog().waitFor();
  assert.match(await dialog().innerText(), /No sessions recorded today for this child\./);
  await dialog().locator('.mw-dialog-main').click();
  assert.deepEqual(await page.evaluate(() => window.__printed), []);
  await closeReports();
});

// One word session as the runner records it: nine independent answers and one cued, with notes.
async function recordWordSession() {
  const clientId = await card().getAttribute('data-client-id');
  await server.made('startTherapy', { clientId, sound: 'S', step: 'word-i', tokensPerReward: 20 });
  for (let i = 0; i < 10; i++) await server.made('markResponse', { kind: i < 9 ? 'independent' : 'cued' });
  await server.made('endTherapy');
  await server.made('saveTherapySession', { slpObservations: 'Clear /s/ at the start of words.', nextSessionNotes: 'Try /s/ at the end.' });
}

test('after a session: the tracker, the log and the figures', async () => {
  await recordWordSession();
  await openReports();
  const tracker = reports().locator('.tracker-grid');
  assert.deepEqual(await tracker.locator('thead th').allInnerTexts(), ['Skill', 'Day 1']);
  const row = tracker.locator('tr', { hasText: 'Single-Word (Initial)' });
  assert.match(await row.locator('td').innerText(), /^✓/);
  assert.equal(await row.locator('td').getAttribute('title'), '90%');
  assert.equal(await row.locator('td').getAttribute('class'), 'mark-mastered');
  const log = reports().locator('.session-log').first();
  assert.match(await log.innerText(), /WORD — \/S-initial\//);
  assert.match(await log.innerText(), /90%/);
  assert.match(await log.innerText(), /Indep: 9 \/ 10 trials/);
  assert.match(await log.innerText(), /Clear \/s\/ at the start of words\./);
  assert.match(await log.innerText(), /Try \/s\/ at the end\./);
  await page.screenshot({ path: join(out, 'reports-after-a-session.png') });
  await closeReports();
});

test('with the family report password the PDF is saved locked with it', async () => {
  await card().getByRole('button', { name: '✏️ Edit' }).click();
  const edit = page.locator('.sheet', { has: page.locator('input[name=parentReportPassword]') });
  await edit.locator('input[name=parentReportPassword]').fill(REPORT_PASSWORD);
  await edit.getByRole('button', { name: /Save/ }).click();
  await dialog().or(edit).first().waitFor();
  if (await dialog().count()) await dialog().locator('.mw-dialog-main').click();
  await edit.waitFor({ state: 'detached' });

  await openReports();
  const [download] = await Promise.all([
    page.waitForEvent('download'),
    reports().getByRole('button', { name: '🔒 Export Secure PDF' }).click(),
  ]);
  assert.equal(download.suggestedFilename(), 'Report_Zo_____ez_Locked.pdf');
  const file = join(out, 'report-from-the-screen.pdf');
  await download.saveAs(file);
  await reports().getByRole('button', { name: '✅ Saved!' }).waitFor();

  const shown = execFileSync('qpdf', [`--password=${REPORT_PASSWORD}`, '--show-encryption', file]).toString();
  assert.match(shown, /R = 6/);
  assert.match(shown, /file encryption method: AESv3/);
  assert.match(shown, /print high resolution: allowed/);
  assert.match(shown, /modify anything: not allowed/);
  assert.equal(spawnSync('qpdf', [`--password=${REPORT_PASSWORD}`, '--check', file]).status, 0);
  const wrong = spawnSync('qpdf', ['--password=family-kite-2026', '--check', file]);
  assert.notEqual(wrong.status, 0);
  assert.match(wrong.stderr.toString(), /invalid password/);
  const text = execFileSync('pdftotext', ['-upw', REPORT_PASSWORD, file, '-']).toString();
  assert.match(text, /Articulation Therapy Progress Report/);
  assert.match(text, new RegExp(`Child: ${NAME}`));
  assert.match(text, /Therapy Progress Grid/);
  assert.match(text, /90%/, "the session's figure");
  const locked = spawnSync('pdftotext', [file, '-']);
  assert.notEqual(locked.status, 0);
  assert.doesNotMatch(locked.stdout.toString(), /Zo/);
  execFileSync('pdftoppm', ['-png', '-r', '60', '-upw', REPORT_PASSWORD, file, join(out, 'report-from-the-screen')]);
  await closeReports();
});

test('the printed grid goes to the print with only the report on the page', async () => {
  await openReports();
  await page.evaluate(() => {
    window.__printed = [];
    window.print = () => window.__printed.push(document.getElementById('print-root')?.innerText ?? '');
  });
  await reports().getByRole('button', { name: '🖨️ Print Report' }).click();
  const chooser = page.locator('#print-chooser');
  assert.match(await chooser.innerText(), /No files will be saved to this computer\./);
  await chooser.getByRole('button', { name: /Progress Grid Only/ }).click();
  await reports().getByRole('button', { name: '✅ Printed!' }).waitFor();
  const printed = await page.evaluate(() => window.__printed);
  assert.equal(printed.length, 1);
  assert.match(printed[0], /Articulation Therapy Progress Report/);
  assert.match(printed[0], new RegExp(NAME));
  assert.match(printed[0], /1\. FOUNDATIONS/);
  assert.doesNotMatch(printed[0], /Session Details/, 'the grid only');
  // As the printer sees the page: the report alone.
  await page.emulateMedia({ media: 'print' });
  await page.pdf({ path: join(out, 'printed-grid.pdf'), landscape: true });
  await page.emulateMedia({ media: 'screen' });
  const pdfText = execFileSync('pdftotext', [join(out, 'printed-grid.pdf'), '-']).toString();
  assert.match(pdfText, /Therapy Progress Grid/);
  assert.doesNotMatch(pdfText, /Clinical Tracker/, 'the dialog is not printed');
  await closeReports();
});

test('a certificate chosen by hand needs the password; shown, printed and saved as a picture', async () => {
  await openReports();
  const chooser = reports().locator('.manual-certificate');
  assert.deepEqual(await chooser.locator('option').allInnerTexts(), ['— Select a completed stage —', 'WORD MASTERY — /S/ (initial)']);
  await chooser.getByRole('button', { name: '🔒 Unlock' }).click();
  await dialog().waitFor();
  assert.match(await dialog().innerText(), /Please select a completed stage from the list first\./);
  await dialog().locator('.mw-dialog-main').click();
  await dialog().waitFor({ state: 'detached' });

  await chooser.locator('select').selectOption('WORD MASTERY — /S/ (initial)');
  await chooser.getByRole('button', { name: '🔒 Unlock' }).click();
  const auth = page.locator('#cert-authorization');
  await auth.waitFor();
  assert.match(await auth.innerText(), /Manual certificates are restricted\./);
  await auth.locator('input[name=password]').fill('not-my-password');
  await auth.getByRole('button', { name: 'Authorize' }).click();
  await auth.locator('.status-line', { hasText: 'Incorrect password. Authorization denied.' }).waitFor();
  assert.equal(await auth.locator('input[name=password]').inputValue(), '', 'the field is emptied');
  await auth.locator('input[name=password]').fill(PASSWORD);
  await auth.locator('input[name=password]').press('Enter');
  await auth.waitFor({ state: 'detached' });

  const sheet = page.locator('.certificate-overlay');
  await sheet.locator('canvas[data-drawn=yes]').waitFor();
  assert.match(await sheet.locator('canvas').getAttribute('aria-label'), new RegExp(`presented to ${NAME} for outstanding achievement in mastering WORD MASTERY — /S/ \\(initial\\), signed Ana Ruiz`));
  await page.screenshot({ path: join(out, 'certificate-on-screen.png') });

  await page.evaluate(() => {
    window.__printed = [];
    window.print = () => window.__printed.push(document.querySelector('#print-root.print-sheet img')?.getAttribute('src') ?? '');
  });
  await sheet.getByRole('button', { name: '🖨️ Print Certificate' }).click();
  await page.waitForFunction(() => window.__printed.length === 1);
  assert.match(await page.evaluate(() => window.__printed[0]), /^blob:/);

  const [download] = await Promise.all([page.waitForEvent('download'), sheet.getByRole('button', { name: '💾 Save as picture' }).click()]);
  const day = await page.evaluate(() => new Date().toLocaleDateString('sv'));
  assert.equal(download.suggestedFilename(), `Certificate_Zoë_Ñúñez_WORD_MASTERY____S___initial__${day}.png`);
  const png = join(out, 'certificate.png');
  await download.saveAs(png);
  const head = readFileSync(png);
  assert.equal(head.toString('ascii', 1, 4), 'PNG');
  assert.deepEqual([head.readUInt32BE(16), head.readUInt32BE(20)], [2000, 1414]);
  await sheet.getByRole('button', { name: '✅ Saved' }).waitFor();
  await sheet.getByRole('button', { name: 'Close' }).click();
  await sheet.waitFor({ state: 'detached' });
  await closeReports();
});
