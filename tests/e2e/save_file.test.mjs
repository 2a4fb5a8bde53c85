// saveFileSmart in Chromium: with a stand-in for the program's host (save dialog, write,
// Documents folder) and in a plain browser, where the file is a download.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { startServer, openBrowser } from './harness.mjs';

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await openBrowser();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

// The host operations answer as the scenario in window.__scenario says, and are recorded; every
// other call goes to the real core over the serve-mode bridge.
function fakeHost() {
  const token = new URLSearchParams(location.search).get('token') ?? sessionStorage.getItem('fake_host_token');
  sessionStorage.setItem('fake_host_token', token);
  const core = async (name, args) => {
    const response = await fetch('/__bridge/invoke', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Merrowind-Token': token },
      body: JSON.stringify({ name, args }),
    });
    const answer = await response.json();
    if (!answer.ok) throw new Error(answer.error);
    return answer.value;
  };
  window.__hostCalls = [];
  window.__scenario = {};
  window.__MERROWIND__ = {
    mode: 'desktop',
    async invoke(name, args) {
      if (!/^(dialog|fs|paths)\./.test(name)) return core(name, args);
      window.__hostCalls.push({ name, args });
      const s = window.__scenario;
      if (name === 'dialog.save') {
        if (s.dialog === 'unavailable') throw new Error('This build has no save dialog.');
        return s.dialog === 'cancel' ? null : '/home/ana/Documents/picked.bin';
      }
      if (name === 'fs.writeFile' && s.write === 'refused') throw new Error('This folder may not be written.');
      if (name === 'paths.documentDir') return '/home/ana/Documents/';
      if (name === 'fs.writeFile') return null;
      return core(name, args);
    },
    listen: () => () => {},
  };
}

async function installedPage() {
  const page = await browser.newPage();
  await page.addInitScript(fakeHost);
  await page.goto(server.url);
  await page.waitForFunction(() => typeof window.saveFileSmart === 'function');
  return page;
}

async function save(page, scenario, makeData, fileName) {
  return page.evaluate(
    async ({ scenario, makeData, fileName }) => {
      window.__scenario = scenario;
      window.__hostCalls = [];
      const data = new Function(`return ${makeData}`)();
      const saved = await window.saveFileSmart(data, fileName, 'text/csv');
      return { saved, calls: window.__hostCalls };
    },
    { scenario, makeData, fileName },
  );
}

const bytesOf = (call) => Buffer.from(call.args.data, 'base64');

test('the save dialog: one filter by the extension, cancel writes nothing', async () => {
  const page = await installedPage();
  const csv = '"\\uFEFFDate,Time\\r\\n2026-03-02,09:00:00"';

  const cancelled = await save(page, { dialog: 'cancel' }, csv, 'Audit_Log_2026-03-02.csv');
  assert.equal(cancelled.saved, false);
  assert.deepEqual(cancelled.calls, [
    { name: 'dialog.save', args: { defaultPath: 'Audit_Log_2026-03-02.csv', filterName: 'CSV', extension: 'csv' } },
  ]);

  const saved = await save(page, {}, csv, 'Audit_Log_2026-03-02.CSV');
  assert.equal(saved.saved, true);
  assert.equal(saved.calls[0].args.extension, 'csv', 'the extension is lower-cased');
  assert.deepEqual(saved.calls.map((c) => c.name), ['dialog.save', 'fs.writeFile']);
  assert.equal(saved.calls[1].args.path, '/home/ana/Documents/picked.bin');
  assert.deepEqual(bytesOf(saved.calls[1]), Buffer.from('\uFEFFDate,Time\r\n2026-03-02,09:00:00', 'utf8'));

  const noExtension = await save(page, { dialog: 'cancel' }, '"notes"', 'notes');
  assert.deepEqual(noExtension.calls[0].args, { defaultPath: 'notes' }, 'no extension: no filter');
  await page.close();
});

test('every kind of data becomes the same bytes', async () => {
  const page = await installedPage();
  const cases = [
    ['new Uint8Array([0, 1, 2, 255])', [0, 1, 2, 255]],
    ['new Uint8Array([9, 0, 1, 2, 255]).subarray(1)', [0, 1, 2, 255]],
    ['new Uint8Array([0, 1, 2, 255]).buffer', [0, 1, 2, 255]],
    ['new Blob([new Uint8Array([0, 1, 2, 255])])', [0, 1, 2, 255]],
    ['"data:application/octet-stream;base64,AAEC/w=="', [0, 1, 2, 255]],
    ['"data:text/plain,a%20b%FF"', [0x61, 0x20, 0x62, 0xff]],
    ['"Zoë"', [0x5a, 0x6f, 0xc3, 0xab]],
  ];
  for (const [data, bytes] of cases) {
    const r = await save(page, {}, data, 'file.bin');
    assert.deepEqual([...bytesOf(r.calls[1])], bytes, data);
  }
  await page.close();
});

test('without a save dialog the file goes to the Documents folder, with a note', async () => {
  const page = await installedPage();
  const r = await save(page, { dialog: 'unavailable' }, '"report"', 'Report_Bella.pdf');
  assert.equal(r.saved, true);
  assert.deepEqual(r.calls.map((c) => c.name), ['dialog.save', 'paths.documentDir', 'fs.writeFile']);
  assert.equal(r.calls[2].args.path, '/home/ana/Documents/Report_Bella.pdf');
  const message = page.locator('.mw-dialog-message', { hasText: 'Documents folder' });
  await message.waitFor();
  assert.match(await message.innerText(), /^Saved to the app's Documents folder:\n+Report_Bella\.pdf\n+.*“Merrowind”/s);
  await page.close();
});

test('a refused write is not reported as saved', async () => {
  const page = await installedPage();
  const r = await save(page, { write: 'refused' }, '"x"', 'x.txt');
  assert.equal(r.saved, false);
  const message = page.locator('.mw-dialog-message', { hasText: 'could not be saved' });
  await message.waitFor();
  assert.match(await message.innerText(), /could not be saved:\n+This folder may not be written\./);
  await page.close();
});

test('when nothing else works, and in a plain browser, the file is a download', async () => {
  const installed = await installedPage();
  const [fallback] = await Promise.all([
    installed.waitForEvent('download'),
    installed.evaluate(async () => {
      window.__scenario = { dialog: 'unavailable', write: 'refused' };
      return window.saveFileSmart('last resort', 'note.txt', 'text/plain');
    }),
  ]);
  assert.equal(fallback.suggestedFilename(), 'note.txt');
  assert.equal(readFileSync(await fallback.path(), 'utf8'), 'last resort');
  await installed.close();

  const page = await browser.newPage();
  await page.goto(server.url);
  await page.waitForFunction(() => typeof window.saveFileSmart === 'function');
  const [download, saved] = await Promise.all([
    page.waitForEvent('download'),
    page.evaluate(() => window.saveFileSmart('\uFEFFDate,Details\r\n2026-03-02,"a ""b"""', 'Audit_Log_2026-03-02.csv', 'text/csv')),
  ]);
  assert.equal(saved, true);
  assert.equal(download.suggestedFilename(), 'Audit_Log_2026-03-02.csv');
  assert.deepEqual(readFileSync(await download.path()), Buffer.from('\uFEFFDate,Details\r\n2026-03-02,"a ""b"""', 'utf8'));

  const [picture] = await Promise.all([
    page.waitForEvent('download'),
    page.evaluate(() => window.saveFileSmart('data:image/png;base64,iVBORw0KGgo=', 'star.png', 'image/png')),
  ]);
  assert.deepEqual(readFileSync(await picture.path()), Buffer.from('iVBORw0KGgo=', 'base64'));
  await page.close();
});
