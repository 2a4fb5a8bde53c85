// The start document: seven panels, exactly one visible, chosen by the router. The main shell
// comes from the deferred bundle, so nothing of it loads before someone is signed in.
import type { ComponentChildren } from 'preact';
import { useEffect } from 'preact/hooks';
import { ParentSignup } from '../records/ParentSignup';
import { SetupForm } from '../records/SetupForm';
import { SetupPicker } from '../records/SetupPicker';
import '../records/setup.css';
import { RecoverPanel } from '../security/RecoverPanel';
import { SignInPanel } from '../security/SignInPanel';
import { boot } from './boot';
import { useDeferred } from './deferred';
import { PANELS, type PanelId, useCurrentPanel } from './panels';
import { WelcomePanel } from './WelcomePanel';
import './shell.css';

function MainAppPanel() {
  const deferred = useDeferred();
  return deferred ? <deferred.MainApp /> : null;
}

const CONTENT: Partial<Record<PanelId, () => ComponentChildren>> = {
  'welcome-screen': () => <WelcomePanel />,
  'setup-picker': () => <SetupPicker />,
  'setup-screen': () => <SetupForm />,
  'parent-signup-screen': () => <ParentSignup />,
  'login-screen': () => <SignInPanel />,
  'recover-screen': () => <RecoverPanel />,
  'main-app': () => <MainAppPanel />,
};

export function App() {
  const active = useCurrentPanel();
  useEffect(() => void boot(), []);
  return (
    <>
      {PANELS.map((id) => (
        <section id={id} key={id} class="panel" hidden={id !== active} aria-hidden={id !== active}>
          {id === active ? CONTENT[id]?.() : null}
        </section>
      ))}
    </>
  );
}
