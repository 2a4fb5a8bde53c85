// saveFileSmart: the one way any screen saves a file. In the program: a real "Save as" dialog,
// then the bytes are written where the person chose. Without the host (a browser), the file is
// offered as a download.
import { invoke, isInstalledApp } from '../bridge/invoke';
import { appAlert, escapeHtml } from '../presentation/dialogs';

export type FileData = string | Blob | ArrayBuffer | ArrayBufferView;

/** True when saved; false when the person cancelled (or the write failed), and nothing was written. */
export async function saveFileSmart(data: FileData, fileName: string, type = 'application/octet-stream'): Promise<boolean> {
  if (!isInstalledApp()) {
    offerDownload(data, fileName, type);
    return true;
  }
  const bytes = await toBytes(data);
  const extension = extensionOf(fileName);
  let path: string | null;
  try {
    path = await invoke<string | null>(
      'dialog.save',
      extension ? { defaultPath: fileName, filterName: extension.toUpperCase(), extension } : { defaultPath: fileName },
    );
  } catch (e) {
    console.error('[platform] the save dialog cannot be used here', e);
    return saveToDocuments(bytes, data, fileName, type);
  }
  if (!path) return false;
  try {
    await invoke('fs.writeFile', { path, data: toBase64(bytes) });
    return true;
  } catch (e) {
    void appAlert(`<p>The file could not be saved:</p><p>${escapeHtml(errorText(e))}</p>`, { title: 'Not saved', tone: 'warning' });
    return false;
  }
}

async function saveToDocuments(bytes: Uint8Array, data: FileData, fileName: string, type: string): Promise<boolean> {
  try {
    const folder = await invoke<string>('paths.documentDir');
    await invoke('fs.writeFile', { path: `${folder.replace(/\/+$/, '')}/${fileName}`, data: toBase64(bytes) });
    void appAlert(
      `<p>Saved to the app's Documents folder:</p><p><strong>${escapeHtml(fileName)}</strong></p>` +
        '<p><small>In the Files app it is in the “Merrowind” folder.</small></p>',
      { tone: 'success' },
    );
  } catch (e) {
    console.error('[platform] writing to the Documents folder failed; offering a download', e);
    offerDownload(data, fileName, type);
  }
  return true;
}

function offerDownload(data: FileData, fileName: string, type: string): void {
  const link = document.createElement('a');
  link.download = fileName;
  link.style.display = 'none';
  if (typeof data === 'string' && data.startsWith('data:')) {
    link.href = data;
  } else {
    const blob = data instanceof Blob ? data : new Blob([data as BlobPart], { type });
    const url = URL.createObjectURL(blob);
    link.href = url;
    setTimeout(() => URL.revokeObjectURL(url), 4000);
  }
  document.body.appendChild(link);
  link.click();
  link.remove();
}

function extensionOf(fileName: string): string {
  const dot = fileName.lastIndexOf('.');
  return dot < 0 ? '' : fileName.slice(dot + 1).toLowerCase();
}

async function toBytes(data: FileData): Promise<Uint8Array> {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
  if (data instanceof Blob) return new Uint8Array(await data.arrayBuffer());
  if (data.startsWith('data:')) return dataUrlBytes(data);
  return new TextEncoder().encode(data);
}

function dataUrlBytes(url: string): Uint8Array {
  const comma = url.indexOf(',');
  const head = url.slice(5, comma < 0 ? url.length : comma);
  const body = comma < 0 ? '' : url.slice(comma + 1);
  if (/;base64$/i.test(head)) return Uint8Array.from(atob(body), (c) => c.charCodeAt(0));
  // Percent-escapes are bytes; any other character is text.
  const out: number[] = [];
  for (let i = 0; i < body.length; i++) {
    if (body[i] === '%' && /^[0-9a-fA-F]{2}$/.test(body.slice(i + 1, i + 3))) {
      out.push(parseInt(body.slice(i + 1, i + 3), 16));
      i += 2;
    } else {
      const code = body.codePointAt(i)!;
      if (code > 0xffff) i++;
      out.push(...new TextEncoder().encode(String.fromCodePoint(code)));
    }
  }
  return new Uint8Array(out);
}

function toBase64(bytes: Uint8Array): string {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

function errorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

declare global {
  interface Window {
    saveFileSmart: typeof saveFileSmart;
  }
}
window.saveFileSmart = saveFileSmart;
