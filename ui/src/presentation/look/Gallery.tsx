// The gallery, for development: every component of the visual language on one screen, in the
// theme chosen at its top. Not in the side bar; `vortaOpenGallery()` opens it in the signed-in
// shell. Its end-to-end test shoots it in a light and a dark theme and measures every text.
import { Archive, CircleCheck, Pencil, Plus, Search, Trash2, TriangleAlert, Volume2 } from 'lucide-preact';
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { appAlert, appConfirm, appPrompt } from '../dialogs';
import { applyTheme, shownTheme, watchShownTheme } from '../themes/apply';
import { THEMES } from '../themes/table';
import { openSheet, Sheet } from '../../shell/sheet';
import { FilePicker } from './FilePicker';
import './gallery.css';

const IPA = 'θ ð ʃ ʒ ŋ ɹ tʃ dʒ ə ɪ ʊ ɛ æ ɑ ɔ ʌ ɡ ˈ ˌ ː';

function Section({ id, title, children }: { id: string; title: string; children: ComponentChildren }) {
  return (
    <section class="gallery-section" data-component={id} aria-labelledby={`gallery-${id}`}>
      <h2 id={`gallery-${id}`}>{title}</h2>
      {children}
    </section>
  );
}

function ThemeRow() {
  const [current, setCurrent] = useState(shownTheme());
  useEffect(() => watchShownTheme(setCurrent), []);
  return (
    <div class="button-row gallery-themes" role="group" aria-label="Theme shown">
      {THEMES.map((t) => (
        <button
          type="button"
          key={t.id}
          class={`btn btn-small${current === t.id ? ' btn-primary' : ''}`}
          aria-pressed={current === t.id}
          onClick={() => setCurrent(applyTheme(t.id).id)}
        >
          {t.name}
        </button>
      ))}
    </div>
  );
}

function openSampleSheet() {
  return openSheet<void>((close) => (
    <Sheet id="gallery-sheet" title="A sheet" subtitle="Forms and lists open in a sheet of the same family." onDismiss={() => close()}>
      <label class="field">
        <span>Name</span>
        <input class="input" />
      </label>
      <div class="dialog-actions">
        <button type="button" class="btn" onClick={() => close()}>
          Cancel
        </button>
        <button type="button" class="btn btn-primary" onClick={() => close()}>
          Save
        </button>
      </div>
    </Sheet>
  ));
}

export function Gallery() {
  return (
    <div class="gallery">
      <div class="screen-head">
        <h1>Gallery</h1>
        <ThemeRow />
      </div>

      <Section id="type" title="Type">
        <p class="gallery-type" style={{ fontSize: 'var(--text-3xl)' }}>Merrowind 3xl</p>
        <p style={{ fontSize: 'var(--text-2xl)' }}>Screen title 2xl</p>
        <p style={{ fontSize: 'var(--text-xl)' }}>Dialog title xl</p>
        <p style={{ fontSize: 'var(--text-l)' }}>Card heading l</p>
        <p>Body text m — the quick brown fox jumps over the lazy dog.</p>
        <p class="muted" style={{ fontSize: 'var(--text-s)' }}>
          Secondary text s
        </p>
        <p class="gallery-ipa">
          IPA: <span lang="und-fonipa">/{IPA}/</span> · signs: ＋ ⓘ ✓ ✕ → ←
        </p>
      </Section>

      <Section id="buttons" title="Buttons">
        <div class="button-row">
          <button type="button" class="btn btn-primary">
            <Plus aria-hidden="true" />
            Primary
          </button>
          <button type="button" class="btn">
            <Pencil aria-hidden="true" />
            Secondary
          </button>
          <button type="button" class="btn btn-quiet">
            <Archive aria-hidden="true" />
            Quiet
          </button>
          <button type="button" class="btn btn-danger">
            <Trash2 aria-hidden="true" />
            Danger
          </button>
          <button type="button" class="btn btn-danger-quiet">
            Quiet danger
          </button>
          <button type="button" class="btn" disabled>
            Disabled
          </button>
          <button type="button" class="btn btn-quiet btn-icon" aria-label="Play">
            <Volume2 aria-hidden="true" />
          </button>
        </div>
        <div class="button-row">
          <button type="button" class="btn btn-small">
            Small
          </button>
          <button type="button" class="btn btn-primary btn-large">
            Large
          </button>
          <button type="button" class="link">
            A link
          </button>
        </div>
      </Section>

      <Section id="fields" title="Fields">
        <div class="field-row">
          <label class="field">
            <span>Text</span>
            <input class="input" value="Mila Novak" />
          </label>
          <label class="field">
            <span>Select</span>
            <select class="input">
              <option>Beginning</option>
              <option>Middle</option>
              <option>End</option>
            </select>
          </label>
          <label class="field">
            <span>Date</span>
            <input class="input" type="date" value="2026-12-21" />
          </label>
        </div>
        <div class="field-row">
          <label class="field">
            <span>Search</span>
            <input class="input" type="search" placeholder="Search name or email" />
            <span class="field-hint">A hint under a field.</span>
          </label>
          <FilePicker label="File" accept="image/*" />
          <label class="field">
            <span>Disabled</span>
            <input class="input" value="Cannot be changed" disabled />
          </label>
        </div>
        <label class="field">
          <span>Notes</span>
          <textarea class="input">Worked on /s/ at the start of words.</textarea>
        </label>
        <fieldset class="field-group">
          <legend>A group of fields</legend>
          <label class="check">
            <input type="checkbox" checked />
            <span>A check box with its label</span>
          </label>
          <label class="check">
            <input type="radio" name="gallery-radio" checked />
            <span>A radio button</span>
          </label>
        </fieldset>
        <p class="status-line">The password is too short.</p>
        <p class="status-line ok">Saved.</p>
      </Section>

      <Section id="surfaces" title="Cards, tiles and tables">
        <div class="card">
          <h3>A card</h3>
          <p class="card-lead">Its first line, in the muted colour.</p>
          <div class="button-row end">
            <button type="button" class="btn">
              Secondary
            </button>
            <button type="button" class="btn btn-primary">
              Primary
            </button>
          </div>
        </div>
        <div class="tile-grid">
          {['sun', 'sock', 'bus'].map((w) => (
            <div class="tile" key={w}>
              <div class="tile-picture">
                <Search aria-hidden="true" />
              </div>
              <div class="tile-title">{w}</div>
              <div class="tile-meta">S-i · Easy</div>
              <div class="tile-meta">/sʌn/</div>
              <div class="tile-foot">
                <span class="tag tag-accent">in plan</span>
              </div>
            </div>
          ))}
        </div>
        <div class="table-box">
          <table class="table">
            <thead>
              <tr>
                <th>When</th>
                <th>Who</th>
                <th>Action</th>
                <th>Details</th>
              </tr>
            </thead>
            <tbody>
              <tr>
                <td>2026-12-21</td>
                <td>Ana Ruiz</td>
                <td>Added client</td>
                <td>A table in its own box scrolls sideways on a narrow window.</td>
              </tr>
              <tr>
                <td>2026-12-20</td>
                <td>Ana Ruiz</td>
                <td>Signed in</td>
                <td>—</td>
              </tr>
            </tbody>
          </table>
        </div>
        <ul class="row-list">
          <li class="row">
            <strong>A row</strong>
            <span class="muted">with its details</span>
          </li>
        </ul>
      </Section>

      <Section id="tags" title="Tags, notes and states">
        <p class="button-row">
          <span class="tag">Tag</span>
          <span class="tag tag-accent">Child</span>
          <span class="tag tag-ok">Passed</span>
          <span class="tag tag-warn">🕒 TEMP COVERAGE</span>
          <span class="tag tag-bad">Locked</span>
        </p>
        <p class="note">A note in the accent's wash.</p>
        <p class="note note-ok">
          <CircleCheck aria-hidden="true" />
          Saved: the note of success.
        </p>
        <p class="note note-warn">
          <TriangleAlert aria-hidden="true" />
          <span>
            <strong>You have only one administrator account.</strong> A warning note.
          </span>
        </p>
        <p class="note note-bad">A note of failure.</p>
        <div class="empty-state">
          <h2>Nothing here yet</h2>
          <p>The empty state of a list.</p>
        </div>
        <p class="code-box">ABCD-EFGH-JKLM-NPQR</p>
      </Section>

      <Section id="dialogs" title="Dialogs">
        <div class="dialog dialog-s gallery-dialog">
          <header class="dialog-head">
            <span class="dialog-icon" aria-hidden="true">
              <CircleCheck />
            </span>
            <div>
              <h3 class="dialog-title">Done</h3>
            </div>
          </header>
          <div class="dialog-body">Every message, sheet and the theme dialog are this panel.</div>
          <div class="dialog-actions">
            <button type="button" class="btn">
              Cancel
            </button>
            <button type="button" class="btn btn-primary">
              OK
            </button>
          </div>
        </div>
        <div class="button-row">
          <button type="button" class="btn" onClick={() => void appAlert('✅ Saved', {})}>
            Alert
          </button>
          <button type="button" class="btn" onClick={() => void appConfirm('Take this client off today?', {})}>
            Confirm
          </button>
          <button type="button" class="btn" onClick={() => void appPrompt('A name for the copy', { value: 'Copy' })}>
            Prompt
          </button>
          <button type="button" class="btn" onClick={() => void appConfirm('Delete this client?', { title: 'Delete client' })}>
            Typed DELETE
          </button>
          <button type="button" class="btn" onClick={() => void openSampleSheet()}>
            Sheet
          </button>
        </div>
      </Section>

      <Section id="child" title="Child-facing size">
        <div class="child-size gallery-child">
          <div class="tile gallery-child-picture">
            <div class="tile-picture">
              <Volume2 aria-hidden="true" />
            </div>
            <div class="tile-title">sun</div>
          </div>
          <div class="button-row">
            <button type="button" class="btn btn-large">
              🟢 Independent
            </button>
            <button type="button" class="btn btn-large">
              🟡 Cued
            </button>
            <button type="button" class="btn btn-large">
              🔴 Incorrect
            </button>
          </div>
          <div class="button-row">
            <button type="button" class="btn btn-primary">
              ▶ Start
            </button>
            <button type="button" class="btn">
              Finish &amp; go on
            </button>
          </div>
        </div>
      </Section>
    </div>
  );
}
