// First-run seeding with the program's own built-in seed data, read from the executable.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startServer } from './harness.mjs';

let server;
before(async () => {
  server = await startServer();
});
after(async () => {
  await server?.stop();
});

async function call(name, args = {}) {
  const { origin, searchParams } = new URL(server.url);
  const r = await fetch(`${origin}/__bridge/invoke`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Merrowind-Token': searchParams.get('token') },
    body: JSON.stringify({ name, args }),
  });
  const answer = await r.json();
  if (!answer.ok) throw new Error(`${name}: ${answer.error}`);
  return answer.value;
}

test('an empty store is seeded from the built-in library once', async () => {
  assert.deepEqual(await call('seedTherapyDatabase'), { seeded: true });
  assert.deepEqual(await call('seedTherapyDatabase'), { seeded: false });
});
