// Quiet mode, for groups, classrooms or an easily excited client: the program's own sound
// effects and confetti stop; every recording of speech still plays. The core keeps the switch
// under vorta_quiet, as a setting of the device.
import confetti from 'canvas-confetti';
import { useEffect, useState } from 'preact/hooks';
import { invoke } from '../../bridge/invoke';
import { appAlert } from '../dialogs';
import { setSynthSilent } from './audio';

let quiet = false;
const watchers = new Set<(on: boolean) => void>();

function set(on: boolean): void {
  quiet = on;
  setSynthSilent(on);
  document.documentElement.classList.toggle('quiet-mode', on);
  for (const w of watchers) w(on);
}

/** Whether quiet mode is on. */
export function vortaQuiet(): boolean {
  return quiet;
}

export function quietLabel(on: boolean): string {
  return on ? 'Quiet mode: ON' : 'Quiet mode: off';
}

interface QuietAnswer {
  ok: boolean;
  message: string;
  quiet: boolean;
  label: string;
}

/** The account-menu item's action: flips quiet mode (the core writes quiet_mode) and says so. */
export async function toggleQuietMode(): Promise<boolean> {
  let answer: QuietAnswer;
  try {
    answer = await invoke<QuietAnswer>('toggleQuietMode');
  } catch (e) {
    answer = { ok: false, message: e instanceof Error ? e.message : String(e), quiet, label: quietLabel(quiet) };
  }
  if (!answer.ok) {
    await appAlert(`Quiet mode could not be changed: ${answer.message}`, { title: '🔇 Quiet mode', tone: 'warning' });
    return quiet;
  }
  set(answer.quiet);
  await appAlert(answer.message, { title: '🔇 Quiet mode' });
  return quiet;
}

/** Confetti for a success; nothing at all while quiet mode is on. */
export function vortaConfetti(options: confetti.Options = {}): void {
  if (quiet) return;
  void confetti({ particleCount: 120, spread: 75, origin: { y: 0.65 }, disableForReducedMotion: true, zIndex: 950, ...options });
}

export function useQuietMode(): boolean {
  const [on, setOn] = useState(quiet);
  useEffect(() => {
    watchers.add(setOn);
    setOn(quiet);
    return () => void watchers.delete(setOn);
  }, []);
  return on;
}

export function startQuietMode(): void {
  invoke<boolean>('vortaQuiet')
    .then((on) => set(on === true))
    .catch((e: unknown) => console.error('[quiet] quiet mode could not be read', e));
}
