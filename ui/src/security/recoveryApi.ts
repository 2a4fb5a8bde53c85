// The three ways back into an account and the signed-in person's security questions. The core
// checks every secret and limit; these only carry the answers.
import { invoke } from '../bridge/invoke';
import type { Reply } from './authApi';

export const recoverWithCode = (email: string, code: string, password: string, confirm: string) =>
  invoke<Reply>('recoverWithCode', { email, code, password, confirm });

export const resetAdminWithOwnerKey = (key: string, email: string, password: string, confirm: string) =>
  invoke<Reply>('resetAdminWithOwnerKey', { key, email, password, confirm });

export type QuestionDraw = { ok: false; message: string } | { ok: true; combination: string; questions: string[] };

export const showSecurityQuestions = (email: string) => invoke<QuestionDraw>('showSecurityQuestions', { email });

export const recoverWithAnswers = (email: string, combination: string, answers: string[], password: string, confirm: string) =>
  invoke<Reply>('recoverWithAnswers', { email, combination, answers, password, confirm });

export const setSecurityAnswers = (questions: string[], answers: string[]) =>
  invoke<Reply>('vortaSetSecurityAnswers', { questions, answers });

export const securityLockState = () =>
  invoke<{ hasLock: boolean; questions: string[]; choices: string[] }>('vortaHasSecurityLock');
