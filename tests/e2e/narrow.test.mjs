// A narrow window (a phone-sized 360×640, and the window's minimum 360×360): the side bar is a
// drawer behind a menu button, every nav button shows its screen at the top, and a wide table
// scrolls inside its own box while the page never scrolls sideways.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startServer, openBrowser, signedInSolo, openMainApp, artifacts } from './harness.mjs';

let server;
let browser;
let page;
const errors = [];

before(async () => {
  server = await startServer({ seeded: true });
  browser = await openBrowser();
  await signedInSolo(server);
  page = await openMainApp(browser, server, { viewport: { width: 360, height: 640 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.locator('#screen-home .today').waitFor();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

const menu = () => page.getByRole('button', { name: 'Menu', exact: true });
const drawerShown = () => page.locator('#sidebar').evaluate((el) => getComputedStyle(el).visibility === 'visible' && el.getBoundingClientRect().right > 0);
const pageScrollsSideways = () => page.evaluate(() => document.scrollingElement.scrollWidth > window.innerWidth);

test('the side bar waits behind the menu button; each nav button shows its screen at the top', async () => {
  assert.equal(await drawerShown(), false, 'the drawer is put away at first');
  assert.ok(await menu().isVisible());
  // The screen's title is in the first screenful, under the top bar.
  const title = await page.locator('#screen-home h1').boundingBox();
  assert.ok(title && title.y < 200, `Home's title at ${title?.y}`);

  const screens = [
    ['library', '#screen-library', 'Library'],
    ['audit', '#screen-audit', 'Audit Log'],
    ['home', '#screen-home', 'Home'],
  ];
  for (const [nav, screen, heading] of screens) {
    await menu().click();
    await page.waitForFunction(() => getComputedStyle(document.getElementById('sidebar')).visibility === 'visible');
    assert.equal(await menu().getAttribute('aria-expanded'), 'true');
    await page.locator(`#sidebar [data-nav=${nav}]`).click();
    await page.locator(`${screen} h1`).waitFor();
    await page.waitForFunction(() => getComputedStyle(document.getElementById('sidebar')).visibility === 'hidden');
    const box = await page.locator(`${screen} h1`).boundingBox();
    assert.ok(box && box.y >= 0 && box.y < 200, `${heading} shows at the top (${box?.y})`);
    assert.match(await page.locator(`${screen} h1`).innerText(), new RegExp(heading));
    await page.screenshot({ path: join(artifacts, `narrow-${nav}.png`) });
  }

  // Escape puts the drawer away and gives the focus back to the menu button.
  await menu().click();
  await page.waitForFunction(() => document.activeElement?.closest('#sidebar') !== null);
  await page.screenshot({ path: join(artifacts, 'narrow-menu.png') });
  await page.keyboard.press('Escape');
  await page.waitForFunction(() => getComputedStyle(document.getElementById('sidebar')).visibility === 'hidden');
  assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-label')), 'Menu');
  // So does a tap beside it.
  await menu().click();
  await page.mouse.click(350, 400);
  await page.waitForFunction(() => getComputedStyle(document.getElementById('sidebar')).visibility === 'hidden');
  assert.deepEqual(errors, []);
});

test('the audit table scrolls inside its own box; the page never scrolls sideways', async () => {
  for (const size of [
    { width: 360, height: 640 },
    { width: 360, height: 360 },
  ]) {
    await page.setViewportSize(size);
    await menu().click();
    await page.locator('#sidebar [data-nav=audit]').click();
    await page.locator('#screen-audit .audit-table tbody tr').first().waitFor();
    const box = await page.locator('#screen-audit .table-box').evaluate((el) => ({ scroll: el.scrollWidth, client: el.clientWidth }));
    assert.ok(box.scroll > box.client, `the table is wider than its box (${box.scroll} > ${box.client})`);
    assert.equal(await pageScrollsSideways(), false, `at ${size.width}×${size.height} the page stays put`);
    for (const nav of ['home', 'library', 'addClient', 'professionals', 'family', 'organization']) {
      await menu().click();
      await page.locator(`#sidebar [data-nav=${nav}]`).click();
      await page.waitForFunction(() => getComputedStyle(document.getElementById('sidebar')).visibility === 'hidden');
      await page.locator('#main-app .screen:not([hidden]) h1').waitFor();
      assert.equal(await pageScrollsSideways(), false, `${nav} at ${size.width}×${size.height} does not scroll sideways`);
    }
  }
  await page.screenshot({ path: join(artifacts, 'narrow-360x360.png') });
  assert.deepEqual(errors, []);
});
