// No accidental text selection on the therapy screens: a child tapping and dragging must not
// paint the words blue. Fields stay editable and selectable; reports, the audit log, notes and
// forms keep normal selection.
import './noSelect.css';

const AREAS = '#screen-ear-training, #screen-isolation, [id^="screen-syllable"], #screen-therapy, #screen-story, #hearing-screening, .therapy-stage, .therapy-topbar, .therapy-tools';
const FIELD = 'input, textarea, select, [contenteditable=""], [contenteditable="true"]';

function inArea(target: EventTarget | null): boolean {
  return target instanceof Element && target.closest(AREAS) !== null && target.closest(FIELD) === null;
}

document.addEventListener('pointerdown', (e) => {
  if (inArea(e.target)) window.getSelection()?.removeAllRanges();
});
document.addEventListener('keydown', (e) => {
  if (e.key.toLowerCase() !== 'a' || !(e.ctrlKey || e.metaKey)) return;
  const focused = document.activeElement;
  if (focused && focused.closest(FIELD)) return;
  if (document.querySelector(`${AREAS.split(', ').map((a) => `${a}:not([hidden])`).join(', ')}`)) e.preventDefault();
});
