// The signed-in application: side bar and screens. This module and everything it imports form
// the deferred bundle (see deferred.ts).
import { useEffect } from 'preact/hooks';
import { AccountDuties } from '../security/AccountDuties';
import { AppLock } from '../security/AppLock';
import { pinLocked } from '../security/pinLock';
import { TherapyHost } from '../therapy/WordScreen';
import { Screens } from './Screens';
import { SideBar } from './SideBar';
import { refreshShell, useShellState } from './shellState';
import './main-app.css';
import '../records/records.css';

// While a clinic is being set up, its checklist follows what happens elsewhere (a professional
// added on another screen, a client made) without a reload.
const CHECKLIST_REFRESH_MS = 1500;

export function MainApp() {
  const shell = useShellState();
  const checklistShown = Boolean(shell?.checklist);

  useEffect(() => {
    if (!checklistShown) return;
    const timer = setInterval(() => {
      if (pinLocked.get()) return; // the core answers nothing behind the PIN screen
      refreshShell().catch((e: unknown) => console.error('[shell] the clinic checklist could not be refreshed', e));
    }, CHECKLIST_REFRESH_MS);
    return () => clearInterval(timer);
  }, [checklistShown]);

  if (!shell) return null;
  return (
    <div class="app-layout">
      <SideBar shell={shell} />
      <Screens shell={shell} />
      <AccountDuties />
      <TherapyHost />
      <AppLock />
    </div>
  );
}
