// Home's client list: today's clients as cards (every linked child for a family member), with
// the actions the core offers on each. Actions of parts not built yet are not offered at all.
import { Archive, Undo2 } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { appAlert } from '../../presentation/dialogs';
import { useShellState } from '../../shell/shellState';
import { errorText } from '../../shell/useSubmit';
import { openReports } from '../../documents/ReportsSheet';
import { closeFile, deleteClient, reopenFile, takeOffToday } from './clientActions';
import { openClinicians } from './CliniciansSheet';
import { openDirectory } from './DirectorySheet';
import { openEditClient } from './EditClientSheet';
import { openTherapySetup } from '../../therapy/SetupSheet';
import { renderChildren, type ClientCard, type HomeList } from './clientsApi';
import './clients.css';

export function TodayList() {
  const shell = useShellState();
  const [list, setList] = useState<HomeList | null>(null);
  const [showInactive, setShowInactive] = useState(false);
  const [error, setError] = useState('');

  const reload = () =>
    renderChildren(showInactive).then(
      (l) => {
        setList(l);
        setError('');
      },
      (e: unknown) => setError(errorText(e)),
    );
  useEffect(() => void reload(), [showInactive]);

  if (error) return <p class="screen-refusal">{error}</p>;
  if (!list) return null;
  const longDate = new Date(`${list.date}T12:00:00`).toLocaleDateString(undefined, {
    weekday: 'long',
    year: 'numeric',
    month: 'long',
    day: 'numeric',
  });

  return (
    <section class="today" aria-labelledby="today-heading">
      <header class="today-head">
        <div>
          <h2 id="today-heading">{list.heading}</h2>
          <p class="today-sub">{list.family ? list.welcome : longDate}</p>
        </div>
        <div class="today-tools">
          {shell?.showInactive && (
            <label class="check">
              <input type="checkbox" checked={showInactive} onChange={(e) => setShowInactive((e.currentTarget as HTMLInputElement).checked)} />
              <span>Show inactive records</span>
            </label>
          )}
          {!list.family && (
            <button type="button" class="btn btn-primary" onClick={() => void openDirectory(reload)}>
              📁 Open Client Directory
            </button>
          )}
        </div>
      </header>
      {list.cards.length === 0 ? (
        <div class="empty-state">
          <p>{list.empty}</p>
          {!list.family && <p class="field-hint">Use "📁 Open Client Directory" to add someone to today.</p>}
        </div>
      ) : (
        <ul class="client-cards" id="client-list">
          {list.cards.map((c) => (
            <Card key={c.id} card={c} reload={reload} />
          ))}
        </ul>
      )}
    </section>
  );
}

function explainViewOnly() {
  return appAlert(
    'You can see this client, but therapy and clinical records are done only by the assigned SLP (or by someone given ' +
      'temporary coverage).<br><br>To work with this client yourself, open <strong>👥 Clinicians</strong> on the card and ' +
      'tick your own name (choose "Me (admin)" when you add a client to get one), or ask for temporary coverage.',
    { title: '👁 View only (administrator)' },
  );
}

function Card({ card, reload }: { card: ClientCard; reload: () => void }) {
  const has = (a: ClientCard['actions'][number]) => card.actions.includes(a);
  const clinicians = Array.isArray(card.clinicians) ? card.clinicians.join(', ') : card.clinicians;
  return (
    <li class={`card client-card ${card.colour.palette}-colour-${card.colour.index}${card.active ? '' : ' inactive'}`} data-client-id={card.id}>
      <div class="client-card-head">
        {card.photo ? (
          <img class="client-photo" src={card.photo} alt="" />
        ) : (
          <span class="client-initials" aria-hidden="true">
            {card.initials}
          </span>
        )}
        <div>
          <h3 class="client-name">{card.name}</h3>
          <p class="client-tags">
            <span class="tag tag-accent">{card.tag}</span>
            {card.caseNumber && <span class="case-number">{card.caseNumber}</span>}
            {card.tempCoverage && <span class="tag tag-warn">🕒 TEMP COVERAGE</span>}
            {!card.active && <span class="tag">File closed</span>}
          </p>
        </div>
      </div>
      <dl class="client-facts">
        {card.dob && (
          <>
            <dt>Born</dt>
            <dd>{card.dob}</dd>
          </>
        )}
        <dt>Language</dt>
        <dd>{card.language}</dd>
        <dt>Clinicians</dt>
        <dd>{clinicians}</dd>
        <dt>Sessions</dt>
        <dd>{card.sessionCount}</dd>
      </dl>
      {card.viewOnlyLine && (
        <p class="view-only-line">
          {card.viewOnlyLine}{' '}
          <button type="button" class="link info-mark" aria-label="Why view only?" onClick={() => void explainViewOnly()}>
            ⓘ
          </button>
        </p>
      )}
      {card.actions.length > 0 && (
        <div class="client-actions">
          {has('startSession') && (
            <button type="button" class="btn btn-primary" onClick={() => void openTherapySetup(card.id, card.name).then(reload)}>
              Start Session
            </button>
          )}
          {has('reports') && (
            <button type="button" class="btn" onClick={() => void openReports(card.id)}>
              📊 Reports
            </button>
          )}
          {has('edit') && (
            <button type="button" class="btn btn-small" onClick={() => void openEditClient(card.id, reload)}>
              ✏️ Edit
            </button>
          )}
          {has('clinicians') && (
            <button type="button" class="btn btn-small" onClick={() => void openClinicians(card.id, reload)}>
              👥 Clinicians
            </button>
          )}
          {has('removeFromToday') && (
            <button type="button" class="btn btn-quiet btn-small" onClick={() => void takeOffToday(card.id, reload)}>
              ✕ Remove from today
            </button>
          )}
          {has('close') && (
            <button type="button" class="btn btn-quiet btn-small" onClick={() => void closeFile(card.id, card.name, reload)}>
              <Archive aria-hidden="true" />
              Close file
            </button>
          )}
          {has('reopen') && (
            <button type="button" class="btn btn-quiet btn-small" onClick={() => void reopenFile(card.id, reload)}>
              <Undo2 aria-hidden="true" />
              Reopen file
            </button>
          )}
          {has('delete') && (
            <button type="button" class="btn btn-danger-quiet btn-small" onClick={() => void deleteClient(card.id, reload)}>
              🗑 Delete
            </button>
          )}
        </div>
      )}
    </li>
  );
}
