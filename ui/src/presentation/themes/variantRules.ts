// The variant rules: while a variant dark theme is on (Midnight, Deep Ocean, Plum Night, Forest
// Night, Charcoal), every style rule of the Navy Dark look — a rule whose selector has
// `.theme-dark` — is copied into one style block of its own, with a selector that wins over it
// and each navy-ish colour recoloured. Style rules that modules add later (their own style
// blocks, the deferred bundle's sheet) have the block rebuilt 250 ms after the last one.
import { replaceColors } from './color';
import { variantColor } from './recolor';
import type { Theme, Variant } from './table';

const BLOCK_ID = 'vorta-variant-rules';
const REBUILD_MS = 250;
const DARK = '.theme-dark';

let active: Theme | null = null;
let rebuildTimer: ReturnType<typeof setTimeout> | undefined;
let watcher: MutationObserver | null = null;

// "a, b:is(c, d)" → ["a", "b:is(c, d)"]
function splitSelectors(list: string): string[] {
  const out: string[] = [];
  let depth = 0;
  let start = 0;
  for (let i = 0; i < list.length; i++) {
    const ch = list[i];
    if (ch === '(' || ch === '[') depth++;
    else if (ch === ')' || ch === ']') depth--;
    else if (ch === ',' && depth === 0) {
      out.push(list.slice(start, i).trim());
      start = i + 1;
    }
  }
  out.push(list.slice(start).trim());
  return out.filter(Boolean);
}

function copyStyleRule(rule: CSSStyleRule, winning: string, v: Variant): string {
  const selectors = splitSelectors(rule.selectorText).filter((s) => s.includes(DARK));
  if (!selectors.length) return '';
  const declarations: string[] = [];
  const style = rule.style;
  for (let i = 0; i < style.length; i++) {
    const prop = style[i];
    const value = style.getPropertyValue(prop);
    const recoloured = replaceColors(value, (c) => variantColor(c, v));
    if (recoloured === value) continue;
    const important = style.getPropertyPriority(prop) ? ' !important' : '';
    declarations.push(`${prop}: ${recoloured.trim()}${important};`);
  }
  if (!declarations.length) return '';
  return `${selectors.map((s) => s.split(DARK).join(winning)).join(', ')} { ${declarations.join(' ')} }`;
}

function copyRules(rules: CSSRuleList, winning: string, v: Variant): string[] {
  const out: string[] = [];
  for (const rule of Array.from(rules)) {
    if (rule instanceof CSSStyleRule) {
      const copy = copyStyleRule(rule, winning, v);
      if (copy) out.push(copy);
    } else if (rule instanceof CSSMediaRule || rule instanceof CSSSupportsRule) {
      const inner = copyRules(rule.cssRules, winning, v);
      const at = rule instanceof CSSMediaRule ? `@media ${rule.conditionText}` : `@supports ${rule.conditionText}`;
      if (inner.length) out.push(`${at} { ${inner.join('\n')} }`);
    }
  }
  return out;
}

/** The variant's style block for the given sheets (the document's, less the block itself). */
export function buildVariantCss(sheets: Iterable<CSSStyleSheet>, theme: Theme): string {
  const v = theme.variant!;
  const winning = `${DARK}[data-theme="${theme.id}"]`;
  const out: string[] = [];
  for (const sheet of sheets) {
    if ((sheet.ownerNode as Element | null)?.id === BLOCK_ID) continue;
    let rules: CSSRuleList;
    try {
      rules = sheet.cssRules;
    } catch {
      continue; // not readable (not loaded yet): the rebuild after it loads takes it in
    }
    out.push(...copyRules(rules, winning, v));
  }
  // The page and the side bar come from the table row, so that they always win.
  out.push(`:root${winning} { --bg: ${theme.background}; --sidebar: ${theme.sidebar}; }`);
  out.push(`:root${winning} body { background: ${theme.background}; }`);
  return out.join('\n');
}

function rebuild(): void {
  clearTimeout(rebuildTimer);
  let block = document.getElementById(BLOCK_ID);
  if (!active) {
    block?.remove();
    return;
  }
  if (!block) {
    block = document.createElement('style');
    block.id = BLOCK_ID;
  }
  block.textContent = buildVariantCss(Array.from(document.styleSheets), active);
  // Last in the document, so that at equal weight it still wins.
  document.head.appendChild(block);
}

function scheduleRebuild(): void {
  if (!active) return;
  clearTimeout(rebuildTimer);
  rebuildTimer = setTimeout(rebuild, REBUILD_MS);
}

function isStyleSource(node: Node): node is HTMLStyleElement | HTMLLinkElement {
  if (node instanceof HTMLStyleElement) return node.id !== BLOCK_ID;
  return node instanceof HTMLLinkElement && node.rel === 'stylesheet';
}

function watchAddedRules(): void {
  if (watcher) return;
  watcher = new MutationObserver((records) => {
    for (const r of records) {
      if (r.type === 'characterData' || (r.type === 'childList' && r.target instanceof HTMLStyleElement)) {
        if ((r.target.parentNode as Element | null)?.id !== BLOCK_ID && (r.target as Element).id !== BLOCK_ID) scheduleRebuild();
        continue;
      }
      for (const node of Array.from(r.addedNodes)) {
        if (!isStyleSource(node)) continue;
        if (node instanceof HTMLLinkElement) node.addEventListener('load', scheduleRebuild, { once: true });
        scheduleRebuild();
      }
    }
  });
  watcher.observe(document.head, { childList: true, subtree: true, characterData: true });
}

/** Turns the variant rules on for `theme` (a dark theme with variant parameters), or off (null). */
export function setVariantRules(theme: Theme | null): void {
  active = theme?.variant ? theme : null;
  watchAddedRules();
  rebuild();
}
