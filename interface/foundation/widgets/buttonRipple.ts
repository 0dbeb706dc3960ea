// The ink ripple of a button press. One document listener serves every element of class "btn", present
// and future, so buttons need no code of their own.

import './widgets.css';

/** Longest the ink may live when its animation never ends (animations off, element hidden). */
const inkLifetimeMs = 1000;

function pressedButton(target: EventTarget | null): HTMLElement | null {
  const element = target instanceof Element ? target : target instanceof Node ? target.parentElement : null;
  const button = element?.closest<HTMLElement>('.btn') ?? null;
  if (button === null) return null;
  const disabled =
    (button as HTMLButtonElement).disabled === true || button.getAttribute('aria-disabled') === 'true';
  return disabled ? null : button;
}

/** Adds one ink span to `button`, centred on the pointer and as large as the button's longer side. */
export function addRipple(button: HTMLElement, clientX: number, clientY: number): HTMLSpanElement {
  const box = button.getBoundingClientRect();
  const side = Math.max(box.width, box.height);
  const ink = button.ownerDocument.createElement('span');
  ink.className = 'ripple-ink';
  ink.setAttribute('aria-hidden', 'true');
  ink.style.width = `${side}px`;
  ink.style.height = `${side}px`;
  ink.style.left = `${clientX - box.left - side / 2}px`;
  ink.style.top = `${clientY - box.top - side / 2}px`;
  const remove = () => {
    clearTimeout(timer);
    ink.remove();
  };
  const timer = setTimeout(remove, inkLifetimeMs);
  ink.addEventListener('animationend', remove, { once: true });
  button.appendChild(ink);
  return ink;
}

let uninstall: (() => void) | null = null;

/**
 * Starts the ripple for the page (a primary-button press on an enabled ".btn"). Calling it again while
 * installed does nothing; the returned function removes the listener.
 */
export function installButtonRipple(target: Document = document): () => void {
  if (uninstall !== null) return uninstall;
  const onPointerDown = (event: PointerEvent) => {
    if (event.button !== 0) return;
    const button = pressedButton(event.target);
    if (button !== null) addRipple(button, event.clientX, event.clientY);
  };
  target.addEventListener('pointerdown', onPointerDown, { passive: true });
  uninstall = () => {
    target.removeEventListener('pointerdown', onPointerDown);
    uninstall = null;
  };
  return uninstall;
}
