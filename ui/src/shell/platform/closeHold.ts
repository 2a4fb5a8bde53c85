// Who decides when the window's close button is pressed. Normally nobody: the window closes at
// once. A module that must finish something first (the text messages waiting for the phone,
// the day's work to save) registers a close handler; while it is registered the host holds
// close requests and sends "close-requested" instead, and the handler ends the window itself.
// The close button must always work, so a handler that fails is logged and the window closes
// anyway, and when the hold cannot be set up the window simply closes as usual.
//
// Kept free of the page so it runs under vitest with a fake bridge; closeGuard.ts wires it to
// the real one at start.

export type CloseHandler = () => void | Promise<void>;

/** The part of the bridge the hold uses. */
export interface WindowBridge {
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(name: string, fn: (payload: unknown) => void): () => void;
}

export interface CloseGuard {
  setCloseHandler(handler: CloseHandler | null): void;
  closeWindow(): Promise<void>;
}

/**
 * `holdable` is false where closing is not ours to hold (a browser tab, a phone or tablet):
 * then handlers are ignored and nothing is asked of the host but closing.
 */
export function createCloseGuard(bridge: WindowBridge, holdable: boolean): CloseGuard {
  let handler: CloseHandler | null = null;

  const closeWindow = async (): Promise<void> => {
    await bridge.invoke('window.destroy');
  };
  const close = (): Promise<void> =>
    closeWindow().catch((e: unknown) => console.warn('[close] the window could not be closed', e));

  const onCloseRequested = async (): Promise<void> => {
    const decide = handler;
    // A request that arrives after the handler went away (its release still on the way) closes.
    if (!decide) return close();
    try {
      await decide();
    } catch (e) {
      console.error('[close] the close handling failed; closing the window anyway', e);
      await close();
    }
  };

  let subscribed = false;
  if (holdable) {
    try {
      bridge.listen('close-requested', () => void onCloseRequested());
      subscribed = true;
    } catch (e) {
      console.warn('[close] cannot follow close requests; the window closes as usual', e);
    }
  }

  return {
    setCloseHandler(next) {
      // Without the subscription nobody would hear a held request, so nothing is held.
      if (!subscribed) return;
      handler = next;
      bridge
        .invoke('window.holdClose', { hold: next !== null })
        .catch((e: unknown) => console.warn('[close] the host did not take the close hold; the window closes as usual', e));
    },
    closeWindow,
  };
}
