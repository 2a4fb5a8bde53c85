// The PIN screen's commands. The core keeps the lock, counts wrong PINs and ends the session.
import { invoke } from '../bridge/invoke';
import type { Reply } from './authApi';

export interface LockReply extends Reply {
  title?: string;
  /** The person must sign in again; `reload` asks for the locked start. */
  signedOut?: boolean;
  reload?: boolean;
}

export interface WatchReply {
  state: 'open' | 'locked' | 'signed-out' | 'full-lock';
  reload: boolean;
  title?: string;
  message?: string;
}

export const lockApp = () => invoke<Reply>('lockApp');
export const unlockApp = (pin: string) => invoke<LockReply>('unlockApp', { pin });
export const verifyPasswordForPinReset = (password: string) => invoke<Reply>('verifyPasswordForPinReset', { password });
export const saveNewPin = (password: string, pin: string, confirm: string) =>
  invoke<Reply>('saveNewPin', { password, pin, confirm });
export const watchSession = () => invoke<WatchReply>('watchSession');
