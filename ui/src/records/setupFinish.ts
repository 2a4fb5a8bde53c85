// After an account is made: the credentials sheet first, then (after set-up) the Owner Recovery
// Key in its own sheet, then the sign-in panel, where the person signs in normally.
import { appAlert } from '../presentation/dialogs';
import { showCredentials, type Credentials } from '../security/CredentialsSheet';
import { boot } from '../shell/boot';
import { showOwnerKey } from './OwnerKeySheet';
import type { SetupAnswer } from './setupApi';

// The clinic-and-clinician note comes a moment after the credentials sheet, so the sheet is
// seen first.
const NOTICE_MS = 500;
// The sheet of a parent who just signed up follows the main shell's first paint.
const PARENT_SHEET_MS = 400;

export async function finishSetup(made: Extract<SetupAnswer, { ok: true }>): Promise<void> {
  const sheet = showCredentials(made.credentials);
  if (made.notice) {
    const notice = made.notice;
    setTimeout(() => void appAlert(notice, { title: 'Two sign-ins', tone: 'info' }), NOTICE_MS);
  }
  await sheet;
  await showOwnerKey(made.ownerKey);
  await boot();
}

export function showCredentialsSoon(credentials: Credentials): void {
  setTimeout(() => void showCredentials(credentials), PARENT_SHEET_MS);
}
