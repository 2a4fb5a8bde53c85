// The Library's less frequent tools: the list of texts that had no recording, and undoing the
// two library updates that can be undone (the one-voice sounds, the added test pictures).
import { Download, Ellipsis, Eraser, Undo2 } from 'lucide-preact';
import { appAlert, appConfirm } from '../presentation/dialogs';
import { saveFileSmart } from '../shell/saveFile';
import { errorText } from '../shell/useSubmit';
import { missingVoiceCsv, undoTestsToLibrary, voice6Undo } from './libraryApi';

async function saveMissingVoice(): Promise<void> {
  const csv = await missingVoiceCsv();
  if (!(await saveFileSmart(csv.text, csv.fileName, 'text/csv'))) return;
  await appAlert(
    csv.rows === 0
      ? `Every text this device wanted to say had its recording: “${csv.fileName}” has only its header.`
      : `${csv.rows} text(s) without a recording were saved to “${csv.fileName}”.`,
    { title: 'Missing recordings', tone: 'success' },
  );
}

async function undoVoice(onChanged: () => void): Promise<void> {
  const agreed = await appConfirm(
    'Every picture whose sound was changed to the one-voice recording gets its earlier sound back. Own-voice recordings are not touched.',
    { title: 'Restore the earlier sounds?', confirmText: 'Restore' },
  );
  if (!agreed) return;
  const a = await voice6Undo();
  if (!a.ok) return appAlert(a.message ?? 'The sounds could not be restored. Try again.');
  await appAlert(`${a.restored ?? 0} picture sound(s) restored.`, { tone: 'success' });
  onChanged();
}

async function removeTestPictures(onChanged: () => void): Promise<void> {
  const agreed = await appConfirm('The pictures that were added to the library from the test pictures are removed again.', {
    title: 'Remove the test pictures?',
    confirmText: 'Remove',
  });
  if (!agreed) return;
  const a = await undoTestsToLibrary();
  if (!a.ok) return appAlert(a.message ?? 'The test pictures could not be removed. Try again.');
  await appAlert(`${a.removed ?? 0} test picture(s) removed from the library.`, { tone: 'success' });
  onChanged();
}

export function LibraryTools({ onChanged }: { onChanged: () => void }) {
  const run = (action: () => Promise<void>) => () => void action().catch((e: unknown) => appAlert(errorText(e)));
  return (
    <details class="library-tools">
      <summary class="btn">
        <Ellipsis aria-hidden="true" />
        More
      </summary>
      <div class="library-tools-menu">
        <button type="button" class="btn btn-quiet" onClick={run(saveMissingVoice)}>
          <Download aria-hidden="true" />
          Missing recordings (CSV)
        </button>
        <button type="button" class="btn btn-quiet" onClick={run(() => undoVoice(onChanged))}>
          <Undo2 aria-hidden="true" />
          Restore the earlier sounds
        </button>
        <button type="button" class="btn btn-quiet btn-danger-quiet" onClick={run(() => removeTestPictures(onChanged))}>
          <Eraser aria-hidden="true" />
          Remove the test pictures
        </button>
      </div>
    </details>
  );
}
