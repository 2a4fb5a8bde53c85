// The client directory: every active client the person works with, searchable, each with Add to
// Today or Remove Today.
import { useEffect, useState } from 'preact/hooks';
import { appAlert } from '../../presentation/dialogs';
import { openSheet, Sheet } from '../../shell/sheet';
import { errorText } from '../../shell/useSubmit';
import { addToToday, takeOffToday } from './clientActions';
import { openClientDirectory, renderDirectoryList, type DirectoryRow } from './clientsApi';

export async function openDirectory(changed: () => void): Promise<void> {
  let first;
  try {
    first = await openClientDirectory();
  } catch (e) {
    return appAlert(errorText(e));
  }
  const rows = first.clients;
  await openSheet((close) => <Directory first={rows} close={() => close()} changed={changed} />);
}

function Directory({ first, close, changed }: { first: DirectoryRow[]; close: () => void; changed: () => void }) {
  const [rows, setRows] = useState(first);
  const [search, setSearch] = useState('');
  const reload = () => renderDirectoryList(search).then((r) => setRows(r.clients), (e: unknown) => void appAlert(errorText(e)));
  useEffect(() => void reload(), [search]);
  const after = () => {
    void reload();
    changed();
  };
  return (
    <Sheet id="directory-modal" title="Client Directory" onDismiss={close}>
      <label class="field">
        <span>Search</span>
        <input class="input" type="search" placeholder="Name, preferred name or case number" value={search} onInput={(e) => setSearch((e.currentTarget as HTMLInputElement).value)} />
      </label>
      {rows.length === 0 ? (
        <p class="field-hint">No clients found.</p>
      ) : (
        <ul class="directory-list">
          {rows.map((r) => (
            <li key={r.id} class={`directory-row ${r.colour.palette}-colour-${r.colour.index}`}>
              <span class="directory-name">
                <strong>{r.name}</strong>
                {r.name !== r.legalName && <small> ({r.legalName})</small>} <small class="case-number">{r.caseNumber}</small>
              </span>
              {r.onToday ? (
                <button type="button" class="btn" onClick={() => void takeOffToday(r.id, after)}>
                  ✕ Remove Today
                </button>
              ) : (
                <button type="button" class="btn btn-primary" onClick={() => void addToToday(r.id, after)}>
                  📅 Add to Today
                </button>
              )}
            </li>
          ))}
        </ul>
      )}
      <div class="sheet-actions">
        <button type="button" class="btn" onClick={close}>
          Close
        </button>
      </div>
    </Sheet>
  );
}
