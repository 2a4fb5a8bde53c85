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


test('an empty store is seeded from the built-in library once', async () => {
  assert.deepEqual(await server.call('seedTherapyDatabase'), { seeded: true });
  assert.deepEqual(await server.call('seedTherapyDatabase'), { seeded: false });
});
