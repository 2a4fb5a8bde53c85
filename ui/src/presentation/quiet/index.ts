// Quiet mode and the seam for synthesised sound.
import { playBeep, playFanfare, playPop, playTone, synthContext, synthOutput } from './audio';
import { startQuietMode, toggleQuietMode, vortaConfetti, vortaQuiet } from './quiet';

export { playBeep, playFanfare, playPop, playTone, synthContext, synthOutput, type Tone } from './audio';
export { quietLabel, toggleQuietMode, useQuietMode, vortaConfetti, vortaQuiet } from './quiet';
export { QuietMenuItem } from './QuietMenuItem';

declare global {
  interface Window {
    vortaQuiet: typeof vortaQuiet;
    vortaConfetti: typeof vortaConfetti;
    toggleQuietMode: typeof toggleQuietMode;
    vortaSynth: {
      context: typeof synthContext;
      output: typeof synthOutput;
      tone: typeof playTone;
      beep: typeof playBeep;
      pop: typeof playPop;
      fanfare: typeof playFanfare;
    };
  }
}

Object.assign(window, {
  vortaQuiet,
  vortaConfetti,
  toggleQuietMode,
  vortaSynth: { context: synthContext, output: synthOutput, tone: playTone, beep: playBeep, pop: playPop, fanfare: playFanfare },
});
startQuietMode();
