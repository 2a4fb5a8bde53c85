// The audio seam for every sound the program synthesises itself (beeps, pops, fanfares): they
// are made on one audio context and connected to `synthOutput()`, never to the context's own
// destination. That output is a volume stage, silent while quiet mode is on. Recorded speech,
// syllables, words and models are not synthesised: they play through media elements and are
// never routed here.
let context: AudioContext | null = null;
let stage: GainNode | null = null;
let silent = false;

/** The one audio context for synthesised sounds (made on first use). */
export function synthContext(): AudioContext {
  if (!context) {
    context = new AudioContext();
    stage = context.createGain();
    stage.gain.value = silent ? 0 : 1;
    stage.connect(context.destination);
  }
  return context;
}

/** Where every synthesised sound is connected. */
export function synthOutput(): AudioNode {
  synthContext();
  return stage!;
}

/** Quiet mode's switch on the stage. */
export function setSynthSilent(on: boolean): void {
  silent = on;
  if (context && stage) stage.gain.setValueAtTime(on ? 0 : 1, context.currentTime);
}

export function synthSilent(): boolean {
  return silent;
}

export interface Tone {
  frequency: number;
  /** Seconds. */
  duration?: number;
  type?: OscillatorType;
  /** 0 to 1. */
  volume?: number;
  /** Seconds from now. */
  delay?: number;
  /** A frequency to glide to by the end. */
  glideTo?: number;
}

/** One synthesised tone with a short fade in and out, through the quiet stage. */
export function playTone({ frequency, duration = 0.15, type = 'sine', volume = 0.2, delay = 0, glideTo }: Tone): void {
  const ctx = synthContext();
  if (ctx.state === 'suspended') void ctx.resume();
  const start = ctx.currentTime + delay;
  const osc = ctx.createOscillator();
  const envelope = ctx.createGain();
  osc.type = type;
  osc.frequency.setValueAtTime(frequency, start);
  if (glideTo) osc.frequency.exponentialRampToValueAtTime(glideTo, start + duration);
  envelope.gain.setValueAtTime(0, start);
  envelope.gain.linearRampToValueAtTime(volume, start + Math.min(0.02, duration / 4));
  envelope.gain.exponentialRampToValueAtTime(0.0001, start + duration);
  osc.connect(envelope).connect(synthOutput());
  osc.start(start);
  osc.stop(start + duration + 0.05);
}

/** A short beep (a wrong tap, a timer). */
export function playBeep(): void {
  playTone({ frequency: 880, duration: 0.12, type: 'square', volume: 0.08 });
}

/** A pop (a bubble, a token). */
export function playPop(): void {
  playTone({ frequency: 600, glideTo: 1400, duration: 0.08, type: 'sine', volume: 0.25 });
}

/** A success fanfare: a rising major arpeggio. */
export function playFanfare(): void {
  [523.25, 659.25, 783.99, 1046.5].forEach((frequency, i) =>
    playTone({ frequency, duration: i === 3 ? 0.45 : 0.16, type: 'triangle', volume: 0.22, delay: i * 0.12 }),
  );
}
