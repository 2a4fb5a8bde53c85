// The running session as the core last answered it. Every command's answer goes through
// `present`: the word screen draws the model, and the dialogs the core asks for are shown in
// order — the reward overlay and the end dialog by the screen itself, the rest as app dialogs.
import { appAlert, appConfirm } from '../presentation/dialogs';
import { showScreen } from '../shell/screens';
import { createStore } from '../shell/store';
import { errorText } from '../shell/useSubmit';
import { cancelTherapy, type ScreenModel, type TherapyDialog } from './therapyApi';

/** Dialogs the word screen draws in place (they hold the session until answered). */
const ON_SCREEN = new Set(['rewardOverlay', 'endSession']);

export interface SessionView {
  model: ScreenModel | null;
  /** The reward overlay or end dialog now open, if any. */
  open: TherapyDialog | null;
}

const view = createStore<SessionView>({ model: null, open: null });
export const useSession = view.use;

async function askCancel(): Promise<void> {
  if (await appConfirm('Cancel this session?<br><br>Nothing will be saved.', { title: 'Cancel Session?', confirmText: 'Yes', cancelText: 'No', tone: 'warning' }))
    await run(cancelTherapy(true));
}

/** Shows one answer of the core: the screen, then its dialogs one after another. */
export async function present(model: ScreenModel): Promise<void> {
  const dialogs = model.dialogs ?? [];
  const open = dialogs.find((d) => ON_SCREEN.has(d.kind)) ?? null;
  const wasRunning = Boolean(view.get().model?.running);
  view.set({ model: model.running ? model : null, open: model.running ? open : null });
  if (wasRunning && !model.running) showScreen('home');
  for (const d of dialogs) {
    if (ON_SCREEN.has(d.kind)) continue;
    if (d.kind === 'confirm') await askCancel();
    else await appAlert(d.message ?? '', { title: d.title });
  }
  if (!model.ok && model.message) await appAlert(model.message, { title: model.title });
}

/** Runs one command of the running session and shows its answer (or its error). */
export async function run(work: Promise<ScreenModel>): Promise<void> {
  try {
    await present(await work);
  } catch (e) {
    await appAlert(errorText(e));
  }
}
