import type { FormStatus } from './useSubmit';

export function StatusLine({ status }: { status: FormStatus }) {
  return (
    <p class={`status-line${status.ok ? ' ok' : ''}`} role="status">
      {status.text}
    </p>
  );
}
