import { afterEach, describe, expect, it, vi } from 'vitest';
import { readingTextOf, snapSelectionEnd, trimRangeEnd } from './selection';

function column(html: string): HTMLElement {
  const element = document.createElement('div');
  element.innerHTML = html;
  document.body.append(element);
  return element;
}

const textOf = (element: Element, selector: string) => element.querySelector(selector)?.firstChild as Text;

afterEach(() => {
  document.body.replaceChildren();
  window.getSelection()?.removeAllRanges();
});

describe('selection text', () => {
  it('trims trailing spaces and ignores a selection of spaces only', () => {
    const root = column('<div class="textLayer"><span id="a">hello   </span><span id="b">   </span></div>');
    const range = document.createRange();
    range.setStart(textOf(root, '#a'), 0);
    range.setEnd(textOf(root, '#a'), 8);
    expect(trimRangeEnd(range)).toBe(true);
    expect(range.toString()).toBe('hello');
    const blank = document.createRange();
    blank.selectNodeContents(textOf(root, '#b'));
    expect(trimRangeEnd(blank)).toBe(false);
  });

  it('reads across line breaks and pages, with a blank line between pages', () => {
    const root = column(
      '<div class="rd-page"><div class="textLayer"><span id="a">Deep inter-</span><br><span>national law</span></div></div>' +
        '<div class="rd-page"><div class="textLayer"><span id="b">Next page text</span></div></div>',
    );
    const range = document.createRange();
    range.setStart(textOf(root, '#a'), 5);
    range.setEnd(textOf(root, '#b'), 9);
    expect(readingTextOf(range, root)).toBe('international law\n\nNext page');
  });
});

describe('snapSelectionEnd', () => {
  function layout(boxes: Record<string, DOMRect>) {
    vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockImplementation(function (this: HTMLElement) {
      return boxes[this.id] ?? new DOMRect(0, 0, 600, 800);
    });
  }

  it('moves the focus to the end of the line when released just right of it', () => {
    const root = column('<div class="textLayer" data-main-rotation="0"><span id="a">first line</span><span id="b">second</span></div>');
    layout({ a: new DOMRect(10, 10, 100, 12), b: new DOMRect(10, 30, 100, 12) });
    const selection = window.getSelection() as Selection;
    selection.setBaseAndExtent(textOf(root, '#a'), 0, textOf(root, '#a'), 5);
    snapSelectionEnd(selection, root.querySelector('.textLayer') as Element, 125, 16);
    expect(selection.toString()).toBe('first line');
  });

  it('leaves the selection when the pointer is too far from the focus span', () => {
    const root = column('<div class="textLayer"><span id="a">first line</span></div>');
    layout({ a: new DOMRect(10, 10, 100, 12) });
    const selection = window.getSelection() as Selection;
    selection.setBaseAndExtent(textOf(root, '#a'), 0, textOf(root, '#a'), 5);
    snapSelectionEnd(selection, root.querySelector('.textLayer') as Element, 160, 16);
    expect(selection.toString()).toBe('first');
  });

  it('gives up when two spans are equally near', () => {
    const root = column(
      '<div class="textLayer"><span id="f">focus</span><span id="a">left</span><span id="b">right</span></div>',
    );
    layout({ f: new DOMRect(10, 100, 50, 12), a: new DOMRect(10, 10, 40, 12), b: new DOMRect(70, 10, 40, 12) });
    const selection = window.getSelection() as Selection;
    selection.setBaseAndExtent(textOf(root, '#f'), 0, textOf(root, '#f'), 2);
    snapSelectionEnd(selection, root.querySelector('.textLayer') as Element, 60, 16);
    expect(selection.toString()).toBe('fo');
  });

  it('ignores a rotated text layer and a release on text', () => {
    const root = column('<div class="textLayer" data-main-rotation="90"><span id="a">first line</span></div>');
    layout({ a: new DOMRect(10, 10, 100, 12) });
    const selection = window.getSelection() as Selection;
    selection.setBaseAndExtent(textOf(root, '#a'), 0, textOf(root, '#a'), 5);
    snapSelectionEnd(selection, root.querySelector('.textLayer') as Element, 115, 16);
    snapSelectionEnd(selection, root.querySelector('#a') as Element, 115, 16);
    expect(selection.toString()).toBe('first');
  });
});
