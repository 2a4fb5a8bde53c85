// Text contrast as a person sees it: every visible piece of text (text nodes and the values of
// fields) measured against the background it really lies on — the nearest painted backgrounds
// of its ancestors composited over the page, with the opacity of every group on the way — by
// the WCAG 2 formula: 4.5:1 for body text, 3:1 for large text (24 px, or 18.66 px bold).
// Controls that are disabled are exempt, as WCAG has it; so is text in pictures.

/** Runs in the page: the pieces of text under `rootSelector` (all roots matching it) below their minimum. */
function measureInPage(rootSelector) {
  const parse = (value) => {
    const m = value.match(/rgba?\(([^)]+)\)/);
    if (!m) return null;
    const parts = m[1].split(/[\s,/]+/).filter(Boolean).map(Number);
    return { r: parts[0], g: parts[1], b: parts[2], a: parts.length > 3 ? parts[3] : 1 };
  };
  const over = (top, bottom) => {
    const a = top.a + bottom.a * (1 - top.a);
    if (a === 0) return { r: 0, g: 0, b: 0, a: 0 };
    const mix = (k) => (top[k] * top.a + bottom[k] * bottom.a * (1 - top.a)) / a;
    return { r: mix('r'), g: mix('g'), b: mix('b'), a };
  };
  const luminance = ({ r, g, b }) => {
    const lin = (c) => {
      const s = c / 255;
      return s <= 0.03928 ? s / 12.92 : ((s + 0.055) / 1.055) ** 2.4;
    };
    return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
  };
  const ratio = (x, y) => {
    const [l1, l2] = [luminance(x), luminance(y)].sort((p, q) => q - p);
    return (l1 + 0.05) / (l2 + 0.05);
  };
  const gradientColours = (image) => (image.match(/rgba?\([^)]+\)/g) ?? []).map(parse);

  // The candidate backgrounds under an element: one colour, or every stop of a gradient.
  const backgroundsOf = (el) => {
    const chain = [];
    for (let e = el; e; e = e.parentElement) chain.unshift(e);
    let layers = [{ r: 255, g: 255, b: 255, a: 1 }];
    let opacity = 1;
    for (const e of chain) {
      const s = getComputedStyle(e);
      opacity *= Number(s.opacity);
      // A gradient that fills the box is a background; a small one (a select's arrow) is not.
      const fills = /^(auto|auto auto|cover|100% 100%)$/.test(s.backgroundSize.split(',')[0].trim());
      const stops = fills && s.backgroundImage.includes('gradient') ? gradientColours(s.backgroundImage) : [];
      const colour = parse(s.backgroundColor);
      const base = colour && colour.a > 0 ? colour : null;
      const painted = stops.length ? stops.map((st) => (base ? over(st, base) : st)) : base ? [base] : [];
      if (!painted.length) continue;
      const next = [];
      for (const under of layers) for (const p of painted) next.push(over({ ...p, a: p.a * opacity }, under));
      layers = next;
    }
    return { layers, opacity };
  };

  const exempt = (el) =>
    el.closest('[data-theme-exempt], [aria-hidden="true"], svg, img, canvas, video') !== null ||
    el.closest('button:disabled, input:disabled, select:disabled, textarea:disabled, fieldset:disabled, [aria-disabled="true"]') !== null;
  const shown = (el) => {
    const r = el.getBoundingClientRect();
    if (r.width === 0 || r.height === 0) return false;
    const s = getComputedStyle(el);
    return s.visibility === 'visible' && s.display !== 'none';
  };
  // Emoji carry their own colours.
  const hasLetters = (text) => /[\p{L}\p{N}]/u.test(text.replace(/\p{Extended_Pictographic}/gu, ''));

  const elements = new Set();
  for (const root of document.querySelectorAll(rootSelector)) {
    const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      if (n.parentElement && hasLetters(n.textContent)) elements.add(n.parentElement);
    }
    for (const f of root.querySelectorAll('input:not([type=checkbox]):not([type=radio]):not([type=file]):not([type=hidden]), select, textarea')) {
      if (hasLetters(f.value ?? '')) elements.add(f);
    }
  }
  const failures = [];
  let measured = 0;
  for (const el of elements) {
    if (!shown(el) || exempt(el)) continue;
    const s = getComputedStyle(el);
    const size = parseFloat(s.fontSize);
    const large = size >= 24 || (size >= 18.66 && Number(s.fontWeight) >= 700);
    const needed = large ? 3 : 4.5;
    const { layers, opacity } = backgroundsOf(el);
    const text = parse(s.color);
    let worst = Infinity;
    for (const bg of layers) worst = Math.min(worst, ratio(over({ ...text, a: text.a * opacity }, bg), bg));
    measured++;
    if (worst < needed) {
      const label = el.tagName === 'INPUT' || el.tagName === 'SELECT' || el.tagName === 'TEXTAREA' ? el.value : el.textContent;
      failures.push({
        text: label.trim().slice(0, 60),
        where: `${el.tagName.toLowerCase()}${el.id ? `#${el.id}` : ''}${el.className && typeof el.className === 'string' ? `.${el.className.trim().split(/\s+/).join('.')}` : ''}`,
        colour: s.color,
        background: layers.map((l) => `rgb(${Math.round(l.r)}, ${Math.round(l.g)}, ${Math.round(l.b)})`).join(' / '),
        ratio: Math.round(worst * 100) / 100,
        needed,
      });
    }
  }
  return { measured, failures };
}

/** The page at rest: its fonts loaded and no colour still on its way (a theme just changed). */
export async function settled(page) {
  await page.evaluate(() => document.fonts.ready);
  await page.waitForFunction(() => !document.getAnimations().some((a) => a instanceof CSSTransition && a.playState === 'running'));
}

/**
 * The text under `root` below its WCAG AA minimum; fails when nothing was measured at all (a
 * check over an empty screen would pass for nothing).
 */
export async function contrastFailures(page, root = 'body') {
  await settled(page);
  const { measured, failures } = await page.evaluate(measureInPage, root);
  if (measured === 0) throw new Error(`no text was measured under ${root}`);
  return failures;
}

/** Fails with a readable list when any text under `root` is below its minimum. */
export async function assertContrast(assert, page, label, root = 'body') {
  const failures = await contrastFailures(page, root);
  assert.deepEqual(
    failures.map((f) => `${f.where} "${f.text}" ${f.colour} on ${f.background}: ${f.ratio} < ${f.needed}`),
    [],
    `${label}: text below WCAG AA`,
  );
}
