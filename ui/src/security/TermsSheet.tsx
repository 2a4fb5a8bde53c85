// The terms of use. After a sign-in an administrator or professional who has not accepted the
// current version must answer: agreeing is recorded, not agreeing signs out.
import { useEffect, useState } from 'preact/hooks';
import { openSheet, Sheet } from '../shell/sheet';
import { acceptTerms, declineTerms, getTerms } from './authApi';
import './security.css';

let showing: Promise<boolean> | null = null;

/** Read-only with a close button, or (`mustAccept`) answered: true when the person agreed. */
export function openTerms(mustAccept: boolean): Promise<boolean> {
  if (!showing)
    showing = openSheet<boolean>((close) => <TermsBody mustAccept={mustAccept} close={close} />)
      .then((agreed) => agreed === true)
      .finally(() => (showing = null));
  return showing;
}

export const termsOpen = () => showing !== null;

function TermsBody({ mustAccept, close }: { mustAccept: boolean; close: (agreed?: boolean) => void }) {
  const [terms, setTerms] = useState<{ version: string; text: string } | null>(null);
  const [failure, setFailure] = useState('');

  useEffect(() => {
    getTerms()
      .then(setTerms)
      .catch((e: unknown) => setFailure(`The terms could not be loaded: ${e instanceof Error ? e.message : String(e)}`));
  }, []);

  const answer = async (agree: boolean) => {
    try {
      const done = agree ? await acceptTerms() : await declineTerms();
      if (!done.ok) return setFailure(done.message ?? '');
      close(agree);
    } catch (e) {
      setFailure(e instanceof Error ? e.message : String(e));
    }
  };

  const [title, ...paragraphs] = (terms?.text ?? '').split('\n\n');
  return (
    <Sheet id="legal-modal" title={title || 'Terms of Use & Privacy Policy'} subtitle={terms ? `Version ${terms.version}` : undefined} onDismiss={mustAccept ? undefined : () => close()}>
      {mustAccept && <p class="terms-ask">Please read and accept the terms to use Merrowind.</p>}
      <div class="terms-text">
        {paragraphs.map((p, i) => (
          <p key={i}>{p}</p>
        ))}
      </div>
      {failure && <p class="status-line">{failure}</p>}
      {mustAccept && (
        <div class="sheet-actions">
          <button type="button" class="btn" onClick={() => void answer(false)}>
            I do not agree
          </button>
          <button type="button" class="btn btn-primary" disabled={!terms} onClick={() => void answer(true)}>
            I Understand &amp; Agree
          </button>
        </div>
      )}
    </Sheet>
  );
}
