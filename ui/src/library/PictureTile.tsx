// One picture of the library as a tile: the picture, its words and tags, and its in-plan and
// vocabulary switches. The Library adds play and edit; the client picture set adds picking.
import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { appAlert } from '../presentation/dialogs';
import { errorText } from '../shell/useSubmit';
import { getImageBlob, setPictureActive, setPictureVocab, type Tile } from './libraryApi';

const DIFFICULTY: Record<string, string> = { easy: 'Easy', medium: 'Medium', hard: 'Hard' };

/** The picture is asked for only once its tile comes into view, so a long grid draws at once. */
function useLazyPicture(imageId: string) {
  const frame = useRef<HTMLDivElement>(null);
  const [src, setSrc] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    const el = frame.current;
    if (!imageId || !el) return setFailed(true);
    let current = true;
    const load = () =>
      void getImageBlob(imageId)
        .then((s) => current && (s ? setSrc(s) : setFailed(true)))
        .catch(() => current && setFailed(true));
    if (typeof IntersectionObserver === 'undefined') {
      load();
      return () => void (current = false);
    }
    const seen = new IntersectionObserver((entries) => {
      if (!entries.some((e) => e.isIntersecting)) return;
      seen.disconnect();
      load();
    }, { rootMargin: '300px' });
    seen.observe(el);
    return () => {
      current = false;
      seen.disconnect();
    };
  }, [imageId]);

  return { frame, src, failed };
}

interface TileProps {
  tile: Tile;
  /** Called after a switch was saved. */
  onChanged?: () => void;
  /** Picking mode: a click on the picture toggles it. */
  picked?: boolean;
  onPick?: () => void;
  /** Extra buttons beside the switches (play, edit). */
  children?: ComponentChildren;
}

export function PictureTile({ tile, onChanged, picked, onPick, children }: TileProps) {
  const { frame, src, failed } = useLazyPicture(tile.imageId);
  const [active, setActive] = useState(tile.active);
  const [vocab, setVocab] = useState(tile.vocab);
  // A list drawn anew (after an edit) keeps this tile: it takes the new values.
  useEffect(() => setActive(tile.active), [tile.active]);
  useEffect(() => setVocab(tile.vocab), [tile.vocab]);

  const toggle = async (on: boolean) => {
    const a = await setPictureActive(tile.id, on).catch((e: unknown) => ({ ok: false, message: errorText(e) }));
    if (!a.ok) return void appAlert(a.message ?? 'The change could not be saved.');
    setActive(on);
    onChanged?.();
  };
  const chooseVocab = async (v: 'child' | 'adult') => {
    const a = await setPictureVocab(tile.id, v).catch((e: unknown) => ({ ok: false, message: errorText(e) }));
    if (!a.ok) return void appAlert(a.message ?? 'The change could not be saved.');
    setVocab(v);
    onChanged?.();
  };

  const picture = (
    <div class="tile-picture library-picture" ref={frame}>
      {src ? <img src={src} alt="" /> : failed && onPick ? <span class="library-no-picture">🖼️</span> : null}
    </div>
  );

  return (
    <div class={`tile library-tile${active ? '' : ' off-plan'}${picked ? ' picked' : ''}`} data-picture={tile.id}>
      {onPick ? (
        <button type="button" class="library-pick" aria-pressed={picked} aria-label={`${picked ? 'Remove' : 'Add'} ${tile.displayWord}`} onClick={onPick}>
          {picture}
          {picked && <span class="library-picked-mark" aria-hidden="true">✓</span>}
        </button>
      ) : (
        picture
      )}
      <div class="tile-title library-word">{tile.displayWord}</div>
      <div class="tile-meta library-meta">
        <span class="library-tags">{tile.tags}</span> · <span>{DIFFICULTY[tile.difficulty] ?? tile.difficulty}</span>
        {tile.needsReview && <span class="library-review">review</span>}
      </div>
      {tile.ipa && <div class="tile-meta library-ipa">/{tile.ipa}/</div>}
      <div class="tile-foot library-controls">
        <label class="library-in-plan">
          <input type="checkbox" class="check-box" checked={active} onChange={(e) => void toggle(e.currentTarget.checked)} /> in plan
        </label>
        <select class="input input-small" aria-label="Vocabulary" value={vocab} onChange={(e) => void chooseVocab(e.currentTarget.value as 'child' | 'adult')}>
          <option value="child">child</option>
          <option value="adult">adult</option>
        </select>
        {children}
      </div>
    </div>
  );
}
