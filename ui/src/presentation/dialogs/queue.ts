// One dialog on screen at a time: requests wait in arrival order, so a second message never
// covers the first.
import type { DialogRequest } from './rules';

export type DialogAnswer = boolean | string | null | undefined;

export interface ShownDialog {
  id: number;
  request: DialogRequest;
}

interface Waiting extends ShownDialog {
  resolve: (answer: DialogAnswer) => void;
}

const waiting: Waiting[] = [];
let showing: Waiting | null = null;
let nextId = 1;
const watchers = new Set<(d: ShownDialog | null) => void>();

function showNext(): void {
  if (showing || waiting.length === 0) return;
  showing = waiting.shift()!;
  for (const w of watchers) w(showing);
}

export function enqueue(request: DialogRequest): Promise<DialogAnswer> {
  return new Promise((resolve) => {
    waiting.push({ id: nextId++, request, resolve });
    showNext();
  });
}

/** Called by the dialog once it has faded out: the caller gets the answer, the next one shows. */
export function finish(id: number, answer: DialogAnswer): void {
  if (!showing || showing.id !== id) return;
  const done = showing;
  showing = null;
  for (const w of watchers) w(null);
  done.resolve(answer);
  showNext();
}

export function watchDialogs(fn: (d: ShownDialog | null) => void): () => void {
  watchers.add(fn);
  fn(showing);
  return () => void watchers.delete(fn);
}
