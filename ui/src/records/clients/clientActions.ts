// What a card's buttons do: each asks the core, which decides whether it may happen; the
// dialogs only ask the person. `done` redraws whatever list the action came from.
import { appAlert, appConfirm, appHardDelete, escapeHtml } from '../../presentation/dialogs';
import { refreshShell } from '../../shell/shellState';
import { errorText } from '../../shell/useSubmit';
import {
  deactivateChild,
  deleteChildCheck,
  deleteChildPermanently,
  reactivateChild,
  removeFromToday,
  scheduleForToday,
  type Reply,
} from './clientsApi';

async function answered(work: Promise<Reply>, done: () => void): Promise<boolean> {
  try {
    const r = await work;
    if (!r.ok) {
      await appAlert(r.message ?? '', { title: r.title });
      return false;
    }
    done();
    return true;
  } catch (e) {
    await appAlert(errorText(e));
    return false;
  }
}

export const addToToday = (id: string, done: () => void) => answered(scheduleForToday(id), done);
export const takeOffToday = (id: string, done: () => void) => answered(removeFromToday(id), done);

export async function closeFile(id: string, name: string, done: () => void): Promise<void> {
  const yes = await appConfirm(
    `<p>The record of <strong>${escapeHtml(name)}</strong> (profile, assessments, sessions, reports) and the audit log are kept, archived and hidden.</p>` +
      '<p>Appointments, waiting text messages, coverage, family access and voice recordings are removed now.</p>',
    { title: 'Close the file?', confirmText: 'Close the file', tone: 'warning' },
  );
  if (yes) await answered(deactivateChild(id), done);
}

export const reopenFile = (id: string, done: () => void) => answered(reactivateChild(id), done);

/** The question before a permanent delete: typed DELETE when the record has history, a plain
 *  confirmation otherwise. Answers what to send as `confirm`, or null when the person stopped. */
export async function askPermanentDelete(check: { name: string; hasHistory: boolean; reasons: string[] }, title: string): Promise<string | null> {
  const name = escapeHtml(check.name);
  if (check.hasHistory) {
    const reasons = check.reasons.map((r) => `<li>${escapeHtml(r)}</li>`).join('');
    const typed = await appHardDelete(
      `<p><strong>${name}</strong> has history:</p><ul>${reasons}</ul><p>PHIPA recommends deactivating instead.</p>`,
      { title },
    );
    return typed ? 'DELETE' : null;
  }
  const yes = await appConfirm(`<strong>${name}</strong> will be deleted permanently. No history is attached.`, {
    title,
    confirmText: '🗑 Delete permanently',
    noHardDelete: true,
    tone: 'danger',
  });
  return yes ? '' : null;
}

// The records-retention step of a permanent delete comes before this once it exists.
export async function deleteClient(id: string, done: () => void): Promise<void> {
  let check;
  try {
    check = await deleteChildCheck(id);
  } catch (e) {
    return appAlert(errorText(e));
  }
  if (!check.ok) return appAlert(check.message ?? '', { title: check.title });
  const confirm = await askPermanentDelete(check, 'Delete client permanently?');
  if (confirm === null) return;
  if (await answered(deleteChildPermanently(id, confirm), done)) void refreshShell();
}
