// Printing through the web view's own print: the document is put into a print-only container
// and every other part of the page is hidden from the printer. No file is written.
import './print.css';

let current: HTMLElement | null = null;

/** Prints `html` (already escaped) as the only content; `landscapeSheet` prints one page without margins. */
export function printHtml(html: string, kind: 'report' | 'sheet'): void {
  current?.remove();
  const root = document.createElement('div');
  root.id = 'print-root';
  root.className = `print-${kind}`;
  root.innerHTML = html;
  document.body.appendChild(root);
  document.documentElement.classList.add('printing', `printing-${kind}`);
  current = root;
  const done = () => {
    document.documentElement.classList.remove('printing', `printing-${kind}`);
    root.remove();
    if (current === root) current = null;
  };
  window.addEventListener('afterprint', done, { once: true });
  window.print();
}
