// "Custom Picture Library": the pictures one client practises with. A click on a picture adds
// it to the client's set or takes it out; an empty set means the client uses the whole library.
import { useEffect, useState } from 'preact/hooks';
import { appAlert, appConfirm } from '../presentation/dialogs';
import { openSheet, Sheet } from '../shell/sheet';
import { StatusLine } from '../shell/StatusLine';
import { errorText, useSubmit } from '../shell/useSubmit';
import { getCustomLibrary, listLibrary, saveCustomLibrary, type Tile } from './libraryApi';
import { PictureTile } from './PictureTile';
import './library.css';

export async function openCustomLibrary(clientId: string): Promise<void> {
  let answer;
  try {
    answer = await getCustomLibrary(clientId);
  } catch (e) {
    return appAlert(errorText(e));
  }
  if (!answer.ok) return appAlert(answer.message ?? 'This client is no longer on file.');
  const chosen = answer.pictureIds ?? [];
  await openSheet((close) => <CustomLibrary clientId={clientId} name={answer.name ?? ''} initial={chosen} close={() => close()} />);
}

function CustomLibrary({ clientId, name, initial, close }: { clientId: string; name: string; initial: string[]; close: () => void }) {
  const [picked, setPicked] = useState(() => new Set(initial));
  const [search, setSearch] = useState('');
  const [tiles, setTiles] = useState<Tile[] | null>(null);
  const { busy, status, say, run } = useSubmit();

  useEffect(() => {
    let current = true;
    listLibrary({ sound: '', position: '', vocab: '', plan: '', search, all: true })
      .then((l) => current && setTiles(l.pictures))
      .catch((e: unknown) => current && say(errorText(e)));
    return () => void (current = false);
  }, [search]);

  const toggle = (id: string) =>
    setPicked((p) => {
      const next = new Set(p);
      if (!next.delete(id)) next.add(id);
      return next;
    });

  const save = () =>
    run(async () => {
      const a = await saveCustomLibrary(clientId, [...picked]);
      if (!a.ok) return say(a.message ?? 'The picture set could not be saved. Try again.');
      close();
      const n = a.count ?? 0;
      await appAlert(
        n > 0
          ? `This client now has a custom folder of <b>${n}</b> pictures.`
          : 'All custom selections cleared. This client will use the <b>Global Library</b>.',
        { title: 'Custom Library Saved', tone: 'success' },
      );
    });

  const reset = () =>
    run(async () => {
      const agreed = await appConfirm('Every picture is taken out of this client’s own set; the client practises with the whole library again.', {
        title: 'Reset to Global Library?',
        confirmText: 'Reset',
      });
      if (!agreed) return;
      const a = await saveCustomLibrary(clientId, [], true);
      if (!a.ok) return say(a.message ?? 'The picture set could not be saved. Try again.');
      setPicked(new Set());
      say('All custom selections cleared. This client will use the Global Library.', true);
    });

  return (
    <Sheet size="l" id="custom-library" title="Custom Picture Library" subtitle={name} onDismiss={busy ? undefined : close}>
      <div class="custom-library-bar">
        <input class="input" type="search" aria-label="Search pictures" placeholder="Search a word…" value={search} onInput={(e) => setSearch(e.currentTarget.value)} />
        <span class="custom-library-count" role="status">
          {picked.size} selected
        </span>
      </div>
      <div class="tile-grid library-grid custom-library-grid">
        {tiles?.map((t) => <PictureTile tile={t} key={t.id} picked={picked.has(t.id)} onPick={() => toggle(t.id)} />)}
        {tiles?.length === 0 && <p class="empty-state library-empty">No pictures match.</p>}
      </div>
      <StatusLine status={status} />
      <div class="sheet-actions">
        <button type="button" class="btn" disabled={busy} onClick={() => void reset()}>
          🔄 Reset to Global Library
        </button>
        <span class="spacer" />
        <button type="button" class="btn" disabled={busy} onClick={close}>
          Cancel
        </button>
        <button type="button" class="btn btn-primary" disabled={busy} onClick={() => void save()}>
          Save Custom Library
        </button>
      </div>
    </Sheet>
  );
}
