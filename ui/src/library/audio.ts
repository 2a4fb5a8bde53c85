// Every sound the page plays goes through here. The core says which file belongs to an item;
// this module only plays the path it is given, tracks each sound until it ends, and stops them
// all when a lesson is left.
//
// Stopping is a generation counter rather than a time window: a play asked for before the stop
// (a queued sound of the old lesson, a recording still being looked up) is dropped when it gets
// its turn, while a play asked for after the stop — the new screen's first sound — always plays.
// A lesson passes the generation it started in (`asked`) to every play, so even its next sound,
// asked for after the stop, belongs to the old lesson and stays silent.
import { noteMissingAudio, recordingFor, type RecordingItem } from './libraryApi';

let generation = 0;
const playing = new Set<HTMLAudioElement>();

function track(audio: HTMLAudioElement): void {
  playing.add(audio);
  const done = () => playing.delete(audio);
  audio.addEventListener('ended', done, { once: true });
  audio.addEventListener('pause', done, { once: true });
  audio.addEventListener('error', () => {
    done();
    const src = audio.currentSrc || audio.src;
    // Copies in memory and data URLs are never "missing files".
    if (!src || src.startsWith('blob:') || src.startsWith('data:')) return;
    const url = new URL(src, location.href);
    if (url.origin !== location.origin) return;
    void noteMissingAudio(decodeURIComponent(url.pathname.replace(/^\//, ''))).catch(() => undefined);
  }, { once: true });
}

/** The generation a lesson starts in: its plays pass it as `asked`. */
export const soundGeneration = (): number => generation;

/** Stops every sound now; plays asked for before this call never start. */
export function vortaStopAllAudio(_reason = ''): void {
  generation++;
  for (const a of playing) {
    a.pause();
    a.currentTime = 0;
  }
  playing.clear();
  document.querySelectorAll('audio').forEach((a) => a.pause());
  window.speechSynthesis?.cancel();
}

// A play asked for before the last stop: its answer never comes, so whatever waits on it — the
// old lesson's next sound — never starts.
const never = new Promise<never>(() => undefined);

/** Plays one path (or data URL); resolves when it ended, failed or was paused. */
export function playPath(path: string, asked = generation): Promise<void> {
  if (asked !== generation) return never;
  const audio = new Audio(path);
  track(audio);
  return new Promise((resolve) => {
    const finish = () => resolve();
    audio.addEventListener('ended', finish, { once: true });
    audio.addEventListener('pause', finish, { once: true });
    audio.addEventListener('error', finish, { once: true });
    audio.play().catch(finish);
  });
}

/** The item's recording, or false when there is none (the core has noted it as missing). */
export async function playItem(item: RecordingItem, asked = generation): Promise<boolean> {
  if (asked !== generation) return never;
  // A phrase or sentence takes over from whatever is being said.
  if (item.kind === 'phrase') {
    window.speechSynthesis?.cancel();
    for (const a of playing) a.pause();
  }
  const path = await recordingFor(item);
  if (asked !== generation) return never;
  if (!path) return false;
  await playPath(path, asked);
  return true;
}

/** Plays items one after another; a stop ends the rest of the sequence. */
export async function playSequence(items: RecordingItem[], asked = generation): Promise<void> {
  for (const item of items) await playItem(item, asked);
}

// Leaving a lesson screen stops its sound, and so does closing a game overlay — unless the
// overlay is only drawn anew (removed and put back with the same id at once).
const LESSON = /^screen-(therapy|syllable.*|isolation|ear-training|story|phrase|sentence)$/;
const OVERLAYS = ['mp-overlay', 'ab-ov'];

function removedOverlays(changes: MutationRecord[]): string[] {
  const ids = new Set<string>();
  for (const c of changes)
    for (const node of c.removedNodes)
      if (node instanceof Element)
        for (const id of OVERLAYS) if (node.id === id || node.querySelector(`#${id}`)) ids.add(id);
  return [...ids];
}

function watchLessonScreens(): void {
  new MutationObserver((changes) => {
    for (const c of changes) {
      const el = c.target as HTMLElement;
      if (c.type === 'attributes' && LESSON.test(el.id) && el.hidden && c.oldValue === null) return vortaStopAllAudio('left ' + el.id);
    }
    const closed = removedOverlays(changes);
    if (closed.length)
      setTimeout(() => {
        const gone = closed.filter((id) => !document.getElementById(id));
        if (gone.length) vortaStopAllAudio('closed ' + gone.join(', '));
      }, 0);
  }).observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['hidden'], attributeOldValue: true });
}

declare global {
  interface Window {
    vortaStopAllAudio: typeof vortaStopAllAudio;
  }
}

window.vortaStopAllAudio = vortaStopAllAudio;
watchLessonScreens();
