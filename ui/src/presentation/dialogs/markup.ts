// Messages are plain text, or text with a little mark-up: line break, strong, b, em, i, lists,
// paragraph, div, span, code and small — without attributes. Nothing else becomes an element:
// the message is never handed to an HTML parser, so "<img onerror=…>" in a client's name is
// shown as those characters.
import { h, type ComponentChildren, type VNode } from 'preact';

const ALLOWED = new Set(['br', 'strong', 'b', 'em', 'i', 'ul', 'ol', 'li', 'p', 'div', 'span', 'code', 'small']);
const TAG = /<(\/?)([a-zA-Z]+)\s*(\/?)>/g;

/** For any value that comes from a person before it goes into a message with mark-up. */
export function escapeHtml(value: string): string {
  return value.replace(/[&<>"']/g, (c) => `&${{ '&': 'amp', '<': 'lt', '>': 'gt', '"': 'quot', "'": '#39' }[c]};`);
}

const NAMED: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'", nbsp: '\u00a0' };

function decodeEntities(text: string): string {
  return text.replace(/&(#x[0-9a-fA-F]+|#[0-9]+|[a-zA-Z]+);/g, (whole, code: string) => {
    if (code[0] !== '#') return NAMED[code] ?? whole;
    const n = code[1] === 'x' || code[1] === 'X' ? parseInt(code.slice(2), 16) : parseInt(code.slice(1), 10);
    return n > 0 && n <= 0x10ffff ? String.fromCodePoint(n) : whole;
  });
}

export function hasMarkup(message: string): boolean {
  for (const m of message.matchAll(TAG)) if (ALLOWED.has(m[2].toLowerCase())) return true;
  return false;
}

interface Frame {
  tag: string;
  children: ComponentChildren[];
}

function plainText(message: string): ComponentChildren[] {
  const out: ComponentChildren[] = [];
  message.split(/\r?\n/).forEach((line, i) => {
    if (i > 0) out.push(h('br', null));
    out.push(line);
  });
  return out;
}

/** The message as Preact children: mark-up of the allowed elements, or text with its line breaks. */
export function renderMessage(message: string): ComponentChildren {
  if (!hasMarkup(message)) return plainText(message);
  const root: Frame = { tag: '', children: [] };
  const stack: Frame[] = [root];
  const top = () => stack[stack.length - 1];
  const closeTop = () => {
    const done = stack.pop()!;
    top().children.push(h(done.tag, null, ...done.children) as VNode);
  };
  let at = 0;
  for (const m of message.matchAll(TAG)) {
    const [whole, closing, rawName, selfClosing] = m;
    const name = rawName.toLowerCase();
    if (m.index! > at) top().children.push(decodeEntities(message.slice(at, m.index)));
    at = m.index! + whole.length;
    if (!ALLOWED.has(name)) {
      top().children.push(whole);
    } else if (name === 'br') {
      top().children.push(h('br', null));
    } else if (closing) {
      // A closing tag ends the nearest open element of its name; a stray one is dropped.
      const open = stack.map((f) => f.tag).lastIndexOf(name);
      if (open > 0) while (stack.length > open) closeTop();
    } else if (selfClosing) {
      top().children.push(h(name, null));
    } else {
      stack.push({ tag: name, children: [] });
    }
  }
  if (at < message.length) top().children.push(decodeEntities(message.slice(at)));
  while (stack.length > 1) closeTop();
  return root.children;
}
