// Whether the PIN screen is up. The core decides (it refuses work behind the screen and says at
// start when a page opens locked); the shell shows the screen while this is true.
import { createStore } from '../shell/store';

export const pinLocked = createStore(false);
