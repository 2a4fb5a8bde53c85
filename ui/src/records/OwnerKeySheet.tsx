// The Owner Recovery Key of the installation, shown once right after set-up. With it the owner
// can reset an administrator's password when every other way back in is lost.
import { openSheet, Sheet } from '../shell/sheet';

export function showOwnerKey(ownerKey: string): Promise<void> {
  return openSheet<void>((close) => (
    <Sheet id="owner-key-modal" title="Owner Recovery Key" tone="keep">
      <p>
        This key lets the owner of this installation reset an administrator's password if every other way back in is
        lost. Write it down or print it and keep it somewhere safe, away from this computer.
      </p>
      <p class="code-box owner-key" data-testid="owner-key">
        {ownerKey}
      </p>
      <p class="keep-warning">⚠️ This will never be shown again.</p>
      <div class="sheet-actions">
        <button type="button" class="btn btn-primary" onClick={() => close()}>
          I've saved it
        </button>
      </div>
    </Sheet>
  ));
}
