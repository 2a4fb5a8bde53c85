// The signed-in application: side bar and screens. This module and everything it imports form
// the deferred bundle (see deferred.ts).
import { AudioLines, Menu } from 'lucide-preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { AccountDuties } from '../security/AccountDuties';
import { AppLock } from '../security/AppLock';
import { pinLocked } from '../security/pinLock';
import { TherapyHost } from '../therapy/WordScreen';
import { showScreen, useScreenView } from './screens';
import { Screens } from './Screens';
import { SideBar } from './SideBar';
import { refreshShell, useShellState } from './shellState';
import './main-app.css';
import '../records/records.css';

declare global {
  interface Window {
    /** Opens the gallery of the visual language (development; it is in no menu). */
    vortaOpenGallery: () => void;
  }
}
window.vortaOpenGallery = () => showScreen('gallery');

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

  // On a narrow window the side bar is a drawer behind the menu button; it goes away when a
  // screen is chosen, on Escape (the focus back on the menu button) or a tap beside it.
  const [menuOpen, setMenuOpen] = useState(false);
  const menuButton = useRef<HTMLButtonElement>(null);
  const { visit } = useScreenView();
  useEffect(() => setMenuOpen(false), [visit]);
  useEffect(() => {
    if (!menuOpen) return;
    document.querySelector<HTMLElement>('#sidebar .nav-button')?.focus();
    const keys = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || document.querySelector('.overlay')) return;
      setMenuOpen(false);
      menuButton.current?.focus();
    };
    document.addEventListener('keydown', keys);
    return () => document.removeEventListener('keydown', keys);
  }, [menuOpen]);

  if (!shell) return null;
  return (
    <div class={`app-layout${menuOpen ? ' menu-open' : ''}`}>
      <header class="topbar">
        <button
          ref={menuButton}
          type="button"
          class="btn btn-quiet btn-icon topbar-menu"
          aria-label="Menu"
          aria-controls="sidebar"
          aria-expanded={menuOpen}
          onClick={() => setMenuOpen(!menuOpen)}
        >
          <Menu aria-hidden="true" />
        </button>
        <span class="topbar-brand">
          <AudioLines aria-hidden="true" />
          Merrowind
        </span>
      </header>
      <SideBar shell={shell} open={menuOpen} close={() => setMenuOpen(false)} />
      <div class="sidebar-scrim" aria-hidden="true" onClick={() => setMenuOpen(false)} />
      <Screens shell={shell} />
      <AccountDuties />
      <TherapyHost />
      <AppLock />
    </div>
  );
}
