// The first start of an installation: the core's checks and records for the set-up form and
// the parent sign-up.
import { invoke } from '../bridge/invoke';
import type { Credentials } from '../security/CredentialsSheet';

export type SetupKind = 'clinic' | 'solo' | 'teacher';

export interface Reply {
  ok: boolean;
  message?: string;
}

export interface PasswordChecklist {
  ok: boolean;
  checks: { label: string; ok: boolean }[];
}

export interface SetupFields {
  name: string;
  email: string;
  alsoClinician: boolean;
  password: string;
  confirm: string;
  pin: string;
}

export type SetupAnswer =
  | { ok: false; message: string; step?: 1 | 2 | 3 }
  | { ok: true; credentials: Credentials; ownerKey: string; notice?: string };

export const checkSetupStep = (step: 1 | 2, f: SetupFields) =>
  invoke<Reply>('checkSetupStep', { step, name: f.name, email: f.email, password: f.password, confirm: f.confirm, pin: f.pin });

export const passwordChecklist = (password: string, email: string) =>
  invoke<PasswordChecklist>('passwordChecklist', { password, email });

export const securityQuestionList = () => invoke<{ questions: string[]; defaults: string[] }>('securityQuestionList');

export const setupInstallation = (kind: SetupKind, f: SetupFields, questions: string[], answers: string[]) =>
  invoke<SetupAnswer>('setupInstallation', { kind, ...f, questions, answers });

export const parentSignup = (f: { name: string; email: string; password: string; confirm: string }) =>
  invoke<Reply & { credentials?: Credentials }>('parentSignup', f);
