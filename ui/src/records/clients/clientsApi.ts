// The client commands of the core, typed. Every rule (who sees which client, which actions a
// card offers, what a form may save) is the core's; these only carry the answers.
import { invoke } from '../../bridge/invoke';
import { showCredentials } from '../../security/CredentialsSheet';

export interface Reply {
  ok: boolean;
  message?: string;
  title?: string;
}

/** A credentials sheet as the core answers it ("" where there is nothing to show). */
export interface SheetData {
  email: string;
  roleLabel: string;
  recoveryCode: string;
  pin: string;
  temporaryPassword: string;
}

export interface Colour {
  palette: 'child' | 'adult';
  index: number;
}

export type CardAction = 'startSession' | 'reports' | 'edit' | 'clinicians' | 'removeFromToday' | 'close' | 'reopen' | 'delete';

export interface ClientCard {
  id: string;
  name: string;
  legalName: string;
  initials: string;
  photo: string | null;
  tag: 'Child' | 'Adult';
  caseNumber: string;
  tempCoverage: boolean;
  dob: string;
  language: string;
  clinicians: string[] | string;
  sessionCount: number;
  colour: Colour;
  active: boolean;
  viewOnly: boolean;
  viewOnlyLine?: string;
  actions: CardAction[];
}

export interface HomeList {
  ok: boolean;
  date: string;
  heading: string;
  welcome?: string;
  empty: string;
  family: boolean;
  cards: ClientCard[];
}

export interface DirectoryRow {
  id: string;
  name: string;
  legalName: string;
  caseNumber: string;
  onToday: boolean;
  colour: Colour;
}

/** The fields of the client form and the edit form, as the core reads them. */
export interface ClientFields {
  profileType: 'child' | 'adult';
  name: string;
  preferredName: string;
  pronunciation: string;
  dob: string;
  gender: string;
  language: string;
  nextSession: string;
  consentGiven: boolean;
  consentDisclosure: boolean;
  consentAudio: boolean;
  consentDigital: boolean;
  consentBy: string;
  consentDate: string;
  consentNotes: string;
  parentRole: string;
  parentName: string;
  parentEmail: string;
  parentCreateLogin: boolean;
  parentPassword: string;
  guardianRole: string;
  guardianName: string;
  guardianEmail: string;
  guardianCreateLogin: boolean;
  guardianPassword: string;
  parentReportPassword: string;
  /** A new photo as a data URL; null keeps the one there is. */
  photo: string | null;
}

export interface EditForm extends Partial<ClientFields> {
  id: string;
  caseNumber: string;
  status: string;
  parentHasLogin: boolean;
  guardianHasLogin: boolean;
  hasReportPassword: boolean;
}

export interface Choice {
  id: string;
  label: string;
}

export interface History {
  ok: boolean;
  message?: string;
  title?: string;
  name: string;
  hasHistory: boolean;
  reasons: string[];
}

type WithSheets = Reply & { credentials?: SheetData[] | SheetData | null };

export const renderChildren = (showInactive: boolean) => invoke<HomeList>('renderChildren', { showInactive });
export const openClientDirectory = () => invoke<{ ok: boolean; clients: DirectoryRow[] }>('openClientDirectory');
export const renderDirectoryList = (search: string) =>
  invoke<{ ok: boolean; clients: DirectoryRow[] }>('renderDirectoryList', { search });
export const scheduleForToday = (id: string) => invoke<Reply>('scheduleForToday', { id });
export const removeFromToday = (id: string) => invoke<Reply>('removeFromToday', { id });

export const populateProfessionalDropdown = () =>
  invoke<{ ok: boolean; options: Choice[]; selected: string; addLabel: string }>('populateProfessionalDropdown');
export const checkExistingFamily = (email: string) => invoke<{ found: boolean; hint: string }>('checkExistingFamily', { email });
export const createChild = (f: ClientFields & { professionalId: string; parentLed: boolean }) =>
  invoke<WithSheets & { clientId?: string }>('createChild', { ...f });
export const createFirstChild = (f: Pick<ClientFields, 'name' | 'preferredName' | 'dob' | 'gender' | 'photo'>) =>
  invoke<Reply>('createFirstChild', { ...f });
export const getClient = (id: string) =>
  invoke<Reply & { client: EditForm; mayResetPasswords: boolean; mayClose: boolean; mayReopen: boolean }>('getClient', { id });
export const updateChild = (f: Partial<ClientFields> & { id: string; name: string; removePhoto: boolean; removeReportPassword: boolean }) =>
  invoke<WithSheets>('updateChild', { ...f });
export const resetCaregiverPassword = (id: string, slot: 'parent' | 'guardian') =>
  invoke<WithSheets>(slot === 'parent' ? 'resetParentPassword' : 'resetGuardianPassword', { id });

export const openAssignModal = (id: string) =>
  invoke<Reply & { client: string; professionals: (Choice & { assigned: boolean })[] }>('openAssignModal', { id });
export const saveAssignments = (id: string, professionalIds: string[]) => invoke<Reply>('saveAssignments', { id, professionalIds });
export const deactivateChild = (id: string) => invoke<Reply>('deactivateChild', { id });
export const reactivateChild = (id: string) => invoke<Reply>('reactivateChild', { id });
export const deleteChildCheck = (id: string) => invoke<History>('deleteChildCheck', { id });
export const deleteChildPermanently = (id: string, confirm: string) => invoke<Reply>('deleteChildPermanently', { id, confirm });

/** Shows the credentials sheets of an answer one after the other. */
export async function showSheets(answer: WithSheets): Promise<void> {
  const list = Array.isArray(answer.credentials) ? answer.credentials : answer.credentials ? [answer.credentials] : [];
  for (const c of list)
    await showCredentials({
      email: c.email,
      roleLabel: c.roleLabel,
      recoveryCode: c.recoveryCode || undefined,
      pin: c.pin || undefined,
      temporaryPassword: c.temporaryPassword || undefined,
    });
}
