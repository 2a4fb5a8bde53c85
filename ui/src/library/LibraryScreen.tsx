// The Library: every picture the word activities draw from, with its plan and vocabulary
// switches, its sound and the editor. The core filters and counts; this draws the tiles.
import { useEffect, useState } from 'preact/hooks';
import { appAlert } from '../presentation/dialogs';
import { playItem } from './audio';
import { EditPictureDialog } from './EditPictureDialog';
import { getImageBlob, listLibrary, setPictureActive, setPictureVocab, SOUND_IPA, SOUNDS, type LibraryFilter, type LibraryList, type Tile } from './libraryApi';
import './library.css';

const ALL: LibraryFilter = { sound: '', position: '', vocab: '', plan: '' };
const DIFFICULTY: Record<string, string> = { easy: 'Easy', medium: 'Medium', hard: 'Hard' };

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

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
        Library <span class="library-count">({list?.count ?? 0})</span>
      </h1>
      <p class="screen-subtitle">Browse the pictures used in therapy</p>
      <div class="library-filters">
        <select aria-label="Sound" value={filter.sound} onChange={(e) => change({ sound: e.currentTarget.value })}>
          <option value="">All sounds</option>
          {SOUNDS.map((s) => (
            <option value={s} key={s}>
              /{SOUND_IPA[s]}/ {s}
            </option>
          ))}
        </select>
        <select aria-label="Position" value={filter.position} onChange={(e) => change({ position: e.currentTarget.value })}>
          <option value="">All positions</option>
          <option value="initial">Initial</option>
          <option value="medial">Medial</option>
          <option value="final">Final</option>
        </select>
        <select aria-label="Vocabulary" value={filter.vocab} onChange={(e) => change({ vocab: e.currentTarget.value })}>
          <option value="">All vocabulary</option>
          <option value="child">Child</option>
          <option value="adult">Adult</option>
        </select>
        <select aria-label="Plan" value={filter.plan} onChange={(e) => change({ plan: e.currentTarget.value })}>
          <option value="">All</option>
          <option value="in">In therapy plan</option>
          <option value="out">Not in plan</option>
        </select>
      </div>
      {failed && <p class="form-status error">{failed}</p>}
      {list && list.count === 0 && <p class="library-empty">No pictures yet.</p>}
      <div class="library-grid">
        {list?.pictures.map((t) => <PictureTile tile={t} key={t.id} onEdit={() => setEditing(t.id)} onChanged={reload} />)}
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

function PictureTile({ tile, onEdit, onChanged }: { tile: Tile; onEdit: () => void; onChanged: () => void }) {
  const [src, setSrc] = useState<string | null>(null);
  const [active, setActive] = useState(tile.active);
  const [vocab, setVocab] = useState(tile.vocab);

  // The picture loads after the grid is drawn.
  useEffect(() => {
    let current = true;
    if (tile.imageId) void getImageBlob(tile.imageId).then((s) => current && setSrc(s)).catch(() => undefined);
    return () => {
      current = false;
    };
  }, [tile.imageId]);

  const toggle = async (on: boolean) => {
    const a = await setPictureActive(tile.id, on).catch((e: unknown) => ({ ok: false, message: errorText(e) }));
    if (!a.ok) return void appAlert(a.message ?? 'The change could not be saved.');
    setActive(on);
    onChanged();
  };
  const chooseVocab = async (v: 'child' | 'adult') => {
    const a = await setPictureVocab(tile.id, v).catch((e: unknown) => ({ ok: false, message: errorText(e) }));
    if (!a.ok) return void appAlert(a.message ?? 'The change could not be saved.');
    setVocab(v);
    onChanged();
  };
  const play = async () => {
    if (!(await playItem({ kind: 'picture', pictureId: tile.id }))) void appAlert('Audio file not found in database.');
  };

  return (
    <div class={`library-tile${active ? '' : ' off-plan'}`} data-picture={tile.id}>
      <div class="library-picture">{src ? <img src={src} alt="" loading="lazy" /> : null}</div>
      <div class="library-word">{tile.displayWord}</div>
      <div class="library-meta">
        <span class="library-tags">{tile.tags}</span> · <span>{DIFFICULTY[tile.difficulty] ?? tile.difficulty}</span>
        {tile.needsReview && <span class="library-review">review</span>}
      </div>
      {tile.ipa && <div class="library-ipa">/{tile.ipa}/</div>}
      <div class="library-controls">
        <label>
          <input type="checkbox" checked={active} onChange={(e) => void toggle(e.currentTarget.checked)} /> in plan
        </label>
        <select aria-label="Vocabulary" value={vocab} onChange={(e) => void chooseVocab(e.currentTarget.value as 'child' | 'adult')}>
          <option value="child">child</option>
          <option value="adult">adult</option>
        </select>
        {tile.hasAudio && (
          <button type="button" class="library-play" title="Play" onClick={() => void play()}>
            🔊
          </button>
        )}
        <button type="button" class="library-edit" title="Edit" onClick={onEdit}>
          ✏️
        </button>
      </div>
    </div>
  );
}
