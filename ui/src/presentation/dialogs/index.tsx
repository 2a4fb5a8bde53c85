// The program's own alert, confirm and prompt. Every message, question and text prompt goes
// through these; the browser's own boxes are never shown.
import { render } from 'preact';
import { DialogHost } from './DialogHost';
import { enqueue } from './queue';
import { buildRequest, saysDelete, type DialogOptions } from './rules';
import { escapeHtml } from './markup';

export { escapeHtml, renderMessage } from './markup';
export type { DialogOptions } from './rules';

export async function appAlert(message: string, options: DialogOptions = {}): Promise<void> {
  await enqueue(buildRequest('alert', message, options));
}

/** A confirmation whose title or button says delete, remove, erase or clear must be typed. */
export async function appConfirm(message: string, options: DialogOptions = {}): Promise<boolean> {
  if (!options.mustEqual && !options.noHardDelete && (saysDelete(options.title) || saysDelete(options.confirmText)))
    return appHardDelete(message, options);
  return (await enqueue(buildRequest('confirm', message, options))) === true;
}

export async function appPrompt(message: string, options: DialogOptions = {}): Promise<string | null> {
  const answer = await enqueue(buildRequest('prompt', message, options));
  return typeof answer === 'string' ? answer : null;
}

/** True exactly when the person typed DELETE (any case) and pressed the main button. */
export async function appHardDelete(message: string, options: DialogOptions = {}): Promise<boolean> {
  const confirmText = saysDelete(options.confirmText) ? options.confirmText : '🗑 Delete permanently';
  const typed = await enqueue(buildRequest('prompt', message, { ...options, mustEqual: 'DELETE', tone: 'danger', confirmText }));
  return typeof typed === 'string' && typed.trim().toUpperCase() === 'DELETE';
}

/** An alert with a title; `onClose` runs after it is closed. The icon argument is not used. */
export async function showCustomAlert(title: string, message: string, _icon?: unknown, onClose?: () => void): Promise<void> {
  await appAlert(message, { title });
  onClose?.();
}

export function showConfirm(message: string, title?: string): Promise<boolean> {
  return appConfirm(message, { title: title || 'Please confirm' });
}

declare global {
  interface Window {
    appAlert: typeof appAlert;
    appConfirm: typeof appConfirm;
    appPrompt: typeof appPrompt;
    appHardDelete: typeof appHardDelete;
    showCustomAlert: typeof showCustomAlert;
    showConfirm: typeof showConfirm;
    escapeHtml: typeof escapeHtml;
  }
}

function install(): void {
  const root = document.createElement('div');
  root.id = 'mw-dialogs';
  document.body.appendChild(root);
  render(<DialogHost />, root);
  Object.assign(window, { appAlert, appConfirm, appPrompt, appHardDelete, showCustomAlert, showConfirm, escapeHtml });
  // The platform's boxes would block the page and look foreign: alerts come here, and a stray
  // confirm or prompt answers "no" with a note for the developer.
  window.alert = (message?: unknown) => void appAlert(String(message ?? ''));
  window.confirm = () => {
    console.error('[dialogs] window.confirm is not used in Merrowind; call appConfirm');
    return false;
  };
  window.prompt = () => {
    console.error('[dialogs] window.prompt is not used in Merrowind; call appPrompt');
    return null;
  };
}

install();
