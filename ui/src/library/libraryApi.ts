// The picture library's commands, typed. The core keeps every record and rule; these only ask.
import { invoke } from '../bridge/invoke';

export interface SoundTag {
  sound: string;
  position: 'initial' | 'medial' | 'final';
}

export interface Tile {
  id: string;
  word: string;
  displayWord: string;
  tags: string;
  sounds: SoundTag[];
  difficulty: string;
  needsReview: boolean;
  ipa: string;
  active: boolean;
  vocab: 'child' | 'adult';
  imageId: string;
  hasAudio: boolean;
}

export interface LibraryFilter {
  sound: string;
  position: string;
  vocab: string;
  plan: string;
  /** Word or display word contains this. */
  search?: string;
  /** Every match, not only the first 200. */
  all?: boolean;
}

export interface LibraryList {
  count: number;
  limit: number;
  pictures: Tile[];
}

export interface Picture {
  id: string;
  word: string;
  displayWord?: string;
  ipa?: string;
  sounds: SoundTag[];
  vocab?: string;
  difficulty?: string;
  picEase?: string;
  audioId?: string | null;
}

export interface Answer {
  ok: boolean;
  message?: string;
  confirmRemoval?: { word: string; removed: SoundTag[]; removedText: string };
}

export interface PictureEdit {
  id: string;
  word: string;
  sounds: SoundTag[];
  vocab: string;
  difficulty: string;
  picEase: string;
  audioFile?: string;
  ownRecording?: string;
  confirmRemoval?: boolean;
}

export interface ImportItem {
  word: string;
  sound: string;
  position: string;
  difficulty: string;
  /** The picture, already scaled: a JPEG data URL. */
  image: string;
}

export type RecordingItem =
  | { kind: 'picture'; pictureId: string }
  | { kind: 'phrase' | 'syllable'; text: string }
  | { kind: 'isolation'; sound: string }
  | { kind: 'story'; imgId: string; line: 'title' | 1 | 2 | 3 | 4; text?: string }
  | { kind: 'anatomy'; id: string; label: string; def: string }
  | { kind: 'hearing'; word: string };

export const SOUNDS = ['P', 'B', 'T', 'D', 'K', 'G', 'F', 'V', 'TH', 'DH', 'S', 'Z', 'SH', 'ZH', 'H', 'CH', 'J', 'M', 'N', 'NG', 'L', 'R', 'W', 'Y'];
export const SOUND_IPA: Record<string, string> = {
  P: 'p', B: 'b', T: 't', D: 'd', K: 'k', G: 'ɡ', F: 'f', V: 'v', TH: 'θ', DH: 'ð', S: 's', Z: 'z',
  SH: 'ʃ', ZH: 'ʒ', H: 'h', CH: 'tʃ', J: 'dʒ', M: 'm', N: 'n', NG: 'ŋ', L: 'l', R: 'ɹ', W: 'w', Y: 'j',
};
/** What a screen shows for a sound: its IPA between slashes, never the stored code. */
export const soundLabel = (code: string) => `/${SOUND_IPA[code] ?? code.toLowerCase()}/`;

export const listLibrary = (f: LibraryFilter) => invoke<LibraryList>('listLibrary', { ...f });
export const getPicture = (id: string) => invoke<Picture | null>('getPicture', { id });
export const setPictureActive = (id: string, active: boolean) => invoke<Answer>('setPictureActive', { id, active });
export const setPictureVocab = (id: string, vocab: string) => invoke<Answer>('setPictureVocab', { id, vocab });
export const savePictureDetails = (edit: PictureEdit) => invoke<Answer>('savePictureDetails', { ...edit });
export const deletePicture = (id: string) => invoke<Answer>('deletePicture', { id });
export const checkPictureTags = (ipa: string, sounds: SoundTag[]) =>
  invoke<{ fits: boolean[]; suggested: SoundTag[]; message?: string }>('checkPictureTags', { ipa, sounds });
export const getImageBlob = (id: string) => invoke<string | null>('getImageBlob', { id });
export const recordingFor = (item: RecordingItem) => invoke<string | null>('recordingFor', { item });
export const noteMissingAudio = (path: string, where = '') => invoke('noteMissingAudio', { path, where });
export const bulkImportPictures = (items: ImportItem[]) =>
  invoke<Answer & { imported?: number; skipped?: number }>('bulkImportPictures', { items });
export const getCustomLibrary = (clientId: string) =>
  invoke<Answer & { name?: string; pictureIds?: string[] }>('getCustomLibrary', { clientId });
export const saveCustomLibrary = (clientId: string, pictureIds: string[], reset = false) =>
  invoke<Answer & { count?: number }>('saveCustomLibrary', { clientId, pictureIds, reset });
export const voice6Undo = () => invoke<Answer & { restored?: number }>('voice6Undo');
export const undoTestsToLibrary = () => invoke<Answer & { removed?: number }>('undoTestsToLibrary');
export const noteVoiceMissing = (text: string) => invoke('noteVoiceMissing', { text });
export const missingVoiceCsv = () => invoke<{ fileName: string; text: string; rows: number }>('vortaMissingVoiceCSV');

export interface NameRow {
  word: string;
  builtIn: boolean;
  capitalised: boolean;
  custom: string;
  preview: string;
  ipa: string;
  tags: string;
  needsReview: boolean;
}
/** The person's unsaved choice for one word. */
export interface NameEdit {
  capitalised: boolean;
  custom: string;
}
export type NameFilter = '' | 'capitalised' | 'uncapitalised' | 'custom' | 'review';

export const namesReviewList = (search: string, filter: NameFilter, edits: Record<string, NameEdit>) =>
  invoke<{ count: number; limit: number; rows: NameRow[] }>('namesReviewList', { search, filter, edits });
export const saveNamesReview = (edits: Record<string, NameEdit>) => invoke<Answer & { changed?: number }>('saveNamesReview', { edits });
