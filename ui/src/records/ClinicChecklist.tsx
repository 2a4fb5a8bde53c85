// The clinic set-up card at the top of the side bar, and the reason a locked nav button gives.
// Which steps are done, which come next and which buttons are locked is the core's answer.
import { appConfirm } from '../presentation/dialogs';
import { showScreen, type ScreenName } from '../shell/screens';
import type { ChecklistStepKey, NavLock, ShellState } from '../shell/shellState';

const STEPS: Record<ChecklistStepKey, { number: string; label: string; screen: ScreenName }> = {
  organization: { number: '①', label: 'Organization', screen: 'organization' },
  professionals: { number: '②', label: 'Professionals', screen: 'professional' },
  clients: { number: '③', label: 'Clients', screen: 'child' },
};

export function ClinicChecklist({ checklist }: { checklist: NonNullable<ShellState['checklist']> }) {
  return (
    <section class="clinic-checklist" aria-label="Clinic setup">
      <h2>Clinic setup</h2>
      <ol>
        {checklist.steps.map((s) => {
          const step = STEPS[s.key];
          return (
            <li key={s.key} class={s.done ? 'done' : s.next ? 'next' : undefined}>
              <button type="button" disabled={!s.enabled} data-step={s.key} onClick={() => showScreen(step.screen)}>
                <span class="clinic-step-mark" aria-hidden="true">
                  {s.done ? '✓' : step.number}
                </span>
                <span class="clinic-step-label">{step.label}</span>
                {s.next && <span class="clinic-step-go">Do it →</span>}
              </button>
            </li>
          );
        })}
      </ol>
    </section>
  );
}

/** A click on a locked nav button: why it is locked, and the way to the step that unlocks it. */
export async function explainLock(lock: NavLock): Promise<void> {
  const go = await appConfirm(`${lock.hover}\n\nThe clinic setup goes in order: ① Organization → ② Professionals → ③ Clients.`, {
    title: '🔒 Not yet',
    confirmText: lock.button,
    cancelText: 'Later',
  });
  if (go) showScreen(lock.target);
}
