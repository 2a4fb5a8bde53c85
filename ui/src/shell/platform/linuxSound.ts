// In the Linux window the web engine cannot play an MP3 straight from the program's own scheme
// (the element fails with "not supported"), while the same bytes read by the page play. So a
// sound whose source is one of our own files is read first and played as an in-memory copy.
// Copies are kept per address; a failed read is forgotten and the element keeps the path it
// was given, so the normal error (and the missing-sound note) follows. A pause or a new source
// before the copy is ready cancels the waiting play.
import { isInstalledApp } from '../../bridge/invoke';

const copies = new Map<string, Promise<string>>();
const waiting = new WeakMap<HTMLMediaElement, object>();

function typeOf(path: string, read: string): string {
  if (/\.mp3$/i.test(path)) return 'audio/mpeg';
  if (/\.wav$/i.test(path)) return 'audio/wav';
  return read;
}

/** The address of one of our own files, or null for blob, data and web addresses. */
function ownFile(el: HTMLMediaElement): string | null {
  const raw = el.getAttribute('src') ?? '';
  if (!raw || /^(blob:|data:|[a-z][a-z0-9+.-]*:)/i.test(raw)) return null;
  return new URL(raw, location.href).href;
}

function copyOf(address: string): Promise<string> {
  let copy = copies.get(address);
  if (!copy) {
    copy = fetch(address).then(async (r) => {
      if (!r.ok) throw new Error(`Cannot read ${address}`);
      const blob = await r.blob();
      return URL.createObjectURL(new Blob([blob], { type: typeOf(address, blob.type) }));
    });
    copy.catch(() => copies.delete(address));
    copies.set(address, copy);
  }
  return copy;
}

function install(): void {
  const play = HTMLMediaElement.prototype.play;
  const pause = HTMLMediaElement.prototype.pause;
  HTMLMediaElement.prototype.play = function (this: HTMLMediaElement): Promise<void> {
    const address = ownFile(this);
    if (!address) return play.call(this);
    const token = {};
    waiting.set(this, token);
    const given = this.getAttribute('src');
    const still = () => waiting.get(this) === token && this.getAttribute('src') === given;
    return copyOf(address).then(
      (url) => {
        if (!still()) return;
        waiting.delete(this);
        this.src = url;
        return play.call(this);
      },
      () => {
        if (!still()) return;
        waiting.delete(this);
        return play.call(this);
      },
    );
  };
  HTMLMediaElement.prototype.pause = function (this: HTMLMediaElement): void {
    waiting.delete(this);
    pause.call(this);
  };
}

if (isInstalledApp() && /Linux/.test(navigator.userAgent) && !/Android/.test(navigator.userAgent)) install();
