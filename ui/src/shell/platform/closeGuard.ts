// The window's close button at start: it closes at once until a module registers its own close
// handling (setCloseHandler), which then decides and ends the window with closeWindow(). A
// sign-out reloads the page, which drops the handler, and the host drops the hold on every new
// page, so after a sign-out the close button closes at once again.
import { invoke, isInstalledApp, listen } from '../../bridge/invoke';
import { createCloseGuard } from './closeHold';

export type { CloseHandler } from './closeHold';

// Desktop only: a browser tab is the browser's to close, and phones and tablets are left alone.
const desktop = isInstalledApp() && !/Android|iPhone|iPad/.test(navigator.userAgent);

export const { setCloseHandler, closeWindow } = createCloseGuard({ invoke, listen }, desktop);
