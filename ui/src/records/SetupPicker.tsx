// "Who is setting up this installation?" — the first question of a new installation.
import { Apple, Building2, House, Stethoscope, type LucideIcon } from 'lucide-preact';
import { setupPick } from './setupFlow';
import type { SetupKind } from './setupApi';

const CHOICES: { kind: SetupKind | 'parent'; icon: LucideIcon; title: string; text: string }[] = [
  { kind: 'clinic', icon: Building2, title: 'A clinic or organization', text: 'Several clinicians, one administrator who sets up the clinic.' },
  { kind: 'solo', icon: Stethoscope, title: 'A solo speech therapist', text: 'Your own private practice and caseload.' },
  { kind: 'teacher', icon: Apple, title: 'A teacher or educator', text: 'A classroom of students and their progress.' },
  { kind: 'parent', icon: House, title: 'A parent or guardian', text: 'Home practice with your own child.' },
];

export function SetupPicker() {
  return (
    <div class="start-panel">
      <div class="card start-card wide">
        <p class="start-brand">Merrowind</p>
        <h1>Who is setting up this installation?</h1>
        <p class="start-lead">Choose the one that fits you. It decides the first workspace and account.</p>
        <ul class="setup-choices">
          {CHOICES.map((c) => (
            <li key={c.kind}>
              <button type="button" class="setup-choice" data-kind={c.kind} onClick={() => void setupPick(c.kind)}>
                <span class="setup-choice-icon" aria-hidden="true">
                  <c.icon />
                </span>
                <strong>{c.title}</strong>
                <span>{c.text}</span>
              </button>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}
