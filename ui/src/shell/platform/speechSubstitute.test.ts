import { describe, expect, it } from 'vitest';
import { installSilentSpeech, PlainUtterance, SilentSynthesis, type SpokenText } from './speechSubstitute';

const nextTurn = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

function noter(fails = false) {
  const noted: string[] = [];
  const note = async (text: string) => {
    noted.push(text);
    if (fails) throw new Error('the core is not there');
  };
  return { noted, note };
}

describe('the silent voice finishes every utterance on the next turn', () => {
  const kinds: [string, (ended: () => void) => SpokenText][] = [
    ['a plain record with onend', (ended) => ({ text: 'ball', onend: ended })],
    ['the plain utterance with onend', (ended) => Object.assign(new PlainUtterance('ball'), { onend: ended })],
    [
      'the plain utterance with an end listener',
      (ended) => {
        const u = new PlainUtterance('ball');
        u.addEventListener('end', ended);
        return u;
      },
    ],
  ];
  it.each(kinds)('%s: not inside speak, then exactly once', async (_kind, make) => {
    let ends = 0;
    const synthesis = new SilentSynthesis(noter().note);
    synthesis.speak(make(() => ends++));
    expect(ends).toBe(0);
    await nextTurn();
    expect(ends).toBe(1);
  });

  it('still finishes when the text cannot be noted', async () => {
    const { note } = noter(true);
    let ended = false;
    new SilentSynthesis(note).speak({ text: 'sun', onend: () => void (ended = true) });
    await nextTurn();
    expect(ended).toBe(true);
  });
});

describe('each spoken text is noted, trimmed, unless empty', () => {
  const cases: [string, string[]][] = [
    ['  red ball \n', ['red ball']],
    ['ship', ['ship']],
    ['', []],
    ['  \t\n', []],
  ];
  it.each(cases)('%j is noted as %j', (text, expected) => {
    const { noted, note } = noter();
    new SilentSynthesis(note).speak({ text });
    expect(noted).toEqual(expected);
  });
});

describe('the rest of the voice does nothing', () => {
  it('cancel, pause and resume do nothing; no voices; never speaking', async () => {
    const { noted, note } = noter();
    const synthesis = new SilentSynthesis(note);
    let ended = false;
    synthesis.speak({ text: 'cup', onend: () => void (ended = true) });
    synthesis.cancel();
    synthesis.pause();
    synthesis.resume();
    expect(synthesis.getVoices()).toEqual([]);
    expect([synthesis.speaking, synthesis.pending, synthesis.paused]).toEqual([false, false, false]);
    await nextTurn();
    // Cancelling does not swallow the end a waiting flow depends on.
    expect(ended).toBe(true);
    expect(noted).toEqual(['cup']);
  });
});

describe('installing on the global object', () => {
  it('provides a plain utterance with the defaults when there is none', () => {
    const global: Record<string, unknown> = {};
    installSilentSpeech(global, noter().note);
    expect(global.SpeechSynthesisUtterance).toBe(PlainUtterance);
    const u = new PlainUtterance('hello');
    expect({ text: u.text, rate: u.rate, pitch: u.pitch, volume: u.volume, lang: u.lang, voice: u.voice }).toEqual({
      text: 'hello',
      rate: 1,
      pitch: 1,
      volume: 1,
      lang: '',
      voice: null,
    });
    expect([u.onstart, u.onend, u.onerror, u.onpause, u.onresume, u.onmark, u.onboundary]).toEqual(Array(7).fill(null));
    expect(new PlainUtterance().text).toBe('');
  });

  it('replaces a voice offered through a getter and keeps the native utterance type', () => {
    class NativeUtterance {}
    const speaking = { speak: () => undefined };
    const global = { SpeechSynthesisUtterance: NativeUtterance } as Record<string, unknown>;
    Object.defineProperty(global, 'speechSynthesis', { get: () => speaking, configurable: true });
    const synthesis = installSilentSpeech(global, noter().note);
    expect(global.speechSynthesis).toBe(synthesis);
    expect(global.speechSynthesis).toBeInstanceOf(SilentSynthesis);
    expect(global.SpeechSynthesisUtterance).toBe(NativeUtterance);
  });
});
