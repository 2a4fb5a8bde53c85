// Before anything else can reach for a voice.
import './shell/platform/silentSpeech';
import { render } from 'preact';
import { invoke } from './bridge/invoke';
import './presentation/look';
import { App } from './shell/App';
import './presentation/dialogs';
import './presentation/themes';
import './presentation/quiet';
import './shell/saveFile';
import './security/vaultEvents';
import './shell/platform/linuxSound';
import './shell/platform/noSelect';
import './shell/platform/formMessages';
import './shell/platform/closeGuard';

render(<App />, document.getElementById('app')!);

// The host learns that the start document is up (tests and start-up timing wait for this).
invoke('app.ready').catch((e: unknown) => console.error('[shell] could not report ready', e));
