// From a text selection in the document column to what the reader works with: the selected text, its
// reading text, and glyph-tight rectangles per page in page fractions.
import type { ChatSelection } from '../library/workspace/context';
import { mergeLineBoxes, toPageFractions, type PageRect, type PixelRect } from './geometry';
import { cleanReadingText } from './readingText';

export interface SelectionRecord {
  text: string;
  translationText: string;
  /** Page number → line boxes in page fractions, in the order the pages were met. */
  byPage: Map<number, PageRect[]>;
  bounds: PixelRect;
}

/** A rendered page box: its number and element (which carries its text layer). */
export interface PageBox {
  page: number;
  element: HTMLElement;
}

const isBlank = (text: string) => text.trim() === '';

/** Code point boundaries: a surrogate pair counts as one character. */
function nextBoundary(text: string, at: number): number {
  const code = text.charCodeAt(at);
  return code >= 0xd800 && code <= 0xdbff && at + 1 < text.length ? at + 2 : at + 1;
}

function previousBoundary(text: string, at: number): number {
  const code = text.charCodeAt(at - 1);
  return code >= 0xdc00 && code <= 0xdfff && at - 2 >= 0 ? at - 2 : at - 1;
}

function rangeRects(node: Text, start: number, end: number): DOMRect[] {
  const range = document.createRange();
  range.setStart(node, start);
  range.setEnd(node, end);
  return typeof range.getClientRects === 'function' ? Array.from(range.getClientRects()) : [];
}

const sameLine = (a: DOMRect, b: DOMRect) =>
  Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 0.4 * Math.min(a.height, b.height);

/**
 * The glyph-tight line rectangles of characters [start, end) of a text node: the selected part without
 * its leading and trailing white space, each line cut to its first and last characters' boxes.
 */
export function glyphLineRects(node: Text, start: number, end: number): DOMRect[] {
  const text = node.data;
  let from = start;
  let to = end;
  while (from < to && /\s/.test(text.charAt(from))) from += 1;
  while (to > from && /\s/.test(text.charAt(to - 1))) to -= 1;
  if (from >= to) return [];
  const lines = rangeRects(node, from, to).filter((r) => r.width >= 0.5 && r.height >= 0.5);
  if (lines.length === 0) return [];
  const firstChar = rangeRects(node, from, nextBoundary(text, from))[0];
  const lastChar = rangeRects(node, previousBoundary(text, to), to)[0];
  const result: DOMRect[] = [];
  for (const line of lines) {
    let left = line.left;
    let right = line.right;
    if (firstChar !== undefined && sameLine(line, firstChar)) left = Math.max(left, firstChar.left);
    if (lastChar !== undefined && sameLine(line, lastChar)) right = Math.min(right, lastChar.right);
    if (right - left < 0.5) continue;
    result.push(new DOMRect(left, line.top, right - left, line.height));
  }
  return result;
}

function textNodesIn(range: Range, root: Node): Text[] {
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
  const nodes: Text[] = [];
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    if (range.intersectsNode(node)) nodes.push(node as Text);
  }
  return nodes;
}

function selectedSlice(range: Range, node: Text): [number, number] {
  const start = node === range.startContainer ? range.startOffset : 0;
  const end = node === range.endContainer ? range.endOffset : node.data.length;
  return [start, end];
}

/** Moves the range's end back over trailing white space; false when only white space is selected. */
export function trimRangeEnd(range: Range): boolean {
  if (isBlank(range.toString())) return false;
  const container = range.endContainer;
  if (container.nodeType === Node.TEXT_NODE) {
    const text = (container as Text).data;
    let end = range.endOffset;
    while (end > 0 && /\s/.test(text.charAt(end - 1))) end -= 1;
    if (end > 0 && (container !== range.startContainer || end > range.startOffset)) range.setEnd(container, end);
  }
  return true;
}

const textLayerOf = (node: Node): Element | null =>
  (node.nodeType === Node.ELEMENT_NODE ? (node as Element) : node.parentElement)?.closest('.textLayer') ?? null;

/**
 * The reading text of a range inside the column: the selected slices of text-layer text nodes, line
 * breaks as newlines and a blank line between pages, then cleaned. Falls back to the range's plain text.
 */
export function readingTextOf(range: Range, column: HTMLElement): string {
  if (!column.contains(range.startContainer) || !column.contains(range.endContainer)) {
    return cleanReadingText(range.toString());
  }
  const walker = document.createTreeWalker(column, NodeFilter.SHOW_TEXT | NodeFilter.SHOW_ELEMENT);
  let collected = '';
  let contributed = false;
  let layer: Element | null = null;
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    if (!range.intersectsNode(node)) continue;
    const owner = textLayerOf(node);
    if (owner === null) continue;
    if (node.nodeType === Node.ELEMENT_NODE) {
      if ((node as Element).tagName === 'BR') collected += '\n';
      continue;
    }
    if (layer !== null && owner !== layer) collected += '\n\n';
    layer = owner;
    const [start, end] = selectedSlice(range, node as Text);
    collected += (node as Text).data.slice(start, end);
    contributed = true;
  }
  return cleanReadingText(contributed ? collected : range.toString());
}

function pageOfRect(rect: DOMRect, pages: readonly PageBox[]): { page: PageBox; box: DOMRect } | null {
  const cx = rect.left + rect.width / 2;
  const cy = rect.top + rect.height / 2;
  for (const page of pages) {
    const box = page.element.getBoundingClientRect();
    if (cx >= box.left && cx <= box.right && cy >= box.top && cy <= box.bottom) return { page, box };
  }
  return null;
}

/** The glyph rectangles of a range, per page in page fractions, merged into line boxes. */
export function rectsByPage(range: Range, column: HTMLElement, pages: readonly PageBox[]): Map<number, PageRect[]> {
  const collected = new Map<number, { rects: PageRect[]; aspect: number }>();
  for (const node of textNodesIn(range, column)) {
    const [start, end] = selectedSlice(range, node);
    for (const rect of glyphLineRects(node, start, end)) {
      if (rect.width < 1 || rect.height < 1) continue;
      const hit = pageOfRect(rect, pages);
      if (hit === null) continue;
      const fraction = toPageFractions(rect, hit.box);
      if (fraction === null) continue;
      const entry = collected.get(hit.page.page) ?? { rects: [], aspect: hit.box.height / hit.box.width };
      entry.rects.push(fraction);
      collected.set(hit.page.page, entry);
    }
  }
  const byPage = new Map<number, PageRect[]>();
  for (const [page, { rects, aspect }] of collected) {
    const boxes = mergeLineBoxes(rects, aspect);
    if (boxes.length > 0) byPage.set(page, boxes);
  }
  return byPage;
}

/** The selection record of the document's current selection, or null when there is nothing to act on. */
export function readSelection(column: HTMLElement, pages: readonly PageBox[]): SelectionRecord | null {
  const selection = window.getSelection();
  if (selection === null || selection.rangeCount === 0 || selection.isCollapsed) return null;
  const range = selection.getRangeAt(0).cloneRange();
  if (!column.contains(range.startContainer) || !column.contains(range.endContainer)) return null;
  if (!trimRangeEnd(range)) return null;
  const text = range.toString().trim();
  if (text === '') return null;
  const byPage = rectsByPage(range, column, pages);
  if (byPage.size === 0) return null;
  const bounds = range.getBoundingClientRect();
  return {
    text,
    translationText: readingTextOf(range, column),
    byPage,
    bounds: { left: bounds.left, top: bounds.top, width: bounds.width, height: bounds.height },
  };
}

interface SpanCandidate {
  node: Text;
  box: DOMRect;
  distance: number;
}

function plainTransform(transform: string): boolean {
  if (transform === '' || transform === 'none') return true;
  const match = /^matrix\(([^)]+)\)$/.exec(transform.trim());
  if (match === null) return false;
  const [a, b, c, d] = (match[1] ?? '').split(',').map((part) => Number.parseFloat(part));
  return a !== undefined && d !== undefined && a > 0 && d > 0 && b === 0 && c === 0;
}

/** The span's only text node, its box and its distance to the pointer, when it qualifies for the snap. */
function spanCandidate(span: Element, x: number, y: number): SpanCandidate | null {
  if (span.tagName !== 'SPAN' || span.childNodes.length !== 1) return null;
  const node = span.firstChild;
  if (node === null || node.nodeType !== Node.TEXT_NODE || isBlank((node as Text).data)) return null;
  const style = window.getComputedStyle(span);
  if (style.direction === 'rtl' || span.getAttribute('dir') === 'rtl') return null;
  if (style.writingMode !== '' && !style.writingMode.startsWith('horizontal')) return null;
  if (!plainTransform(style.transform)) return null;
  const box = span.getBoundingClientRect();
  if (box.width <= 0 || box.height <= 0 || y < box.top || y > box.bottom) return null;
  const distance = x < box.left ? box.left - x : x > box.right ? x - box.right : 0;
  return { node: node as Text, box, distance };
}

const withinReach = (candidate: SpanCandidate) =>
  candidate.distance <= Math.max(8, Math.min(48, 2 * candidate.box.height));

/**
 * When a drag ends on the empty part of an upright text layer, moves the selection's focus to the start
 * or end of the nearest text span on the pointer's line, so that a selection dragged past a line's end
 * takes in that line's last word. `released` is the element under the pointer.
 */
export function snapSelectionEnd(selection: Selection, released: Element, x: number, y: number): void {
  const layer = released.closest('.textLayer');
  if (layer === null || (released !== layer && !released.classList.contains('endOfContent'))) return;
  const rotation = (layer as HTMLElement).dataset.mainRotation;
  if (rotation !== undefined && rotation !== '0') return;
  const focusNode = selection.focusNode;
  const focusSpan = focusNode?.parentElement?.closest('span') ?? null;
  let chosen: SpanCandidate;
  const own =
    focusSpan !== null && focusSpan.parentElement?.closest('.textLayer') === layer ? spanCandidate(focusSpan, x, y) : null;
  if (own !== null) {
    if (!withinReach(own)) return; // the focus span alone counts, and it is too far
    chosen = own;
  } else {
    const candidates = Array.from(layer.querySelectorAll('span'))
      .map((span) => spanCandidate(span, x, y))
      .filter((candidate): candidate is SpanCandidate => candidate !== null && withinReach(candidate))
      .sort((a, b) => a.distance - b.distance);
    const [first, second] = candidates;
    if (first === undefined || (second !== undefined && second.distance - first.distance <= 0.5)) return;
    chosen = first;
  }
  const offset = x < chosen.box.left ? 0 : chosen.node.data.length;
  try {
    selection.extend(chosen.node, offset);
  } catch {
    // A selection that cannot be extended stays as the user made it.
  }
}

/** The hand-off of a selection to paper chat: its text, pages in ascending order and rectangles per page. */
export function chatSelectionOf(selection: SelectionRecord, paperId: number, id: string): ChatSelection {
  const pages = [...selection.byPage.keys()].sort((a, b) => a - b);
  return {
    id,
    paperId,
    text: selection.translationText || selection.text,
    page: pages[0] ?? 1,
    pages,
    rects: pages.map((page) => ({ page, rects: selection.byPage.get(page) ?? [] })),
  };
}
