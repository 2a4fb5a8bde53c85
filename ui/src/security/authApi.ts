// The core's account commands, typed. The core decides every rule; these only carry the answers.
import { invoke } from '../bridge/invoke';

export interface Reply {
  ok: boolean;
  message?: string;
}

/** The signed-in account as the core shows it: no hash or code of any kind. */
export interface Account {
  id: string;
  email: string;
  name: string;
  role: string;
  roleLabel: string;
  orgId: string | null;
  mustChangePw?: boolean;
  needsTerms: boolean;
}

export interface AccountChoice {
  id: string;
  label: string;
}

export type SignInAnswer =
  | { ok: false; message: string }
  | { ok: true; user: Account }
  | { ok: true; choices: AccountChoice[] };

/** Whether the client data on this device is locked, the e-mail of the last sign-in, and the
 *  note after a PIN lock that became a full lock. */
export const vaultState = () => invoke<{ locked: boolean; lastEmail: string; fullLockNote?: string }>('vaultState');

export const signIn = (email: string, password: string) => invoke<SignInAnswer>('signIn', { email, password });

export const loginAs = (email: string, password: string, targetUserId: string) =>
  invoke<Reply & { user?: Account }>('login', { email, password, targetUserId });

/** With a key store, signing out locks the client data: `reload` asks for the locked start. */
export const logout = () => invoke<{ ok: boolean; reload?: boolean }>('logout');

export const sessionUser = () => invoke<{ user: Account | null; expired: boolean }>('getSessionUser');

export const touchSession = () => invoke<{ ok: boolean; expired?: boolean }>('touchSession');

export const changeOwnPassword = (current: string, password: string, confirm: string) =>
  invoke<Reply>('changeOwnPassword', { current, password, confirm });

export const getTerms = () => invoke<{ version: string; text: string }>('getTerms');
export const acceptTerms = () => invoke<Reply>('acceptTerms');
export const declineTerms = () => invoke<Reply>('declineTerms');

/** Without `confirmAgain` the core only checks the typed word and the password. */
export const deleteMyAccount = (confirm: string, password: string, confirmAgain?: string) =>
  invoke<Reply & { deleted?: boolean }>('deleteMyAccount', confirmAgain === undefined ? { confirm, password } : { confirm, password, confirmAgain });
