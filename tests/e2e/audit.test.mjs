// The Audit Log screen in Chromium against the real core: an administrator's log newest first,
// a client named with mark-up shown as text, filters and the summary, pages of 150 rows, and
// the CSV export (a download in the browser) followed by its own entry.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { startServer, openBrowser, artifacts, signedInSolo } from './harness.mjs';

const TRICKY_NAME = '<img src=x onerror="window.__pwned=1">Bella';

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await openBrowser();
  await signedInSolo(server);
  const child = await server.call('createChild', { name: TRICKY_NAME, preferredName: 'Bella' });
  assert.ok(child.ok, JSON.stringify(child));
  // Enough entries for a second page.
  for (let i = 0; i < 160; i++)
    await server.call('logAction', { action: 'print_report', target: 'system', details: `Printed sheet ${i}, "draft"; page 1` });
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

async function openAuditLog() {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on('pageerror', (e) => console.error('[page]', e));
  await page.goto(server.url);
  await page.locator('#main-app').waitFor({ state: 'visible' });
  await page.locator('.sidebar button, .sidebar a', { hasText: 'Audit Log' }).first().click();
  await page.locator('.audit-summary').waitFor();
  return page;
}

const summaryOf = (page) => page.locator('.audit-summary').innerText();

test('the log newest first, a second page, and a client with mark-up in the name shown as text', async () => {
  const page = await openAuditLog();
  const summary = await summaryOf(page);
  const total = Number(summary.match(/^(\d+) entries$/)[1]);
  assert.ok(total > 160, summary);
  const rows = page.locator('.audit-table tbody tr');
  assert.equal(await rows.count(), 150);
  assert.match(await rows.first().innerText(), /Printed a report/);
  assert.match(await rows.first().innerText(), /Printed sheet 159/, 'newest first');

  const more = page.locator('.audit-more');
  assert.equal(await more.innerText(), `Show ${Math.min(150, total - 150)} more (${total - 150} left)`);
  await more.click();
  await page.waitForFunction((n) => document.querySelectorAll('.audit-table tbody tr').length === n, Math.min(300, total));

  const created = page.locator('.audit-table tbody tr', { hasText: 'Added client' });
  assert.equal(await created.count(), 1);
  const cell = await created.locator('td').nth(3).innerText();
  assert.match(cell, /^Bella \(<img src=x onerror="window.__pwned=1">Bella\)\nCase \d{4}-0001$/);
  assert.equal(await page.locator('.audit-table img').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned), undefined);
  await page.screenshot({ path: join(artifacts, 'audit-log.png') });
  await page.close();
});

test('filters narrow the list and say so; Clear brings everything back', async () => {
  const page = await openAuditLog();
  const all = await summaryOf(page);
  const total = Number(all.match(/^(\d+) entries$/)[1]);

  await page.locator('.audit-search').fill('bella');
  await page.waitForFunction((t) => document.querySelector('.audit-summary')?.innerText !== t, all);
  assert.match(await summaryOf(page), new RegExp(`^\\d+ of ${total} entries match the filters$`));
  for (const row of await page.locator('.audit-table tbody tr').all()) assert.match(await row.innerText(), /Bella/);

  await page.locator('.audit-search').fill('');
  await page.locator('select[aria-label="Kind"]').selectOption('access');
  // The search's own summary also says "match the filters": wait for the kind's rows instead.
  await page.waitForFunction(() => {
    const rows = [...document.querySelectorAll('.audit-table tbody tr')];
    return rows.length > 0 && rows.every((r) => r.innerText.includes('Sign-in & security'));
  });
  assert.match(await summaryOf(page), /match the filters$/);

  await page.locator('input[type=date]').first().fill('2001-01-01');
  await page.locator('input[type=date]').nth(1).fill('2001-01-02');
  await page.locator('.audit-empty').waitFor();
  assert.equal(await page.locator('.audit-empty').innerText(), 'No entries match these filters.');
  assert.equal(await summaryOf(page), `0 of ${total} entries match the filters`);

  await page.getByRole('button', { name: 'Clear' }).click();
  await page.waitForFunction((t) => document.querySelector('.audit-summary')?.innerText === t, all);
  await page.close();
});

test('⬇ Export CSV downloads the filtered log and then records the export', async () => {
  const page = await openAuditLog();
  await page.locator('.audit-search').fill('Printed sheet 7');
  await page.waitForFunction(() => /match the filters/.test(document.querySelector('.audit-summary')?.innerText ?? ''));
  const shown = await page.locator('.audit-table tbody tr').count();

  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('button', { name: '⬇ Export CSV' }).click()]);
  assert.match(download.suggestedFilename(), /^Audit_Log_\d{4}-\d{2}-\d{2}\.csv$/);
  const bytes = readFileSync(await download.path());
  assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
  const lines = bytes.toString('utf8').slice(1).split('\r\n');
  assert.equal(lines[0], 'Date,Time,Person,Role,Email,Kind,Action,Client / record,Case / type,Information,Details,Action code');
  assert.equal(lines.length, shown + 1);
  assert.match(lines[1], /,"Printed sheet 79, ""draft""; page 1",print_report$/);

  const end = Date.now() + 10_000;
  let exported = [];
  while (exported.length === 0 && Date.now() < end) {
    exported = (await server.call('auditLogView', { search: 'view_audit_export' })).rows;
    if (exported.length === 0) await new Promise((r) => setTimeout(r, 100));
  }
  assert.equal(exported.length, 1);
  assert.equal(exported[0].label, 'Exported the audit log');
  assert.equal(exported[0].details, `${shown} entries`);
  await page.close();
});
