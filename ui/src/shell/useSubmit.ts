// A form's one action at a time: while it runs the form is busy, and what it answers (or the
// error the core gave) shows in the form's status line.
import { useRef, useState } from 'preact/hooks';

export interface FormStatus {
  text: string;
  ok: boolean;
}

export function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function useSubmit() {
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState<FormStatus>({ text: '', ok: false });
  const running = useRef(false);

  const say = (text: string, ok = false) => setStatus({ text, ok });

  /** Runs `work` unless another action is still running; a thrown error goes to the status line. */
  const run = async (work: () => Promise<void>) => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    say('');
    try {
      await work();
    } catch (e) {
      say(errorText(e));
    } finally {
      running.current = false;
      setBusy(false);
    }
  };

  return { busy, status, say, run };
}
