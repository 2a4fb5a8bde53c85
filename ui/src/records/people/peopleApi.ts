// The professional and family commands of the core, typed.
import { invoke } from '../../bridge/invoke';
import type { Reply, SheetData } from '../clients/clientsApi';

export interface ProfessionalRow {
  id: string;
  initials: string;
  name: string;
  role: string;
  supervisor: string;
  email: string;
  signIn: string;
  activeClients: number;
  active: boolean;
}

export interface ProfessionalForm {
  name: string;
  role: string;
  email: string;
  supervisor: string;
  createLogin: boolean;
  password: string;
}

export interface FamilyRow {
  id: string;
  name: string;
  email: string;
  roleLabel: string;
  clients: { id: string; name: string }[];
}

export interface History extends Reply {
  name: string;
  hasHistory: boolean;
  reasons: string[];
}

type WithSheet = Reply & { credentials?: SheetData | null };

export const renderProfessionals = (search: string, showInactive: boolean) =>
  invoke<Reply & { professionals: ProfessionalRow[]; count: string; mayManage: boolean }>('renderProfessionals', { search, showInactive });
export const addProfessional = (f: ProfessionalForm) => invoke<WithSheet>('addProfessional', { ...f });
export const openEditProfModal = (id: string) =>
  invoke<Reply & { professional: ProfessionalForm & { id: string; hasLogin: boolean } }>('openEditProfModal', { id });
export const editProfessional = (id: string, f: ProfessionalForm) => invoke<WithSheet>('editProfessional', { id, ...f });
export const resetProfessionalPassword = (id: string) => invoke<WithSheet>('resetProfessionalPassword', { id });
export const setProfessionalActive = (id: string, active: boolean) =>
  invoke<Reply>(active ? 'reactivateProfessional' : 'deactivateProfessional', { id });
export const deleteProfessionalCheck = (id: string) => invoke<History>('deleteProfessionalCheck', { id });
export const deleteProfessionalPermanently = (id: string, confirm: string) =>
  invoke<Reply>('deleteProfessionalPermanently', { id, confirm });

export const renderFamilyMembers = (search: string) =>
  invoke<Reply & { accounts: FamilyRow[]; count: string; introHidden: boolean }>('renderFamilyMembers', { search });
export const setFamilyIntroHidden = (hidden: boolean) => invoke<Reply>('setFamilyIntroHidden', { hidden });
export const addFamilyMember = (f: { name: string; role: string; email: string; password: string }) =>
  invoke<WithSheet>('addFamilyMember', { ...f });
export const openFamilyLink = (id: string) =>
  invoke<Reply & { name: string; roleLabel: string; clients: { id: string; label: string }[] }>('openFamilyLink', { id });
export const linkFamily = (id: string, childId: string, replace: boolean) =>
  invoke<Reply & { askReplace?: boolean }>('linkFamily', { id, childId, replace });
export const unlinkFamilyMember = (id: string, childId: string) => invoke<Reply>('unlinkFamilyMember', { id, childId });
export const resetFamilyPassword = (id: string) => invoke<WithSheet>('resetFamilyPassword', { id });
export const deleteFamilyCheck = (id: string) => invoke<History>('deleteFamilyCheck', { id });
export const deleteFamilyMemberPermanently = (id: string, confirm: string) =>
  invoke<Reply>('deleteFamilyMemberPermanently', { id, confirm });
export const makeTemporaryPassword = () => invoke<{ password: string }>('makeTemporaryPassword');
