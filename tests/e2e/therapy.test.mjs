// A whole word session through the real bridge of a fresh install: start, ten scores with the
// reward at the token target, the end dialog with notes, the save — then the stored record as the
// reports read it, the audit lines and the ladder as the screens will read them (the core test
// therapy_session_test checks every member of the record). (The therapy screens come later; this
// drives the commands they call.)
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer, signedInSolo } from './harness.mjs';

let server;
let clientId;
before(async () => {
  server = await startServer({ seeded: true });
  await signedInSolo(server);
  const child = await server.made('createChild', { name: 'Mila Novak', preferredName: 'Mila' });
  clientId = child.clientId;
});
after(async () => {
  await server?.stop();
});

test('a word session from start to save stores one record, its audit lines and the ladder state', async () => {
  const started = await server.made('startTherapy', { clientId, sound: 'S', step: 'word-i', tokensPerReward: '5' });
  assert.equal(started.screen, 'therapy');
  assert.equal(started.label, 'Monosyllabic Words · Beginning • /s/ • reward every 5');
  assert.ok(started.item?.pictureId, 'the first picture of the pool');
  assert.match(started.item.tagsLine, /S-i/);

  const kinds = ['independent', 'cued', 'independent', 'independent', 'incorrect',
    'independent', 'independent', 'cued', 'incorrect', 'independent'];
  let rewards = 0;
  for (const kind of kinds) {
    const answer = await server.made('markResponse', { kind });
    const overlay = answer.dialogs.find((d) => d.kind === 'rewardOverlay');
    if (overlay) {
      rewards += 1;
      assert.equal(overlay.title, '🎉 Reward earned!');
      assert.equal(answer.tokenBar.text, '5 / 5');
      const closed = await server.made('closeRewardOverlay');
      assert.equal(closed.tokenBar.text, '0 / 5');
    }
  }
  assert.equal(rewards, 1, 'the fifth independent score fills the bar of 5');

  const ending = await server.made('endTherapy');
  const end = ending.dialogs[0];
  assert.equal(end.kind, 'endSession');
  assert.equal(end.summary.totalTrials, 10);
  assert.equal(end.summary.scoreText, '60% Independent Score');
  const saved = await server.made('saveTherapySession', { slpObservations: ' steady /s/ at the start ', nextSessionNotes: 'try word-f' });
  assert.equal(saved.running, false);

  // The record as the reports read it (the reports screen is built on the same records).
  const reports = await server.made('openReports', { childId: clientId });
  assert.equal(reports.logs.length, 1);
  const r = reports.logs[0];
  assert.equal(r.clinician, 'Ana Ruiz');
  assert.equal(r.observations, 'steady /s/ at the start');
  assert.equal(r.nextPlan, 'try word-f');
  assert.equal(r.score, 60);

  const log = await server.made('auditLogView', { clientId });
  const details = (action) => log.rows.filter((e) => e.action === action).map((e) => e.details);
  assert.deepEqual(details('start_therapy_session').length, 1);
  assert.match(details('start_therapy_session')[0], /^Started S-initial session \(\d+ pictures in pool, 5 tokens\)$/);
  assert.deepEqual(details('therapy_session'), ['S-initial [WORD] • 6 indep / 2 cued / 2 miss']);

  const ladder = await server.made('therapyLadder', { clientId, sound: 'S' });
  const steps = ladder.groups.flatMap((g) => g.steps);
  assert.ok(steps.length > 0);
  assert.equal(steps.find((s) => s.id === 'word-i').done, false);
  const progress = await server.made('therapyProgress', { clientId });
  assert.equal(progress.step, 'word-i');
  assert.equal(progress.detail, 'Good days in a row: 0 of 3');
  assert.equal((await server.made('therapySession')).running, false);
});
