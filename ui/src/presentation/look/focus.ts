// Where the keyboard focus goes when an overlay of the dialog family closes: back to the control
// that opened it, or — when that control is gone (a saved form that Home replaced, a list drawn
// anew) — to the title of what is on screen now, so the keyboard carries on from there and not
// from the top of the page.
let lastOutside: HTMLElement | null = null;

document.addEventListener('focusin', (e) => {
  const target = e.target;
  if (target instanceof HTMLElement && !target.closest('.overlay')) lastOutside = target;
});

/** The control an overlay opening now belongs to. */
export function focusOpener(): Element | null {
  const active = document.activeElement;
  return active && active !== document.body ? active : lastOutside;
}

export function returnFocus(to: Element | null): void {
  if (to instanceof HTMLElement && to.isConnected && !to.closest('[hidden]') && !to.matches(':disabled')) {
    to.focus({ preventScroll: true });
    return;
  }
  // Another overlay still open takes it; else the screen's or panel's title.
  const place =
    document.querySelector<HTMLElement>('.overlay:not(.closing) .dialog') ??
    document.querySelector<HTMLElement>('#main-app .screen:not([hidden]) h1, .panel:not([hidden]) h1');
  if (!place) return;
  if (!place.hasAttribute('tabindex')) place.tabIndex = -1;
  place.focus({ preventScroll: true });
}
