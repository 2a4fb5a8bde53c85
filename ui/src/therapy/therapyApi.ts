// The therapy commands of the core, typed. The core runs the session and decides every rule;
// the screens draw the model it answers and pass on what the person pressed.
import { invoke } from '../bridge/invoke';

export type ResponseKind = 'independent' | 'cued' | 'incorrect';

export interface Summary {
  target: string;
  totalTrials: number;
  independent: number;
  cued: number;
  incorrect: number;
  percent: number;
  scoreText: string;
  tone: 'good' | 'short';
}

/** A dialog the core asks the screen to show; `message` is mark-up with record values escaped. */
export interface TherapyDialog {
  kind: string;
  title: string;
  message?: string;
  buttons?: string[];
  mustEqual?: string;
  imageId?: string;
  summary?: Summary;
}

export interface WordItem {
  index: number;
  pictureId: string;
  word: string;
  tagsLine: string;
  imageId: string;
  audio: string | null;
}

export interface TokenBar {
  slots: number;
  filled: number;
  text: string;
  line: string;
  rewardImageId?: string | null;
}

export interface ScreenModel {
  ok: boolean;
  running?: boolean;
  message?: string;
  title?: string;
  status?: string;
  dialogs?: TherapyDialog[];
  screen?: string;
  label?: string;
  clientName?: string;
  adult?: boolean;
  tally?: string;
  tokenBar?: TokenBar;
  scoringEnabled?: boolean;
  banner?: string | null;
  item?: WordItem;
  saved?: string | null;
}

export interface LadderStep {
  id: string;
  label: string;
  subtitle: string;
  done: boolean;
  optional: boolean;
}

export interface LadderGroup {
  id: string;
  title: string;
  colour: string;
  steps: LadderStep[];
}

export interface StartChoice {
  clientId: string;
  sound: string;
  step: string;
  tokensPerReward: string;
  unlock?: string;
}

export const therapyLadder = (clientId: string, sound: string) =>
  invoke<{ ok: boolean; message?: string; groups: LadderGroup[] }>('therapyLadder', { clientId, sound });
export const startTherapy = (c: StartChoice) => invoke<ScreenModel>('startTherapy', { ...c });
export const markResponse = (kind: ResponseKind) => invoke<ScreenModel>('markResponse', { kind });
export const nextPicture = () => invoke<ScreenModel>('nextPicture');
export const closeRewardOverlay = () => invoke<ScreenModel>('closeRewardOverlay');
export const endTherapy = () => invoke<ScreenModel>('endTherapy');
export const cancelEndSession = () => invoke<ScreenModel>('cancelEndSession');
export const saveTherapySession = (slpObservations: string, nextSessionNotes: string) =>
  invoke<ScreenModel>('saveTherapySession', { slpObservations, nextSessionNotes });
export const cancelTherapy = (confirm: boolean) => invoke<ScreenModel>('cancelTherapy', { confirm });
