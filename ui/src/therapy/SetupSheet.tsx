// "Start Therapy Session": the sound grid, the sound's steps from the core's ladder, the options
// the chosen step takes, and "Start Session". The core decides whether the session may start;
// a refusal stays in the dialog as its status line or as the core's question.
import { useEffect, useRef, useState } from 'preact/hooks';
import { playItem, soundGeneration, vortaStopAllAudio } from '../library/audio';
import { soundLabel } from '../library/libraryApi';
import { appAlert, appPrompt } from '../presentation/dialogs';
import { openSheet, Sheet } from '../shell/sheet';
import { errorText } from '../shell/useSubmit';
import { present } from './session';
import { SOUND_GROUPS } from './soundGroups';
import { startTherapy, therapyLadder, type LadderGroup, type ScreenModel, type StartChoice } from './therapyApi';
import './therapy.css';

const TOKEN_CHOICES = [
  { value: '5', label: '5 — fast reinforcement' },
  { value: '10', label: '10 — standard' },
  { value: '20', label: '20 — extended' },
];

/** Where a sound's ladder opens: the step already chosen when the sound has it, else the first open one. */
function stepFor(groups: LadderGroup[], current: string | null): string | null {
  const steps = groups.flatMap((g) => g.steps);
  if (current && steps.some((s) => s.id === current)) return current;
  return (steps.find((s) => !s.done && !s.optional) ?? steps[0])?.id ?? null;
}

interface Props {
  clientId: string;
  name: string;
  close: () => void;
}

function TherapySetup({ clientId, name, close }: Props) {
  const [sound, setSound] = useState<string | null>(null);
  const [groups, setGroups] = useState<LadderGroup[]>([]);
  const [step, setStep] = useState<string | null>(null);
  const [openGroup, setOpenGroup] = useState<string | null>(null);
  const [tokens, setTokens] = useState('10');
  const [status, setStatus] = useState('');
  const [busy, setBusy] = useState(false);
  const latest = useRef(0);

  useEffect(() => () => vortaStopAllAudio('setup closed'), []);

  const pickSound = (s: string) => {
    vortaStopAllAudio('another sound');
    void playItem({ kind: 'isolation', sound: s }, soundGeneration());
    setSound(s);
    const asked = ++latest.current;
    therapyLadder(clientId, s).then(
      (l) => {
        if (asked !== latest.current) return;
        if (!l.ok) return setStatus(l.message ?? '');
        const chosen = stepFor(l.groups, step);
        setGroups(l.groups);
        setStep(chosen);
        setOpenGroup(l.groups.find((g) => g.steps.some((st) => st.id === chosen))?.id ?? l.groups[0]?.id ?? null);
      },
      (e: unknown) => setStatus(errorText(e)),
    );
  };

  const toggleGroup = (g: LadderGroup) => {
    if (openGroup === g.id) return setOpenGroup(null);
    setOpenGroup(g.id);
    if (!g.steps.some((s) => s.id === step)) setStep(g.steps[0]?.id ?? null);
  };

  const chosenGroup = groups.find((g) => g.steps.some((s) => s.id === step));
  const chosenStep = chosenGroup?.steps.find((s) => s.id === step);
  const workingOn = sound && chosenStep && chosenGroup ? `${soundLabel(sound)} ${chosenStep.label} · ${chosenGroup.title}` : null;

  const start = async (choice: StartChoice) => {
    setBusy(true);
    setStatus('');
    let answer: ScreenModel;
    try {
      answer = await startTherapy(choice);
    } catch (e) {
      setBusy(false);
      return appAlert(errorText(e));
    }
    setBusy(false);
    const unlock = answer.dialogs?.find((d) => d.kind === 'unlock');
    if (!answer.ok && unlock) {
      const typed = await appPrompt(unlock.message ?? '', { title: unlock.title, mustEqual: unlock.mustEqual, confirmText: unlock.buttons?.at(-1) });
      if (typed !== null) await start({ ...choice, unlock: typed });
      return;
    }
    if (!answer.ok && answer.status) return setStatus(answer.status);
    if (answer.ok) close();
    await present(answer);
  };

  return (
    <Sheet id="therapy-setup" title="Start Therapy Session" subtitle={`Working with ${name}`} onDismiss={close}>
      <div class="therapy-setup">
        <section class="sound-grid" aria-label="Target sound">
          {SOUND_GROUPS.map((g) => (
            <div class="sound-group" key={g.name}>
              <h3>{g.name}</h3>
              <div class="sound-buttons">
                {g.sounds.map((s) => (
                  <button
                    type="button"
                    key={s}
                    class={`btn sound-button${s === sound ? ' active' : ''}`}
                    aria-pressed={s === sound}
                    data-sound={s}
                    onClick={() => pickSound(s)}
                  >
                    {soundLabel(s)}
                  </button>
                ))}
              </div>
            </div>
          ))}
        </section>
        {groups.length > 0 && (
          <section class="step-list" aria-label="Step">
            {groups.map((g) => {
              const open = g.id === openGroup;
              const done = g.steps.filter((s) => s.done).length;
              return (
                <div class={`step-group${open ? ' open' : ''}`} key={g.id} style={{ '--group-colour': g.colour }}>
                  <button type="button" class="step-group-head" aria-expanded={open} onClick={() => toggleGroup(g)}>
                    <span class="step-group-sign" aria-hidden="true">{open ? '−' : '+'}</span>
                    <span class={`step-group-title${g === chosenGroup ? ' chosen' : ''}`}>{g.title}</span>
                    <span class="step-group-count">
                      {g.steps.length} step(s){done > 0 ? ` · ${done} done` : ''}
                    </span>
                  </button>
                  {open && (
                    <div class="step-buttons">
                      {g.steps.map((s) => (
                        <button
                          type="button"
                          key={s.id}
                          data-step={s.id}
                          class={`step-button${s.id === step ? ' chosen' : ''}${s.done ? ' done' : ''}`}
                          aria-pressed={s.id === step}
                          onClick={() => setStep(s.id)}
                        >
                          <span class="step-label">
                            {s.id === step ? '▶ ' : ''}
                            {s.done ? '✅ ' : ''}
                            {s.label}
                          </span>
                          {s.subtitle && <span class="step-subtitle">{s.subtitle}</span>}
                        </button>
                      ))}
                    </div>
                  )}
                </div>
              );
            })}
          </section>
        )}
        {step && step !== 'ear-training' && (
          <div class="field-row">
            <label class="field">
              <span>Tokens per reward</span>
              <select class="input" name="tokensPerReward" value={tokens} onChange={(e) => setTokens((e.currentTarget as HTMLSelectElement).value)}>
                {TOKEN_CHOICES.map((c) => (
                  <option key={c.value} value={c.value}>
                    {c.label}
                  </option>
                ))}
              </select>
            </label>
          </div>
        )}
        {status && (
          <p class="status-line" role="status">
            {status}
          </p>
        )}
      </div>
      <div class="sheet-actions dialog-actions">
        <p class="working-on">{workingOn ? <>Working on <strong>{workingOn}</strong></> : 'Choose a sound and a step'}</p>
        <button type="button" class="btn" onClick={close}>
          Cancel
        </button>
        <button
          type="button"
          class="btn btn-primary"
          disabled={busy}
          onClick={() => void start({ clientId, sound: sound ?? '', step: step ?? '', tokensPerReward: tokens })}
        >
          Start Session
        </button>
      </div>
    </Sheet>
  );
}

export function openTherapySetup(clientId: string, name: string): Promise<void> {
  return openSheet<void>((close) => <TherapySetup clientId={clientId} name={name} close={() => close()} />).then(() => undefined);
}
