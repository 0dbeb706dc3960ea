import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { installFakeHost, type FakeHost } from './testing/fakeHost';
import { installWindowDragRegion } from './windowDragRegion';

const width = window.innerWidth;

let host: FakeHost;
let uninstall: () => void;

beforeEach(() => {
  document.body.innerHTML = `
    <header id="strip">
      <span id="title">Vellumora</span>
      <button id="button"><span id="button-label">x</span></button>
      <a id="link" href="/help">help</a>
      <input id="input" />
      <div id="editable" contenteditable="true">t</div>
      <div id="role-button" role="button">b</div>
      <div id="role-link" role="link">l</div>
      <div data-window-drag="false"><span id="opted-out">o</span></div>
    </header>`;
  host = installFakeHost();
  uninstall = installWindowDragRegion();
});

afterEach(() => {
  uninstall();
  host.uninstall();
});

interface Press {
  x?: number;
  y?: number;
  target?: string;
  button?: number;
  buttons?: number;
  clicks?: number;
}

function press({ x = 200, y = 10, target = 'title', button = 0, buttons = 1, clicks = 1 }: Press): MouseEvent {
  const event = new MouseEvent('mousedown', {
    bubbles: true,
    cancelable: true,
    clientX: x,
    clientY: y,
    button,
    buttons,
    detail: clicks,
  });
  document.getElementById(target)!.dispatchEvent(event);
  return event;
}

describe('the window drag strip', () => {
  it.each<[string, Press, boolean]>([
    ['a press at y = 28, x = 80', { x: 80, y: 28 }, true],
    ['a press at the top edge', { x: 500, y: 0 }, true],
    ['a press at x = width - 12', { x: width - 12 }, true],
    ['a press at y = 29', { y: 29 }, false],
    ['a press at x = 79', { x: 79 }, false],
    ['a press at x = width - 11', { x: width - 11 }, false],
    ['a double-click', { clicks: 2 }, false],
    ['a secondary-button press', { button: 2, buttons: 2 }, false],
    ['a press while another button is held', { buttons: 3 }, false],
    ['a press on a button', { target: 'button-label' }, false],
    ['a press on a link', { target: 'link' }, false],
    ['a press on an input', { target: 'input' }, false],
    ['a press on editable text', { target: 'editable' }, false],
    ['a press on a role=button element', { target: 'role-button' }, false],
    ['a press on a role=link element', { target: 'role-link' }, false],
    ["a press inside [data-window-drag='false']", { target: 'opted-out' }, false],
  ])('%s starts a drag: %s', async (_name, input, drags) => {
    const event = press(input);
    await Promise.resolve();
    expect(event.defaultPrevented).toBe(drags);
    expect(host.callsOf('window', 'start_dragging')).toEqual(
      drags ? [{ facility: 'window', op: 'start_dragging', args: { label: 'main' } }] : [],
    );
  });

  it('ignores a refused drag request', async () => {
    host.uninstall();
    host = installFakeHost(() => {
      throw new Error('不允许');
    });
    expect(() => press({})).not.toThrow();
    await new Promise((resolve) => setTimeout(resolve, 0)); // an unhandled rejection would fail the run
    expect(host.calls).toHaveLength(1);
  });

  it('stops reacting once uninstalled', async () => {
    uninstall();
    press({});
    await Promise.resolve();
    expect(host.calls).toEqual([]);
  });
});
