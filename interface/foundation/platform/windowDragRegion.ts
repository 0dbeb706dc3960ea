// The frameless desktop window is moved by dragging a strip along its top edge. A press there that is
// not on a control asks the host to start a native window drag; the host then follows the pointer.

import { invokeFacility, isDesktop } from './bridge';

/** Height of the strip, in CSS pixels from the top of the window (inclusive). */
export const dragStripHeight = 28;
/** Left margin left free for the window buttons that the host draws over the page. */
export const dragStripLeftInset = 80;
/** Right margin left free for the resize edge. */
export const dragStripRightInset = 12;

// Presses on these, or inside them, keep their ordinary meaning. Any element opts out of the strip with
// data-window-drag="false".
const interactiveSelector = [
  'a',
  'button',
  'input',
  'select',
  'textarea',
  "[contenteditable='true']",
  "[role='button']",
  "[role='link']",
  "[data-window-drag='false']",
].join(',');

function targetElement(target: EventTarget | null): Element | null {
  if (target instanceof Element) return target;
  return target instanceof Node ? target.parentElement : null;
}

/** Whether a mouse-down in a window `windowWidth` pixels wide starts a window drag. */
export function startsWindowDrag(event: MouseEvent, windowWidth: number): boolean {
  if (event.button !== 0 || event.buttons !== 1) return false;
  if (event.detail !== 1) return false; // a double-click belongs to the page (or the window's zoom)
  const { clientX: x, clientY: y } = event;
  if (y < 0 || y > dragStripHeight) return false;
  if (x < dragStripLeftInset || x > windowWidth - dragStripRightInset) return false;
  const element = targetElement(event.target);
  return element !== null && element.closest(interactiveSelector) === null;
}

/**
 * On the desktop, installs the capture-phase listener that turns presses in the strip into window drags
 * and returns the function that removes it. On the web it installs nothing and returns a no-op.
 * A refused or failed drag request is ignored: the press simply does nothing.
 */
export function installWindowDragRegion(): () => void {
  if (!isDesktop()) return () => {};
  const onMouseDown = (event: MouseEvent) => {
    if (!startsWindowDrag(event, window.innerWidth)) return;
    event.preventDefault();
    invokeFacility('window', 'start_dragging', { label: 'main' }).catch(() => undefined);
  };
  document.addEventListener('mousedown', onMouseDown, true);
  return () => document.removeEventListener('mousedown', onMouseDown, true);
}
