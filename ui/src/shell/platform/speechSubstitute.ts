// The silent voice that stands in for the web view's speech synthesis. Nothing in the program
// is ever said by a synthetic voice: words come from recordings, and a text that would have
// been spoken is noted so the clinic can record it. Flows that wait for the end of speech
// still go on, because "speaking" finishes on the next turn of the event loop.
//
// Kept free of the bridge and the page so it runs under vitest without a DOM; silentSpeech.ts
// puts it on the window at start.

/** Notes a text that had no recording; a failure to note it must not stop the flow. */
export type NoteText = (text: string) => Promise<unknown>;

type Handler = ((this: SpeechSynthesisUtterance, ev: SpeechSynthesisEvent) => unknown) | null;

/** What speak() needs of an utterance: the platform's own, ours, or a plain record. */
export interface SpokenText {
  text: string;
  onend?: Handler;
}

const HANDLERS = ['onstart', 'onend', 'onerror', 'onpause', 'onresume', 'onmark', 'onboundary'] as const;

/** An utterance for a web view that has none: the platform's defaults, handlers empty. */
export class PlainUtterance extends EventTarget {
  text: string;
  lang = '';
  voice: SpeechSynthesisVoice | null = null;
  rate = 1;
  pitch = 1;
  volume = 1;
  onstart: Handler = null;
  onend: Handler = null;
  onerror: Handler = null;
  onpause: Handler = null;
  onresume: Handler = null;
  onmark: Handler = null;
  onboundary: Handler = null;

  constructor(text = '') {
    super();
    this.text = text;
  }

  // A native utterance runs its on… handler for every event of that name it dispatches; this
  // one does the same, so speak() treats both alike and never calls a handler twice.
  override dispatchEvent(event: Event): boolean {
    const delivered = super.dispatchEvent(event);
    const name = `on${event.type}`;
    if ((HANDLERS as readonly string[]).includes(name)) {
      const handler = this[name as (typeof HANDLERS)[number]];
      handler?.call(this as unknown as SpeechSynthesisUtterance, event as SpeechSynthesisEvent);
    }
    return delivered;
  }
}

export class SilentSynthesis extends EventTarget {
  readonly speaking = false;
  readonly pending = false;
  readonly paused = false;
  onvoiceschanged: ((this: SpeechSynthesis, ev: Event) => unknown) | null = null;

  constructor(private readonly note: NoteText) {
    super();
  }

  speak(utterance: SpokenText): void {
    const text = utterance.text.trim();
    if (text) this.note(text).catch(() => undefined);
    setTimeout(() => finish(utterance), 0);
  }

  cancel(): void {}
  pause(): void {}
  resume(): void {}

  getVoices(): SpeechSynthesisVoice[] {
    return [];
  }
}

function finish(utterance: SpokenText): void {
  if (utterance instanceof EventTarget) {
    // Dispatching runs listeners and the onend handler alike.
    utterance.dispatchEvent(new Event('end'));
  } else {
    utterance.onend?.call(utterance as SpeechSynthesisUtterance, new Event('end') as SpeechSynthesisEvent);
  }
}

/** The global object's speech members, as far as the substitute touches them. */
export interface SpeechGlobal {
  speechSynthesis?: unknown;
  SpeechSynthesisUtterance?: unknown;
}

/**
 * Replaces the global's speech synthesis with the silent one, whether or not it had one (the
 * window's is a getter, so it is redefined rather than assigned), and provides a plain
 * utterance type when there is none.
 */
export function installSilentSpeech(global: SpeechGlobal, note: NoteText): SilentSynthesis {
  const synthesis = new SilentSynthesis(note);
  Object.defineProperty(global, 'speechSynthesis', { value: synthesis, configurable: true, enumerable: true });
  if (typeof global.SpeechSynthesisUtterance !== 'function') {
    Object.defineProperty(global, 'SpeechSynthesisUtterance', { value: PlainUtterance, configurable: true, writable: true });
  }
  return synthesis;
}
