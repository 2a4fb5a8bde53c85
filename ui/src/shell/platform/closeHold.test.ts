import { afterEach, describe, expect, it, vi } from 'vitest';
import { createCloseGuard, type WindowBridge } from './closeHold';

const settle = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** A bridge that records every call; `requestClose` is the host's close-requested event. */
function fakeBridge({ listenFails = false, holdFails = false } = {}) {
  const calls: [string, unknown][] = [];
  let onClose: ((payload: unknown) => void) | null = null;
  const bridge: WindowBridge = {
    async invoke(name, args) {
      calls.push([name, args]);
      if (holdFails && name === 'window.holdClose') throw new Error('The browser closes its tabs itself.');
      return null;
    },
    listen(name, fn) {
      if (listenFails) throw new Error('no event channel');
      if (name === 'close-requested') onClose = fn;
      return () => undefined;
    },
  };
  const requestClose = async () => {
    onClose?.({});
    await settle();
  };
  return { bridge, calls, requestClose, subscribed: () => onClose !== null };
}

const destroys = (calls: [string, unknown][]) => calls.filter(([name]) => name === 'window.destroy').length;

afterEach(() => vi.restoreAllMocks());

describe('a registered handler holds the close and decides', () => {
  it('asks the host to hold while a handler is registered and to let go when it is removed', async () => {
    const { bridge, calls } = fakeBridge();
    const guard = createCloseGuard(bridge, true);
    guard.setCloseHandler(() => undefined);
    guard.setCloseHandler(null);
    await settle();
    expect(calls).toEqual([
      ['window.holdClose', { hold: true }],
      ['window.holdClose', { hold: false }],
    ]);
  });

  it('calls the handler on a close request and leaves the closing to it', async () => {
    const { bridge, calls, requestClose } = fakeBridge();
    const guard = createCloseGuard(bridge, true);
    const handler = vi.fn(async () => undefined);
    guard.setCloseHandler(handler);
    await requestClose();
    expect(handler).toHaveBeenCalledOnce();
    expect(destroys(calls)).toBe(0);
  });

  const failing: [string, () => void | Promise<void>][] = [
    ['throws', () => { throw new Error('messages unreadable'); }],
    ['rejects', async () => { throw new Error('saving failed'); }],
  ];
  it.each(failing)('a handler that %s is logged and the window closes anyway', async (_how, handler) => {
    const logged = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const { bridge, calls, requestClose } = fakeBridge();
    createCloseGuard(bridge, true).setCloseHandler(handler);
    await requestClose();
    expect(destroys(calls)).toBe(1);
    expect(logged).toHaveBeenCalled();
  });

  it('closes at once on a request that arrives after the handler was removed', async () => {
    const { bridge, calls, requestClose } = fakeBridge();
    const guard = createCloseGuard(bridge, true);
    const handler = vi.fn();
    guard.setCloseHandler(handler);
    guard.setCloseHandler(null);
    await requestClose();
    expect(handler).not.toHaveBeenCalled();
    expect(destroys(calls)).toBe(1);
  });

  it('closeWindow ends the window', async () => {
    const { bridge, calls } = fakeBridge();
    await createCloseGuard(bridge, true).closeWindow();
    expect(calls).toEqual([['window.destroy', undefined]]);
  });
});

describe('when holding is not possible the window closes as usual', () => {
  it('a failing subscription is logged and nothing is held', async () => {
    const warned = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { bridge, calls } = fakeBridge({ listenFails: true });
    createCloseGuard(bridge, true).setCloseHandler(() => undefined);
    await settle();
    expect(calls).toEqual([]);
    expect(warned).toHaveBeenCalled();
  });

  // A refusal left unhandled would fail the run as an unhandled rejection.
  it('a refused hold is logged, not left unhandled', async () => {
    const warned = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const { bridge } = fakeBridge({ holdFails: true });
    createCloseGuard(bridge, true).setCloseHandler(() => undefined);
    await settle();
    expect(warned).toHaveBeenCalled();
  });

  it('outside a desktop window nothing subscribes or holds, and closeWindow still asks the host', async () => {
    const { bridge, calls, subscribed } = fakeBridge();
    const guard = createCloseGuard(bridge, false);
    guard.setCloseHandler(() => undefined);
    await guard.closeWindow();
    expect(subscribed()).toBe(false);
    expect(calls).toEqual([['window.destroy', undefined]]);
  });
});
