// One recording indicator for every record button: while on, the button says how long it has
// been recording and offers to stop; off, it gets its own content back.
const saved = new WeakMap<HTMLElement, string>();
const startedAt = new WeakMap<HTMLElement, number>();

function clock(ms: number): string {
  const s = Math.floor(ms / 1000);
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

export function setRecordingUI(button: HTMLElement, on: boolean): void {
  if (on) {
    if (!saved.has(button)) saved.set(button, button.innerHTML);
    const text = button.textContent ?? '';
    const icon = button.querySelector('svg, img, i') !== null || /\p{Extended_Pictographic}/u.test(text);
    const round = icon && !/\brecord/i.test(text);
    button.classList.add('recording');
    button.classList.toggle('recording-round', round);
    button.title = 'Stop recording';
    button.setAttribute('aria-label', 'Stop recording');
    startedAt.set(button, Date.now());
    const draw = () => {
      const t = clock(Date.now() - (startedAt.get(button) ?? Date.now()));
      button.textContent = round ? `⏹ REC ${t}` : `⏹ Stop · ${t}`;
    };
    draw();
    const timer = setInterval(() => {
      // The refresh ends by itself once the button is gone or no longer recording.
      if (!button.isConnected || !button.classList.contains('recording')) return clearInterval(timer);
      draw();
    }, 1000);
    return;
  }
  if (saved.has(button)) button.innerHTML = saved.get(button) ?? '';
  saved.delete(button);
  startedAt.delete(button);
  button.classList.remove('recording', 'recording-round');
  button.title = 'Record';
  button.setAttribute('aria-label', 'Record');
}
