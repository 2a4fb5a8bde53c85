// "Edit Picture Details": word, sound tags, vocabulary, difficulty, picture ease, a sound file
// and the clinician's own voice. The core checks every change; when tags would be removed it
// asks for a confirmation first, and nothing is saved or stored until the person agrees.
import { FilePicker } from '../presentation/look/FilePicker';
import { useEffect, useRef, useState } from 'preact/hooks';
import { appAlert, appHardDelete, escapeHtml } from '../presentation/dialogs';
import { playPath } from './audio';
import { checkPictureTags, deletePicture, getImageBlob, getPicture, savePictureDetails, soundLabel, SOUNDS, type Picture, type PictureEdit, type SoundTag } from './libraryApi';
import { OwnVoice } from './OwnVoice';
import { Sheet } from '../shell/sheet';

const POSITION_LABEL: Record<string, string> = { initial: 'Beginning', medial: 'Middle', final: 'End' };

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const r = new FileReader();
    r.onload = () => resolve(String(r.result));
    r.onerror = () => reject(new Error('Cannot read file'));
    r.readAsDataURL(file);
  });
}

export function EditPictureDialog({ id, onClose }: { id: string; onClose: (saved: boolean) => void }) {
  const [pic, setPic] = useState<Picture | null>(null);
  const [word, setWord] = useState('');
  const [tags, setTags] = useState<SoundTag[]>([]);
  const [fits, setFits] = useState<boolean[]>([]);
  const [vocab, setVocab] = useState('child');
  const [difficulty, setDifficulty] = useState('easy');
  const [picEase, setPicEase] = useState('easy');
  const [newSound, setNewSound] = useState('P');
  const [newPosition, setNewPosition] = useState<SoundTag['position']>('initial');
  const [busy, setBusy] = useState(false);
  const recording = useRef<string | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    void getPicture(id).then((p) => {
      if (!p) return void appAlert('This picture is no longer in the library.').then(() => onClose(false));
      setPic(p);
      setWord(p.word);
      setTags(p.sounds);
      setVocab(p.vocab || 'child');
      setDifficulty(p.difficulty || 'easy');
      setPicEase(p.picEase || 'easy');
    });
  }, [id]);

  useEffect(() => {
    if (!pic) return;
    void checkPictureTags(pic.ipa ?? '', tags).then((a) => setFits(a.fits));
  }, [pic, tags]);

  if (!pic) return null;
  const ipa = pic.ipa ?? '';

  const add = () => {
    if (!tags.some((t) => t.sound === newSound && t.position === newPosition)) setTags([...tags, { sound: newSound, position: newPosition }]);
  };
  const suggest = async () => {
    const a = await checkPictureTags(ipa, tags);
    if (a.message) return void appAlert(a.message);
    setTags([...tags, ...a.suggested]);
  };

  const save = async () => {
    setBusy(true);
    try {
      const file = fileInput.current?.files?.[0];
      const edit: PictureEdit = { id, word, sounds: tags, vocab, difficulty, picEase };
      if (file) edit.audioFile = await readAsDataUrl(file);
      else if (recording.current) edit.ownRecording = recording.current;
      let answer = await savePictureDetails(edit);
      if (!answer.ok && answer.confirmRemoval) {
        const c = answer.confirmRemoval;
        const agreed = await appHardDelete(
          `Remove these sound tags from “${escapeHtml(c.word)}”?<br><b>${escapeHtml(c.removedText)}</b><br>The picture will no longer appear in those practice lists.`,
          { title: 'Remove sound tags', confirmText: 'Remove' },
        );
        if (!agreed) return;
        answer = await savePictureDetails({ ...edit, confirmRemoval: true });
      }
      if (!answer.ok) return void appAlert(answer.message ?? 'The picture could not be saved.');
      onClose(true);
    } catch (e) {
      void appAlert(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    const agreed = await appHardDelete(
      `Are you sure you want to permanently delete <b>${escapeHtml(pic.word)}</b>?<br>This will also remove its image and audio from your device. This cannot be undone.`,
      { title: 'Delete Picture?' },
    );
    if (!agreed) return;
    const a = await deletePicture(id);
    if (!a.ok) return void appAlert(a.message ?? 'The picture could not be deleted.');
    onClose(true);
  };

  const playCurrent = async () => {
    if (recording.current) return void playPath(recording.current);
    if (!pic.audioId) return void appAlert('No sound yet for this picture.');
    const src = await getImageBlob(pic.audioId);
    if (!src) return void appAlert('Sound file not found.');
    void playPath(src);
  };

  return (
    <Sheet id="edit-picture" title="Edit Picture Details" onDismiss={busy ? undefined : () => onClose(false)}>
      <div class="library-dialog">
        <label class="field">
          <span>Word</span>
          <input class="input" name="word" value={word} onInput={(e) => setWord(e.currentTarget.value)} />
        </label>
        <div class="library-chips" aria-label="Sound tags">
          {tags.length === 0 && <p class="library-notags">No sound tags — the picture will not appear in any practice list.</p>}
          {tags.map((t, i) => (
            <span
              class={`library-chip${fits[i] === false ? ' misfit' : ''}`}
              key={`${t.sound}-${t.position}`}
              title={fits[i] === false ? `Not found in the IPA /${ipa}/` : undefined}
            >
              {fits[i] === false && '⚠ '}
              {soundLabel(t.sound)} · {POSITION_LABEL[t.position]}
              <button type="button" aria-label={`Remove ${soundLabel(t.sound)} ${POSITION_LABEL[t.position]}`} onClick={() => setTags(tags.filter((_, j) => j !== i))}>
                ×
              </button>
            </span>
          ))}
        </div>
        <div class="library-add">
          <select class="input" aria-label="New sound" value={newSound} onChange={(e) => setNewSound(e.currentTarget.value)}>
            {SOUNDS.map((s) => (
              <option key={s} value={s}>
                {soundLabel(s)}
              </option>
            ))}
          </select>
          <select class="input" aria-label="New position" value={newPosition} onChange={(e) => setNewPosition(e.currentTarget.value as SoundTag['position'])}>
            <option value="initial">Beginning</option>
            <option value="medial">Middle</option>
            <option value="final">End</option>
          </select>
          <button type="button" class="btn" onClick={add}>
            + Add
          </button>
          <button type="button" class="btn" onClick={() => void suggest()}>
            ✨ Suggest from IPA
          </button>
        </div>
        <label class="field">
          <span>Vocabulary</span>
          <select class="input" name="vocab" value={vocab} onChange={(e) => setVocab(e.currentTarget.value)}>
            <option value="child">Child</option>
            <option value="adult">Adult</option>
          </select>
        </label>
        <label class="field">
          <span>Difficulty</span>
          <select class="input" name="difficulty" value={difficulty} onChange={(e) => setDifficulty(e.currentTarget.value)}>
            <option value="easy">Easy (1 syllable)</option>
            <option value="medium">Medium (2 syllables)</option>
            <option value="hard">Hard (3+ syllables)</option>
          </select>
        </label>
        <label class="field">
          <span>Picture is</span>
          <select class="input" name="picEase" value={picEase} onChange={(e) => setPicEase(e.currentTarget.value)}>
            <option value="easy">Easy to understand</option>
            <option value="medium">Medium</option>
            <option value="hard">Hard to picture (shown last)</option>
          </select>
        </label>
        <FilePicker label="Sound file" accept="audio/*" inputRef={fileInput} />
        <OwnVoice onRecorded={(dataUrl) => (recording.current = dataUrl)} onPlay={() => void playCurrent()} />
        <div class="library-actions">
          <button type="button" class="btn btn-danger-quiet" onClick={() => void remove()}>
            🗑️ Delete
          </button>
          <span class="spacer" />
          <button type="button" class="btn" onClick={() => onClose(false)}>
            Cancel
          </button>
          <button type="button" class="btn btn-primary" disabled={busy} onClick={() => void save()}>
            Save
          </button>
        </div>
      </div>
    </Sheet>
  );
}
