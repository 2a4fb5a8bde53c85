// The gallery of the visual language: every component on one screen, shot in a light and a
// dark theme and measured in every theme (WCAG AA text contrast, component by component); the
// IPA symbols and the program's own signs (＋ ⓘ ✓ ✕ → ←) are drawn by the shipped fonts, never
// by a fallback; the message, the typed confirmation and a sheet open from it in the one family.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { startServer, openBrowser, signedInSolo, openMainApp, artifacts } from './harness.mjs';
import { contrastFailures, settled } from './contrast.mjs';

const THEMES = ['clinic', 'navy', 'teal', 'graphite', 'stone', 'midnight', 'ocean', 'plum', 'forest', 'charcoal'];
const COMPONENTS = ['type', 'buttons', 'fields', 'surfaces', 'tags', 'dialogs', 'child'];

let server;
let browser;
let page;
const errors = [];

before(async () => {
  server = await startServer({ seeded: true });
  browser = await openBrowser();
  await signedInSolo(server);
  page = await openMainApp(browser, server, { viewport: { width: 1280, height: 800 } });
  page.on('pageerror', (e) => errors.push(String(e)));
  await page.evaluate(() => window.vortaOpenGallery());
  await page.locator('#screen-gallery .gallery').waitFor();
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

async function showTheme(id) {
  await page.evaluate((t) => window.setAppTheme(t), id);
  // A variant's recoloured rules are in place once its block exists.
  await page.waitForFunction((t) => document.documentElement.dataset.theme === t && (!['midnight', 'ocean', 'plum', 'forest', 'charcoal'].includes(t) || document.getElementById('vorta-variant-rules')), id);
  await settled(page);
}

test('every component is on the gallery, readable in every theme; shot in Standard and Navy Dark', async () => {
  const shown = await page.locator('#screen-gallery [data-component]').evaluateAll((els) => els.map((e) => e.dataset.component));
  assert.deepEqual(shown, COMPONENTS);
  const low = [];
  for (const id of THEMES) {
    await showTheme(id);
    for (const c of COMPONENTS) {
      for (const f of await contrastFailures(page, `#screen-gallery [data-component="${c}"]`)) {
        low.push(`${id} ${c}: ${f.where} "${f.text}" ${f.colour} on ${f.background}: ${f.ratio} < ${f.needed}`);
      }
    }
    if (id === 'clinic' || id === 'navy') await page.screenshot({ path: join(artifacts, `gallery-${id}.png`), fullPage: true });
  }
  assert.deepEqual(low, []);
  await showTheme('clinic');
  assert.deepEqual(errors, []);
});

test('the IPA and the program\'s own signs are drawn by the shipped fonts', async () => {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('DOM.enable');
  await cdp.send('CSS.enable');
  const { root } = await cdp.send('DOM.getDocument', { depth: -1 });
  const fontsOf = async (selector) => {
    const { nodeId } = await cdp.send('DOM.querySelector', { nodeId: root.nodeId, selector });
    assert.ok(nodeId, selector);
    return (await cdp.send('CSS.getPlatformFontsForNode', { nodeId })).fonts;
  };
  const ipa = await fontsOf('#screen-gallery .gallery-ipa span');
  const signs = await fontsOf('#screen-gallery .gallery-ipa');
  assert.ok(ipa.length > 0 && signs.length > 0, 'the fonts of the lines were reported');
  for (const f of [...ipa, ...signs]) assert.ok(f.isCustomFont, `${f.familyName} (${f.glyphCount} glyphs) is a shipped font`);
  await cdp.detach();
});

test('the message, the typed confirmation and a sheet open from the gallery in the one family', async () => {
  const family = async (selector) => {
    const box = page.locator(selector);
    await box.waitFor();
    return box.evaluate((el) => ({ dialog: el.classList.contains('dialog'), overlay: el.parentElement.classList.contains('overlay') }));
  };
  await page.locator('#screen-gallery').getByRole('button', { name: 'Typed DELETE' }).click();
  assert.deepEqual(await family('.mw-dialog'), { dialog: true, overlay: true });
  assert.equal(await page.locator('.mw-dialog-main').isDisabled(), true, 'the main button waits for DELETE');
  await page.keyboard.press('Escape');
  await page.locator('.mw-dialog').waitFor({ state: 'detached' });
  await page.locator('#screen-gallery').getByRole('button', { name: 'Sheet' }).click();
  assert.deepEqual(await family('#gallery-sheet'), { dialog: true, overlay: true });
  await page.screenshot({ path: join(artifacts, 'gallery-sheet.png') });
  await page.keyboard.press('Escape');
  await page.locator('#gallery-sheet').waitFor({ state: 'detached' });
  // The focus is back on the button that opened it.
  assert.equal(await page.evaluate(() => document.activeElement?.textContent), 'Sheet');
  void page.evaluate(() => window.openThemePicker());
  assert.deepEqual(await family('.theme-picker'), { dialog: true, overlay: true });
  await page.keyboard.press('Escape');
  await page.locator('.theme-picker').waitFor({ state: 'detached' });
  assert.deepEqual(errors, []);
});
