// The part of the UI that works with the open data (the main shell and every screen in it) is a
// bundle of its own, fetched only once someone is signed in. It is started at most once per page
// life; when it has started, the window event `vorta-app-started` fires, once.
import { createStore } from './store';

type DeferredModule = typeof import('./MainApp');

const started = createStore<DeferredModule | null>(null);
let starting: Promise<DeferredModule> | null = null;

export function startDeferred(): Promise<DeferredModule> {
  starting ??= import('./MainApp').then((m) => {
    started.set(m);
    window.dispatchEvent(new Event('vorta-app-started'));
    return m;
  });
  return starting;
}

/** The deferred bundle once it has started, else null. */
export const useDeferred = started.use;
