// With the keyboard alone, from a fresh install: the parent sign-up opens with its first field
// focused; when the credentials sheet closes the focus is on the screen, not lost on the page's
// body; the theme cards are one group of radios that the arrow keys move through.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, openBrowser } from './harness.mjs';
import { getStarted, passFirstRunSeeding, waitForPanel } from './first_start.mjs';

const PASSWORD = 'Quiet-Lantern-Harbour-58';

let server;
let browser;
let page;
const errors = [];

before(async () => {
  server = await startServer();
  browser = await openBrowser();
  page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('dialog', (d) => void d.dismiss());
  await page.goto(server.url);
  await passFirstRunSeeding(page);
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

const focused = () =>
  page.evaluate(() => {
    const el = document.activeElement;
    return { tag: el?.tagName.toLowerCase(), name: el?.getAttribute('name'), text: el?.textContent?.trim(), inMain: Boolean(el?.closest('#main-app')) };
  });

test('the parent sign-up focuses its first field; after the credentials sheet the focus stays on the screen', async () => {
  await getStarted(page);
  await page.getByRole('button', { name: 'A parent or guardian' }).click();
  await waitForPanel(page, 'parent-signup-screen');
  await page.waitForFunction(() => document.activeElement?.getAttribute('name') === 'name');
  // Typed, not filled: the keys go where the focus is.
  await page.keyboard.type('Lena Holm');
  await page.keyboard.press('Tab');
  await page.keyboard.type('lena@example.org');
  await page.locator('#parent-signup-screen input[name=password]').focus();
  await page.keyboard.type(PASSWORD);
  await page.locator('#parent-signup-screen input[name=confirm]').focus();
  await page.keyboard.type(PASSWORD);
  assert.equal(await page.locator('#parent-signup-screen input[name=name]').inputValue(), 'Lena Holm');
  assert.equal(await page.locator('#parent-signup-screen input[name=email]').inputValue(), 'lena@example.org');
  await page.keyboard.press('Enter');

  const sheet = page.locator('#creds-modal');
  await sheet.waitFor();
  await page.waitForFunction(() => document.activeElement?.closest('#creds-modal') !== null);
  await page.keyboard.press('Enter'); // "I've saved it", the sheet's only button
  await sheet.waitFor({ state: 'detached' });
  const after = await focused();
  assert.notEqual(after.tag, 'body', 'the focus is not dropped on the page');
  assert.ok(after.inMain, `the focus is on the signed-in screen: ${JSON.stringify(after)}`);
  assert.deepEqual(errors, []);
});

test('theme cards: one Tab stop, the arrow keys move the choice round, Home and End to the ends', async () => {
  await waitForPanel(page, 'main-app');
  await page.locator('#theme-menu-item').focus();
  await page.keyboard.press('Enter');
  await page.locator('.theme-picker').waitFor();
  const state = () =>
    page.evaluate(() => ({
      focused: document.activeElement?.dataset.themeId ?? null,
      checked: [...document.querySelectorAll('.theme-card[aria-checked="true"]')].map((c) => c.dataset.themeId),
      shown: document.documentElement.dataset.theme,
      tabStops: [...document.querySelectorAll('.theme-card')].filter((c) => c.tabIndex === 0).length,
    }));
  await page.waitForFunction(() => document.activeElement?.dataset.themeId === 'clinic');
  const cases = [
    ['ArrowRight', 'navy'],
    ['ArrowDown', 'teal'],
    ['ArrowLeft', 'navy'],
    ['ArrowUp', 'clinic'],
    ['ArrowLeft', 'charcoal'], // round from the first to the last
    ['ArrowRight', 'clinic'], // and back
    ['End', 'charcoal'],
    ['Home', 'clinic'],
  ];
  for (const [key, theme] of cases) {
    await page.keyboard.press(key);
    assert.deepEqual(await state(), { focused: theme, checked: [theme], shown: theme, tabStops: 1 }, key);
  }
  await page.keyboard.press('ArrowRight');
  // Tab leaves the group for the buttons; Shift+Tab comes back to the chosen card.
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement?.textContent?.trim()), 'Cancel');
  await page.keyboard.press('Shift+Tab');
  assert.equal((await state()).focused, 'navy');
  await page.keyboard.press('Escape');
  await page.locator('.theme-picker').waitFor({ state: 'detached' });
  assert.equal(await page.evaluate(() => document.documentElement.dataset.theme), 'clinic', 'Escape puts the theme back');
  assert.equal(await page.evaluate(() => document.activeElement?.id), 'theme-menu-item', 'the focus is back on "Theme"');
  assert.deepEqual(errors, []);
});
