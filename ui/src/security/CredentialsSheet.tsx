// "Save These Now": the sign-in details of an account just made (or of a password an
// administrator just reset), shown once. The codes are not kept anywhere after this sheet.
import { openSheet, Sheet } from '../shell/sheet';
import './security.css';

export interface Credentials {
  email: string;
  roleLabel: string;
  /** Absent when none was made. */
  recoveryCode?: string;
  /** The clinic set-up's second login (the private practice) has its own recovery code. */
  secondRecoveryCode?: string;
  /** Absent when none was made. */
  pin?: string;
  /** A password made for another person, to hand over; a person's own password is never shown. */
  temporaryPassword?: string;
  /** After an administrator's reset the recovery code is unchanged. */
  afterReset?: boolean;
}

export function showCredentials(c: Credentials): Promise<void> {
  const recovery = c.recoveryCode || (c.afterReset ? '(unchanged — recovery code still valid)' : '(not available)');
  return openSheet<void>((close) => (
    <Sheet id="creds-modal" title="Save These Now" tone="keep">
      <dl class="credentials">
        <dt>Email</dt>
        <dd data-testid="creds-email">{c.email}</dd>
        <dt>Role</dt>
        <dd>{c.roleLabel}</dd>
        {c.temporaryPassword && (
          <>
            <dt>Temporary password</dt>
            <dd class="code-box" data-testid="creds-temp-password">
              {c.temporaryPassword}
            </dd>
          </>
        )}
        <dt>Recovery code</dt>
        <dd class={c.recoveryCode ? 'code-box' : undefined} data-testid="creds-recovery">
          {recovery}
        </dd>
        {c.secondRecoveryCode && (
          <>
            <dt>Recovery code (Private Practice login)</dt>
            <dd class="code-box" data-testid="creds-second-recovery">
              {c.secondRecoveryCode}
            </dd>
          </>
        )}
        <dt>Access PIN</dt>
        <dd class={c.pin ? 'code-box' : undefined} data-testid="creds-pin">
          {c.pin || '(Hidden / Not changed)'}
        </dd>
      </dl>
      <p class="keep-warning">⚠️ This will not be shown again.</p>
      <div class="sheet-actions">
        <button type="button" class="btn btn-primary" onClick={() => close()}>
          I've saved it
        </button>
      </div>
    </Sheet>
  ));
}
