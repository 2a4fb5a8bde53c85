// What a dialog request becomes before it is shown: its tone, title, buttons and icon, the
// message without a leading emoji (the dialog shows its own icon), and which confirmations
// must be typed.
import { escapeHtml } from './markup';

export type DialogKind = 'alert' | 'confirm' | 'prompt';
export type Tone = 'info' | 'success' | 'warning' | 'danger';
export type IconName = 'info' | 'success' | 'warning' | 'danger' | 'lock' | 'question';

export interface DialogOptions {
  title?: string;
  tone?: Tone;
  icon?: IconName;
  confirmText?: string;
  cancelText?: string;
  danger?: boolean;
  /** Prompt only: the pre-filled text, the empty-field hint and a line (mark-up) under the field. */
  value?: string;
  placeholder?: string;
  hint?: string;
  /** Prompt only: the word that must be typed before the main button is enabled. */
  mustEqual?: string;
  /** Confirm only: stay a plain confirmation even though the words say delete. */
  noHardDelete?: boolean;
}

export interface DialogRequest {
  kind: DialogKind;
  message: string;
  title: string;
  tone: Tone;
  icon: IconName;
  confirmText: string;
  cancelText: string | null; // an alert has no cancel button
  value: string;
  placeholder: string;
  hint: string;
  mustEqual: string | null;
}

const DANGER_WORDS = ['delete', 'permanent', 'remove', 'erase', 'destroy', 'deactivate', 'clear all', 'cannot be undone', 'wipe'];
const WARNING_WORDS = ['error', 'failed', 'could not', "couldn't", 'not found', 'denied', 'invalid', 'incorrect', 'warning', '⚠'];
const SUCCESS_WORDS = ['success', 'saved', 'downloaded', 'exported', 'restored', 'imported', 'created', 'updated', 'complete', '✅'];

/** First match wins: danger, then warning, then success; otherwise info. */
export function guessTone(title: string, message: string): Tone {
  const words = `${title} ${message}`.toLowerCase();
  if (DANGER_WORDS.some((w) => words.includes(w))) return 'danger';
  if (WARNING_WORDS.some((w) => words.includes(w))) return 'warning';
  if (SUCCESS_WORDS.some((w) => words.includes(w))) return 'success';
  return 'info';
}

const LEADING_EMOJI = /^(?:(?:\p{Extended_Pictographic}|\p{Regional_Indicator})(?:\uFE0F|\u200D|\u20E3|\p{Emoji_Modifier})*\s*)+/u;

export function stripLeadingEmoji(message: string): string {
  return message.replace(LEADING_EMOJI, '');
}

const DELETE_WORD = /\b(?:delete|deleting|remove|erase|clear)\b/i;

/** Whether a title or button label says that something goes away. */
export function saysDelete(text: string | undefined): boolean {
  return text !== undefined && DELETE_WORD.test(text);
}

const ALERT_TITLES: Record<Tone, string> = { success: 'Done', warning: 'Please check', danger: 'Warning', info: 'Notice' };

export function buildRequest(kind: DialogKind, message: string, options: DialogOptions = {}): DialogRequest {
  const tone = options.tone ?? (options.danger ? 'danger' : guessTone(options.title ?? '', message));
  const mustEqual = kind === 'prompt' && options.mustEqual ? options.mustEqual : null;
  const title = options.title ?? (kind === 'alert' ? ALERT_TITLES[tone] : tone === 'danger' ? 'Are you sure?' : 'Please confirm');
  let confirmText = options.confirmText;
  if (confirmText === undefined) {
    if (kind === 'alert') confirmText = 'OK';
    else if (tone === 'danger') confirmText = mustEqual ? 'Delete permanently' : 'Yes, continue';
    else confirmText = 'Continue';
  }
  return {
    kind,
    message: stripLeadingEmoji(message),
    title,
    tone,
    icon: options.icon ?? (kind === 'confirm' && tone === 'info' ? 'question' : tone),
    confirmText,
    cancelText: kind === 'alert' ? null : (options.cancelText ?? 'Cancel'),
    value: options.value ?? '',
    placeholder: options.placeholder ?? mustEqual ?? '',
    hint: mustEqual ? `Type <b>${escapeHtml(mustEqual)}</b> to confirm.` : (options.hint ?? ''),
    mustEqual,
  };
}

/** The main button of a typed confirmation is enabled once the word is typed, in any case. */
export function typedWordMatches(typed: string, word: string): boolean {
  return typed.trim().toLowerCase() === word.toLowerCase();
}
