// "Bulk Import Pictures": many picture files at once, each with its word (from the file name)
// and the sound, position and difficulty chosen when it was added. The pictures are made small
// here one at a time; the core stores them and adds the records in one save.
import { FilePicker } from '../presentation/look/FilePicker';
import { useEffect, useRef, useState } from 'preact/hooks';
import { openSheet, Sheet } from '../shell/sheet';
import { StatusLine } from '../shell/StatusLine';
import { useSubmit } from '../shell/useSubmit';
import { bulkImportPictures, soundLabel, SOUNDS, type ImportItem } from './libraryApi';
import { scaledJpeg } from './scaleImage';

const CLOSE_AFTER_MS = 1500;
const POSITIONS: Record<string, string> = { initial: 'Initial', medial: 'Medial', final: 'Final' };
const DIFFICULTIES: Record<string, string> = { easy: 'Easy', medium: 'Medium', hard: 'Hard' };
const SOUND_OPTIONS: Record<string, string> = Object.fromEntries(SOUNDS.map((s) => [s, soundLabel(s)]));

/** One of the choices every new item takes: value → label. */
function Choice(p: { label: string; name: string; value: string; options: Record<string, string>; onChange: (v: string) => void }) {
  return (
    <label class="field">
      <span>{p.label}</span>
      <select class="input" name={p.name} value={p.value} onChange={(e) => p.onChange(e.currentTarget.value)}>
        {Object.entries(p.options).map(([v, label]) => (
          <option value={v} key={v}>
            {label}
          </option>
        ))}
      </select>
    </label>
  );
}

interface Queued {
  key: number;
  file: File;
  preview: string;
  word: string;
  sound: string;
  position: string;
  difficulty: string;
}

/** "cute_Puppy-dog.png" → "cute puppy dog". */
export function wordFromFileName(name: string): string {
  return name
    .replace(/\.[^.]*$/, '')
    .toLowerCase()
    .replace(/[-_]+/g, ' ')
    .replace(/\s+/g, ' ')
    .trim();
}

/** Answers the number of pictures imported (0 when closed without importing). */
export async function openBulkImport(): Promise<number> {
  return (await openSheet<number>((close) => <BulkImport close={close} />)) ?? 0;
}

function BulkImport({ close }: { close: (imported?: number) => void }) {
  const [queue, setQueue] = useState<Queued[]>([]);
  const [sound, setSound] = useState('P');
  const [position, setPosition] = useState('initial');
  const [difficulty, setDifficulty] = useState('easy');
  const { busy: working, status, say, run } = useSubmit();
  // Once imported, the dialog only waits to close: nothing can be sent twice.
  const [done, setDone] = useState(false);
  const busy = working || done;
  const nextKey = useRef(0);
  const previews = useRef(new Set<string>());

  // Preview addresses are released when the dialog closes.
  useEffect(() => () => previews.current.forEach((u) => URL.revokeObjectURL(u)), []);

  const add = (files: FileList | null) => {
    const images = [...(files ?? [])].filter((f) => f.type.startsWith('image/'));
    const added = images.map((file) => {
      const preview = URL.createObjectURL(file);
      previews.current.add(preview);
      return { key: nextKey.current++, file, preview, word: wordFromFileName(file.name), sound, position, difficulty };
    });
    setQueue((q) => [...q, ...added]);
    const left = (files?.length ?? 0) - images.length;
    say(left > 0 ? `${left} file(s) skipped: not a picture.` : '');
  };

  const edit = (key: number, word: string) => setQueue((q) => q.map((item) => (item.key === key ? { ...item, word } : item)));
  const remove = (key: number) =>
    setQueue((q) => {
      const gone = q.find((item) => item.key === key);
      if (gone) {
        URL.revokeObjectURL(gone.preview);
        previews.current.delete(gone.preview);
      }
      return q.filter((item) => item.key !== key);
    });
  const applyToAll = () => {
    setQueue((q) => q.map((item) => ({ ...item, sound, position, difficulty })));
    say(`Applied ${sound}-${position} to all ${queue.length} images.`, true);
  };

  const save = () =>
    run(async () => {
      const items: ImportItem[] = [];
      let unreadable = 0;
      for (const [i, item] of queue.entries()) {
        say(`Processing ${i + 1} of ${queue.length}...`, true);
        try {
          items.push({ word: item.word, sound: item.sound, position: item.position, difficulty: item.difficulty, image: await scaledJpeg(item.file) });
        } catch (e) {
          console.warn('[library] skipped a picture that cannot be read', item.file.name, e);
          unreadable++;
        }
      }
      if (items.length === 0) return say('None of these files could be read as a picture. Choose other files.');
      const a = await bulkImportPictures(items);
      if (!a.ok) return say(a.message ?? 'The pictures could not be saved.');
      const n = a.imported ?? 0;
      const skipped = unreadable + (a.skipped ?? 0);
      setDone(true);
      say(`Successfully imported ${n} pictures!${skipped ? ` ${skipped} could not be read and were skipped.` : ''}`, true);
      setTimeout(() => close(n), CLOSE_AFTER_MS);
    });

  return (
    <Sheet size="l" id="bulk-import" title="Bulk Import Pictures" subtitle="Each picture becomes a library word, named after its file." onDismiss={busy ? undefined : () => close(0)}>
      <div class="bulk-choices">
        <Choice label="Sound" name="sound" value={sound} options={SOUND_OPTIONS} onChange={setSound} />
        <Choice label="Position" name="position" value={position} options={POSITIONS} onChange={setPosition} />
        <Choice label="Difficulty" name="difficulty" value={difficulty} options={DIFFICULTIES} onChange={setDifficulty} />
        <button type="button" class="btn" disabled={busy || queue.length === 0} onClick={applyToAll}>
          Apply to All
        </button>
      </div>
      <FilePicker label="Picture files" class="bulk-files" accept="image/*" multiple disabled={busy} onChange={(e) => (add(e.currentTarget.files), (e.currentTarget.value = ''))} />
      <ul class="bulk-queue">
        {queue.map((item) => (
          <li key={item.key}>
            <img src={item.preview} alt="" />
            <input class="input" aria-label="Word" value={item.word} disabled={busy} onInput={(e) => edit(item.key, e.currentTarget.value)} />
            <span class="bulk-tag">
              {soundLabel(item.sound)} {POSITIONS[item.position]} · {DIFFICULTIES[item.difficulty]}
            </span>
            <button type="button" class="btn" aria-label={`Remove ${item.word}`} disabled={busy} onClick={() => remove(item.key)}>
              ×
            </button>
          </li>
        ))}
      </ul>
      <StatusLine status={status} />
      <div class="sheet-actions">
        <button type="button" class="btn" disabled={busy} onClick={() => close(0)}>
          Cancel
        </button>
        <button type="button" class="btn btn-primary" disabled={busy || queue.length === 0 || queue.some((i) => !i.word.trim())} onClick={() => void save()}>
          Import {queue.length || ''} picture{queue.length === 1 ? '' : 's'}
        </button>
      </div>
    </Sheet>
  );
}
