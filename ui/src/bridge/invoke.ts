// The one way the UI reaches the core and the host: invoke(name, args) answers the command's
// value or rejects with its error text. Inside the installed program the host has put
// window.__MERROWIND__ into the page; in a browser (serve mode) calls go over HTTP to the
// server that served the page, with the per-launch token.

type Listener = (payload: unknown) => void;

interface HostBridge {
  mode: 'desktop';
  invoke(name: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(name: string, fn: Listener): () => void;
}

declare global {
  interface Window {
    __MERROWIND__?: HostBridge;
  }
}

const TOKEN_KEY = 'merrowind_token';

// The token arrives once in the address (?token=…); it is kept in the per-window storage so a
// reload still works, and taken out of the address bar.
function browserToken(): string {
  const params = new URLSearchParams(location.search);
  const fromUrl = params.get('token');
  if (fromUrl) {
    sessionStorage.setItem(TOKEN_KEY, fromUrl);
    params.delete('token');
    const rest = params.toString();
    history.replaceState(null, '', location.pathname + (rest ? `?${rest}` : '') + location.hash);
    return fromUrl;
  }
  return sessionStorage.getItem(TOKEN_KEY) ?? '';
}

const host = window.__MERROWIND__;
const token = host ? '' : browserToken();
const listeners = new Map<string, Set<Listener>>();

/** Whether the UI runs inside the installed program (true) or a plain browser (false). */
export function isInstalledApp(): boolean {
  return host !== undefined;
}

export async function invoke<T = unknown>(name: string, args: Record<string, unknown> = {}): Promise<T> {
  if (host) return (await host.invoke(name, args)) as T;
  const response = await fetch('/__bridge/invoke', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', 'X-Merrowind-Token': token },
    body: JSON.stringify({ name, args }),
  });
  if (response.status === 403) throw new Error('This page was opened without its access token. Open the address Merrowind printed.');
  const answer = (await response.json()) as { ok: boolean; value?: unknown; error?: string };
  if (!answer.ok) throw new Error(answer.error ?? 'The call failed.');
  return answer.value as T;
}

/** Listens for an event from the core or host; answers a function that stops listening. */
export function listen(name: string, fn: Listener): () => void {
  if (host) return host.listen(name, fn);
  if (!listeners.has(name)) listeners.set(name, new Set());
  listeners.get(name)!.add(fn);
  startEventStream();
  return () => listeners.get(name)?.delete(fn);
}

let streaming = false;

// Server-Sent Events read through fetch, because EventSource cannot send the token header.
function startEventStream(): void {
  if (streaming) return;
  streaming = true;
  void (async () => {
    for (let attempt = 0; attempt < 1000; attempt++) {
      try {
        const response = await fetch('/__bridge/events', { headers: { 'X-Merrowind-Token': token } });
        if (!response.ok || !response.body) throw new Error(`events: ${response.status}`);
        const reader = response.body.pipeThrough(new TextDecoderStream()).getReader();
        let buffer = '';
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          buffer += value;
          let end: number;
          while ((end = buffer.indexOf('\n\n')) >= 0) {
            dispatchFrame(buffer.slice(0, end));
            buffer = buffer.slice(end + 2);
          }
        }
      } catch (e) {
        console.error('[bridge] event stream interrupted', e);
      }
      await new Promise((r) => setTimeout(r, 1000));
    }
  })();
}

function dispatchFrame(frame: string): void {
  let name = 'message';
  let data = '';
  for (const line of frame.split('\n')) {
    if (line.startsWith('event: ')) name = line.slice(7);
    else if (line.startsWith('data: ')) data += line.slice(6);
  }
  if (!data) return;
  const payload: unknown = JSON.parse(data);
  for (const fn of listeners.get(name) ?? []) {
    try {
      fn(payload);
    } catch (e) {
      console.error(e);
    }
  }
}
