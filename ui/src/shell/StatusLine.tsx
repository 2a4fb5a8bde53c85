import { renderMessage } from '../presentation/dialogs';
import type { FormStatus } from './useSubmit';

export function StatusLine({ status }: { status: FormStatus }) {
  return (
    <p class={`status-line${status.ok ? ' ok' : ''}`} role="status">
      {/* The core's messages may carry the dialogs' few mark-up elements (bold words). */}
      {renderMessage(status.text)}
    </p>
  );
}
