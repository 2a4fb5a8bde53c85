// A value the UI shows in several places (the visible panel, the active screen, the shell state
// the core answered): components that use it redraw when it changes.
import { useEffect, useState } from 'preact/hooks';

export interface Store<T> {
  get(): T;
  set(value: T): void;
  use(): T;
}

export function createStore<T>(initial: T): Store<T> {
  let value = initial;
  const watchers = new Set<(v: T) => void>();
  return {
    get: () => value,
    set(next: T) {
      value = next;
      for (const w of watchers) w(next);
    },
    use() {
      const [v, setV] = useState(value);
      useEffect(() => {
        // Functions are stored as values, never called as updaters.
        const watch = (next: T) => setV(() => next);
        watchers.add(watch);
        setV(() => value);
        return () => void watchers.delete(watch);
      }, []);
      return v;
    },
  };
}
