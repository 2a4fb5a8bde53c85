// The Library: every picture the word activities draw from, with its plan and vocabulary
// switches, its sound and the editor. The core filters and counts; this draws the tiles.
import { ImageUp, Pencil, SpellCheck, Volume2 } from 'lucide-preact';
import { useEffect, useState } from 'preact/hooks';
import { appAlert } from '../presentation/dialogs';
import { showScreen } from '../shell/screens';
import { errorText } from '../shell/useSubmit';
import { playItem } from './audio';
import { openBulkImport } from './BulkImportSheet';
import { EditPictureDialog } from './EditPictureDialog';
import { LibraryTools } from './LibraryTools';
import { listLibrary, soundLabel, SOUNDS, type LibraryFilter, type LibraryList, type Tile } from './libraryApi';
import { PictureTile } from './PictureTile';
import './library.css';

const ALL: LibraryFilter = { sound: '', position: '', vocab: '', plan: '' };

export function LibraryScreen() {
  const [filter, setFilter] = useState<LibraryFilter>(ALL);
  const [list, setList] = useState<LibraryList | null>(null);
  const [failed, setFailed] = useState<string | null>(null);
  const [editing, setEditing] = useState<string | null>(null);
  const [refresh, setRefresh] = useState(0);

  useEffect(() => {
    let current = true;
    listLibrary(filter)
      .then((l) => current && (setList(l), setFailed(null)))
      .catch((e: unknown) => current && setFailed(errorText(e)));
    return () => {
      current = false;
    };
  }, [filter, refresh]);

  const change = (patch: Partial<LibraryFilter>) => setFilter((f) => ({ ...f, ...patch }));
  const reload = () => setRefresh((n) => n + 1);

  return (
    <div class="library">
      <h1 class="screen-title">
        Library {list && <span class="library-count">({list.count})</span>}
      </h1>
      <p class="screen-subtitle muted">Browse the pictures used in therapy</p>
      <div class="library-toolbar">
        <button type="button" class="btn" onClick={() => void openBulkImport().then((n) => n && reload())}>
          <ImageUp aria-hidden="true" />
          Bulk Import
        </button>
        <button type="button" class="btn" onClick={() => showScreen('names-review')}>
          <SpellCheck aria-hidden="true" />
          Review Words &amp; Names
        </button>
        <LibraryTools onChanged={reload} />
      </div>
      <div class="library-filters">
        <select class="input" aria-label="Sound" value={filter.sound} onChange={(e) => change({ sound: e.currentTarget.value })}>
          <option value="">All sounds</option>
          {SOUNDS.map((s) => (
            <option value={s} key={s}>
              {soundLabel(s)}
            </option>
          ))}
        </select>
        <select class="input" aria-label="Position" value={filter.position} onChange={(e) => change({ position: e.currentTarget.value })}>
          <option value="">All positions</option>
          <option value="initial">Initial</option>
          <option value="medial">Medial</option>
          <option value="final">Final</option>
        </select>
        <select class="input" aria-label="Vocabulary" value={filter.vocab} onChange={(e) => change({ vocab: e.currentTarget.value })}>
          <option value="">All vocabulary</option>
          <option value="child">Child</option>
          <option value="adult">Adult</option>
        </select>
        <select class="input" aria-label="Plan" value={filter.plan} onChange={(e) => change({ plan: e.currentTarget.value })}>
          <option value="">All</option>
          <option value="in">In therapy plan</option>
          <option value="out">Not in plan</option>
        </select>
      </div>
      {failed && <p class="status-line">{failed}</p>}
      {!list && !failed && (
        <p class="library-loading muted" role="status">
          Loading pictures…
        </p>
      )}
      {list && list.count === 0 && <p class="empty-state library-empty">No pictures yet.</p>}
      <div class="tile-grid library-grid">
        {list?.pictures.map((t) => (
          <PictureTile tile={t} key={t.id} onChanged={reload}>
            {t.hasAudio && <PlayButton tile={t} />}
            <button type="button" class="btn btn-quiet btn-icon btn-small library-edit" title="Edit" aria-label="Edit" onClick={() => setEditing(t.id)}>
              <Pencil aria-hidden="true" />
            </button>
          </PictureTile>
        ))}
      </div>
      {list && list.count > list.limit && (
        <p class="library-more">
          Showing first {list.limit} of {list.count}. Use the filters above to narrow down.
        </p>
      )}
      {editing && (
        <EditPictureDialog
          id={editing}
          onClose={(saved) => {
            setEditing(null);
            if (saved) reload();
          }}
        />
      )}
    </div>
  );
}

function PlayButton({ tile }: { tile: Tile }) {
  const play = async () => {
    if (!(await playItem({ kind: 'picture', pictureId: tile.id }))) void appAlert('Audio file not found in database.');
  };
  return (
    <button type="button" class="btn btn-quiet btn-icon btn-small library-play" title="Play" aria-label="Play" onClick={() => void play()}>
      <Volume2 aria-hidden="true" />
    </button>
  );
}
