// One person with accounts in several workspaces under one e-mail and one password chooses
// which one to open.
import { openSheet, Sheet } from '../shell/sheet';
import type { AccountChoice } from './authApi';
import './security.css';

/** The chosen account's id, or nothing when the person cancels. `unlocking`: the choice follows
 *  opening the locked client data with the password. */
export function chooseAccount(choices: AccountChoice[], unlocking = false): Promise<string | undefined> {
  return openSheet<string>((close) => (
    <Sheet id="workspace-picker-modal" title="Select Account" onDismiss={() => close()}>
      <p>
        {unlocking
          ? 'You have more than one account with this email. Which one would you like to open?'
          : 'You have multiple accounts with this email. Which one would you like to open?'}
      </p>
      <div class="account-choices">
        {choices.map((c) => (
          <button type="button" key={c.id} class="btn account-choice" data-account={c.id} onClick={() => close(c.id)}>
            {c.label}
          </button>
        ))}
      </div>
      <div class="sheet-actions">
        <button type="button" class="btn" onClick={() => close()}>
          Cancel
        </button>
      </div>
    </Sheet>
  ));
}
