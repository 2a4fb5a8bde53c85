// Start to "UI ready" in serve mode, five runs: process start → address printed → page shows.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(new URL('../tests/e2e/package.json', import.meta.url));
const { chromium } = require('playwright-core');
const bin = process.argv[2];
const browser = await chromium.launch({
  executablePath: execFileSync('which', ['chromium']).toString().trim(),
  args: ['--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update'],
});
const times = [];
for (let run = 0; run < 5; run++) {
  const dir = mkdtempSync(join(tmpdir(), 'mw-bench-'));
  const t0 = performance.now();
  const child = spawn(bin, ['--serve', '--data-dir', dir], { stdio: ['ignore', 'pipe', 'ignore'] });
  let out = '';
  const url = await new Promise((resolve) => child.stdout.on('data', (c) => {
    out += c;
    const m = out.match(/(http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]+)/);
    if (m) resolve(m[1]);
  }));
  const tAddress = performance.now();
  const page = await browser.newPage();
  await page.goto(url);
  await new Promise((resolve) => {
    const check = () => (out.includes('UI ready') ? resolve() : setTimeout(check, 5));
    child.stdout.on('data', (c) => (out += c));
    check();
  });
  const tReady = performance.now();
  times.push([tAddress - t0, tReady - t0]);
  await page.close();
  child.kill('SIGTERM');
  await new Promise((r) => child.on('exit', r));
  rmSync(dir, { recursive: true, force: true });
}
await browser.close();
for (const [a, r] of times) console.log(`serve start: address after ${a.toFixed(0)} ms, UI ready after ${r.toFixed(0)} ms`);
