// Direct-colour recolouring: in a dark theme, colours that screens write on elements themselves
// (a white card drawn with style="background:#fff", an SVG with fill="black") are made fit for
// the dark page when the element appears or its colours change. Each recoloured property keeps
// its original, so going back to a light theme restores it exactly, and a value already
// recoloured is never recoloured again. Elements inside [data-theme-exempt] are left alone
// (previews that must show their own colours, certificates, drawings).
import { replaceColors } from './color';
import { directColor, type Role } from './recolor';
import type { Variant } from './table';

export const EXEMPT_ATTRIBUTE = 'data-theme-exempt';

const PROPERTIES: [string, Role][] = [
  ['color', 'text'],
  ['caret-color', 'text'],
  ['background-color', 'background'],
  ['background-image', 'background'],
  ['border-top-color', 'border'],
  ['border-right-color', 'border'],
  ['border-bottom-color', 'border'],
  ['border-left-color', 'border'],
  ['outline-color', 'border'],
  ['fill', 'background'],
  ['stroke', 'border'],
];
const ATTRIBUTES: [string, Role][] = [
  ['fill', 'background'],
  ['stroke', 'border'],
];
const SELECTOR = '[style], [fill], [stroke]';

// Text drawn in a vector picture is filled with its text colour.
const roleOf = (el: Element, prop: string, role: Role): Role =>
  prop === 'fill' && (el.localName === 'text' || el.localName === 'tspan' || el.localName === 'textPath') ? 'text' : role;

interface Kept {
  original: string;
  priority: string;
  mapped: string;
}

interface Remembered {
  properties: Map<string, Kept>;
  attributes: Map<string, Kept>;
  // The style attribute's text before the first recolouring and after the last: an element whose
  // text is still the recoloured one gets its exact text back; otherwise each property is.
  styleBefore: string | null;
  styleAfter: string | null;
}

const remembered = new WeakMap<Element, Remembered>();
const touched = new Set<WeakRef<Element>>();
let variant: Variant | undefined;
let on = false;
let observer: MutationObserver | null = null;

function recordFor(el: Element): Remembered {
  let rec = remembered.get(el);
  if (!rec) {
    rec = { properties: new Map(), attributes: new Map(), styleBefore: el.getAttribute('style'), styleAfter: null };
    remembered.set(el, rec);
    touched.add(new WeakRef(el));
  }
  return rec;
}

function mapElement(el: Element): void {
  if (el.closest(`[${EXEMPT_ATTRIBUTE}]`)) return;
  const style = (el as HTMLElement | SVGElement).style as CSSStyleDeclaration | undefined;
  let rec = remembered.get(el);

  if (style && el.hasAttribute('style')) {
    const styleNow = el.getAttribute('style');
    let wrote = false;
    for (const [prop, role] of PROPERTIES) {
      const value = style.getPropertyValue(prop);
      const kept = rec?.properties.get(prop);
      if (!value) {
        if (kept) rec!.properties.delete(prop);
        continue;
      }
      if (kept && kept.mapped === value) continue;
      const mapped = replaceColors(value, (c) => directColor(c, roleOf(el, prop, role), variant));
      if (mapped === value) {
        if (kept) rec!.properties.delete(prop); // the page wrote a new value that needs nothing
        continue;
      }
      rec ??= recordFor(el);
      const priority = style.getPropertyPriority(prop);
      style.setProperty(prop, mapped, priority);
      // The browser may write the value back in its own form; remember what it holds.
      rec.properties.set(prop, { original: value, priority, mapped: style.getPropertyValue(prop) });
      wrote = true;
    }
    if (wrote && rec) {
      // The page wrote a colour since: the text from before is no longer the original.
      if (rec.styleAfter !== null && styleNow !== rec.styleAfter) rec.styleBefore = null;
      rec.styleAfter = el.getAttribute('style');
    }
  }

  for (const [attr, role] of ATTRIBUTES) {
    const value = el.getAttribute(attr);
    const kept = rec?.attributes.get(attr);
    if (value === null) {
      if (kept) rec!.attributes.delete(attr);
      continue;
    }
    if (kept && kept.mapped === value) continue;
    const mapped = replaceColors(value, (c) => directColor(c, roleOf(el, attr, role), variant));
    if (mapped === value) {
      if (kept) rec!.attributes.delete(attr);
      continue;
    }
    rec ??= recordFor(el);
    el.setAttribute(attr, mapped);
    rec.attributes.set(attr, { original: value, priority: '', mapped });
  }
}

function mapTree(root: Element): void {
  if (root.matches(SELECTOR)) mapElement(root);
  for (const el of Array.from(root.querySelectorAll(SELECTOR))) mapElement(el);
}

function restoreElement(el: Element, rec: Remembered): void {
  const style = (el as HTMLElement | SVGElement).style as CSSStyleDeclaration | undefined;
  if (rec.styleBefore !== null && rec.styleAfter !== null && el.getAttribute('style') === rec.styleAfter) {
    el.setAttribute('style', rec.styleBefore);
  } else if (style) {
    for (const [prop, kept] of rec.properties)
      if (style.getPropertyValue(prop) === kept.mapped) style.setProperty(prop, kept.original, kept.priority);
  }
  for (const [attr, kept] of rec.attributes) if (el.getAttribute(attr) === kept.mapped) el.setAttribute(attr, kept.original);
}

function restoreAll(): void {
  for (const ref of touched) {
    const el = ref.deref();
    const rec = el && remembered.get(el);
    if (el && rec) {
      restoreElement(el, rec);
      remembered.delete(el);
    }
  }
  touched.clear();
}

function onMutations(records: MutationRecord[]): void {
  for (const r of records) {
    if (r.type === 'attributes') {
      if (r.target instanceof Element) mapElement(r.target);
    } else {
      for (const node of Array.from(r.addedNodes)) if (node instanceof Element) mapTree(node);
    }
  }
}

/** Recolours directly written colours for a dark theme (with its variant, when it has one). */
export function enableDirectColors(v: Variant | undefined): void {
  if (on && v === variant) return;
  disableDirectColors();
  variant = v;
  on = true;
  observer = new MutationObserver(onMutations);
  observer.observe(document.documentElement, {
    subtree: true,
    childList: true,
    attributes: true,
    attributeFilter: ['style', 'fill', 'stroke'],
  });
  mapTree(document.documentElement);
}

/** Stops recolouring and gives every recoloured element its original colours back. */
export function disableDirectColors(): void {
  if (!on) return;
  on = false;
  observer?.disconnect();
  observer = null;
  restoreAll();
  variant = undefined;
}
