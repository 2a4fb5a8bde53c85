// The Library in Chromium against the real core and the built-in content: the filters and the
// count agree with the core, 200 tiles at most, editing a picture (a declined tag removal saves
// nothing), playing a word until the audio element plays, and leaving a lesson screen stopping
// a queued sequence.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, openBrowser, openMainApp, signedInSolo } from './harness.mjs';

// Every sound the page plays is noted once it really plays.
const NOTE_PLAYS = () => {
  window.__plays = [];
  const play = HTMLMediaElement.prototype.play;
  HTMLMediaElement.prototype.play = function () {
    window.__lastAudio = this;
    this.addEventListener('playing', () => window.__plays.push(decodeURIComponent(this.currentSrc)), { once: true });
    return play.call(this);
  };
};

let server;
let browser;
before(async () => {
  server = await startServer();
  browser = await openBrowser();
  await server.call('seedTherapyDatabase');
  await signedInSolo(server);
});
after(async () => {
  await browser?.close();
  await server?.stop();
});

async function openLibrary() {
  const page = await openMainApp(browser, server, { initScript: NOTE_PLAYS });
  await page.locator('.sidebar-nav [data-nav=library]').click();
  await page.locator('#screen-library .library-tile').first().waitFor();
  return page;
}

const countOf = async (page) => Number((await page.locator('.library-count').innerText()).replace(/[()]/g, ''));

test('filters and count agree with the core; at most 200 tiles are drawn', async () => {
  const page = await openLibrary();
  const all = await server.call('listLibrary', {});
  assert.ok(all.count > 200, `the built-in library has ${all.count} pictures`);
  assert.equal(await countOf(page), all.count);
  assert.equal(await page.locator('.library-tile').count(), 200);
  assert.equal(await page.locator('.library-more').innerText(), `Showing first 200 of ${all.count}. Use the filters above to narrow down.`);

  const screen = page.locator('#screen-library');
  await screen.getByLabel('Sound', { exact: true }).selectOption('S');
  await screen.getByLabel('Position', { exact: true }).selectOption('final');
  const sFinal = await server.call('listLibrary', { sound: 'S', position: 'final' });
  await page.waitForFunction((n) => document.querySelector('.library-count')?.textContent === `(${n})`, sFinal.count);
  assert.equal(await page.locator('.library-tile').count(), Math.min(200, sFinal.count));
  // Independent filters: every tile has some S tag and some final tag, not necessarily S final.
  for (const t of sFinal.pictures.slice(0, 50)) {
    assert.ok(t.sounds.some((s) => s.sound === 'S'), t.word);
    assert.ok(t.sounds.some((s) => s.position === 'final'), t.word);
  }

  await screen.getByLabel('Plan', { exact: true }).selectOption('out');
  await page.locator('.library-empty', { hasText: 'No pictures yet.' }).waitFor();
  assert.equal(await countOf(page), 0);
  await page.close();
});

test('until the first list arrives the Library says it is loading, never "(0)"', async () => {
  const page = await openMainApp(browser, server);
  // Hold the first listLibrary answer until the loading state has been seen.
  let release;
  const held = new Promise((r) => (release = r));
  await page.route('**/__bridge/invoke', async (route) => {
    if (route.request().postDataJSON()?.name === 'listLibrary') await held;
    await route.continue();
  });
  await page.locator('.sidebar-nav [data-nav=library]').click();
  await page.locator('#screen-library .library-loading', { hasText: 'Loading pictures…' }).waitFor();
  assert.equal(await page.locator('#screen-library .library-count').count(), 0, 'no count before the list');
  release();
  await page.locator('#screen-library .library-tile').first().waitFor();
  assert.equal(await page.locator('#screen-library .library-loading').count(), 0);
  assert.ok((await countOf(page)) > 0);
  await page.close();
});

test('taking a picture out of the plan, and editing it: a declined tag removal saves nothing', async () => {
  const page = await openLibrary();
  const tile = page.locator('.library-tile').first();
  const id = await tile.getAttribute('data-picture');
  const before = await server.call('getPicture', { id });
  assert.ok(before.sounds.length >= 2, `${before.word} has two tags`);

  await tile.getByLabel('in plan').uncheck();
  for (let i = 0; i < 50 && (await server.call('getPicture', { id })).active !== false; i++) await page.waitForTimeout(50);
  assert.equal((await server.call('getPicture', { id })).active, false);

  await page.locator(`.library-tile[data-picture="${id}"] .library-edit`).click();
  const dialog = page.locator('.library-dialog');
  await dialog.waitFor();
  assert.equal(await dialog.locator('.library-chip').count(), before.sounds.length);
  // Chips name the sound by its IPA, never by the stored code ("S · End" was shown before).
  const ipa = { P: 'p', B: 'b', T: 't', D: 'd', K: 'k', G: 'ɡ', F: 'f', V: 'v', TH: 'θ', DH: 'ð', S: 's', Z: 'z', SH: 'ʃ', ZH: 'ʒ', H: 'h', CH: 'tʃ', J: 'dʒ', M: 'm', N: 'n', NG: 'ŋ', L: 'l', R: 'ɹ', W: 'w', Y: 'j' };
  const shown = { initial: 'Beginning', medial: 'Middle', final: 'End' };
  const chips = await dialog.locator('.library-chip').allInnerTexts();
  before.sounds.forEach((t, i) => assert.ok(chips[i].startsWith(`/${ipa[t.sound]}/ · ${shown[t.position]}`), `${chips[i]} for ${t.sound} ${t.position}`));
  assert.ok((await dialog.getByLabel('New sound').locator('option').allInnerTexts()).every((o) => /^\/.+\/$/.test(o)), 'the new-sound list shows IPA');
  await dialog.locator('.library-chip button').last().click();
  await dialog.locator('input[name="word"]').fill('Changed Word');
  await dialog.getByRole('button', { name: 'Save' }).click();
  const ask = page.locator('#mw-dialogs');
  await ask.getByText('Remove sound tags').waitFor();
  await ask.getByRole('button', { name: /cancel/i }).click();
  const declined = await server.call('getPicture', { id });
  assert.equal(declined.word, before.word);
  assert.deepEqual(declined.sounds, before.sounds);

  await dialog.getByRole('button', { name: 'Save' }).click();
  await ask.getByText('Remove sound tags').waitFor();
  await ask.locator('input').fill('DELETE');
  await ask.getByRole('button', { name: 'Remove' }).click();
  await dialog.waitFor({ state: 'detached' });
  const saved = await server.call('getPicture', { id });
  assert.equal(saved.word, 'changed word');
  assert.deepEqual(saved.sounds, before.sounds.slice(0, -1));
  await page.close();
});

test('playing a word: the audio element reaches playing', async () => {
  const page = await openLibrary();
  const tile = page.locator('.library-tile', { has: page.locator('.library-play') }).first();
  const id = await tile.getAttribute('data-picture');
  const path = await server.call('recordingFor', { item: { kind: 'picture', pictureId: id } });
  assert.match(path, /^dev-pictures\/words-v6\/.+\.mp3$/);
  await tile.locator('.library-play').click();
  await page.waitForFunction(() => window.__plays.length > 0, null, { timeout: 10000 });
  const plays = await page.evaluate(() => window.__plays);
  assert.ok(plays[0].endsWith(path), `${plays[0]} is ${path}`);
  await page.close();
});

test('leaving a lesson screen stops its sound and drops the queued one; a new sound after it still plays', async () => {
  const page = await openLibrary();
  const play = page.locator('.library-tile .library-play').first();
  // A lesson screen as the lesson modules mount it.
  await page.evaluate(() => {
    const lesson = document.createElement('section');
    lesson.id = 'screen-ear-training';
    document.body.appendChild(lesson);
  });
  // A sound asked for, still on its way, when the lesson is left: it never starts.
  await page.evaluate(() => {
    document.querySelector('.library-tile .library-play').click();
    document.getElementById('screen-ear-training').hidden = true;
  });
  await page.waitForTimeout(1500);
  assert.deepEqual(await page.evaluate(() => window.__plays), []);

  // The next sound is the new screen's: it plays at once, no time window swallows it.
  await play.click();
  await page.waitForFunction(() => window.__plays.length === 1, null, { timeout: 10000 });

  // A sound playing when the lesson is left is stopped and rewound.
  await page.evaluate(() => (document.getElementById('screen-ear-training').hidden = false));
  await play.click();
  await page.waitForFunction(() => window.__plays.length === 2, null, { timeout: 10000 });
  const stopped = await page.evaluate(async () => {
    document.getElementById('screen-ear-training').hidden = true;
    await new Promise((r) => setTimeout(r, 100));
    return { paused: window.__lastAudio.paused, at: window.__lastAudio.currentTime };
  });
  assert.deepEqual(stopped, { paused: true, at: 0 });
  await page.close();
});

test('closing a game overlay stops its sound; drawing it anew does not', async () => {
  const page = await openLibrary();
  const play = page.locator('.library-tile .library-play').first();
  await page.evaluate(() => {
    const ov = document.createElement('div');
    ov.id = 'ab-ov';
    document.body.appendChild(ov);
  });
  await play.click();
  await page.waitForFunction(() => window.__plays.length === 1, null, { timeout: 10000 });
  // A short word could end by itself before the checks below.
  await page.evaluate(() => (window.__lastAudio.loop = true));
  const redrawn = await page.evaluate(async () => {
    const old = document.getElementById('ab-ov');
    const again = document.createElement('div');
    again.id = 'ab-ov';
    old.replaceWith(again);
    await new Promise((r) => setTimeout(r, 100));
    return window.__lastAudio.paused;
  });
  assert.equal(redrawn, false, 'a redraw with the same id is no exit');
  const closed = await page.evaluate(async () => {
    document.getElementById('ab-ov').remove();
    await new Promise((r) => setTimeout(r, 100));
    return window.__lastAudio.paused;
  });
  assert.equal(closed, true);
  await page.close();
});
