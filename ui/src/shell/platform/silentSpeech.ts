// At start the web view's speech synthesis is replaced by the silent one: the program never
// speaks with a synthetic voice, and each text it would have said is noted as a recording to
// make (the core keeps each text once, the most recent ones).
import { noteVoiceMissing } from '../../library/libraryApi';
import { installSilentSpeech } from './speechSubstitute';

/** False: speech goes through the silent substitute, so nothing offers to read aloud. */
export const APP_HAS_SPEECH = false;

declare global {
  interface Window {
    APP_HAS_SPEECH: boolean;
  }
}

installSilentSpeech(window, noteVoiceMissing);
window.APP_HAS_SPEECH = APP_HAS_SPEECH;
