// Draws a page's annotations over its rendered canvas: each stored rectangle is merged into line boxes,
// snapped to the glyphs of the text layer and trimmed to the inked pixels, so that a mark covers the
// text whatever the zoom.
import type { Annotation } from './annotations';
import {
  clampToPage,
  inkColumns,
  mergeLineBoxes,
  narrowToColumns,
  snapToGlyphs,
  toPageFractions,
  type PageRect,
} from './geometry';
import { glyphLineRects } from './selection';

// Glyph rectangles are computed once per text layer element and dropped with it.
const glyphCache = new WeakMap<Element, PageRect[]>();

function glyphRectsOf(textLayer: Element, pageBox: DOMRect): PageRect[] {
  const cached = glyphCache.get(textLayer);
  if (cached !== undefined) return cached;
  const rects: PageRect[] = [];
  const walker = document.createTreeWalker(textLayer, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    const text = node as Text;
    for (const rect of glyphLineRects(text, 0, text.data.length)) {
      const fraction = toPageFractions(rect, pageBox);
      if (fraction !== null) rects.push(fraction);
    }
  }
  glyphCache.set(textLayer, rects);
  return rects;
}

function trimToInk(box: PageRect, canvas: HTMLCanvasElement | null, layoutWidth: number): PageRect {
  if (canvas === null || layoutWidth <= 0) return box;
  try {
    const context = canvas.getContext('2d', { willReadFrequently: true });
    if (context === null) return box;
    const inset = box.h * 0.04;
    const left = Math.floor(box.x * canvas.width);
    const right = Math.ceil((box.x + box.w) * canvas.width);
    const top = Math.floor((box.y + inset) * canvas.height);
    const bottom = Math.ceil((box.y + box.h - inset) * canvas.height);
    if (right <= left || bottom <= top) return box;
    const block = context.getImageData(left, top, right - left, bottom - top);
    const pad = Math.max(1, 0.35 * (canvas.width / layoutWidth));
    const columns = inkColumns(block, pad);
    if (columns === null) return box;
    // The block starts at a whole pixel left of the box: express it in the box's own span.
    const blockBox: PageRect = { ...box, x: left / canvas.width, w: (right - left) / canvas.width };
    const narrowed = narrowToColumns(blockBox, columns, block.width);
    const start = Math.max(box.x, narrowed.x);
    const end = Math.min(box.x + box.w, narrowed.x + narrowed.w);
    return end > start ? { ...box, x: start, w: end - start } : box;
  } catch {
    return box; // a canvas that cannot be read leaves the box as stored
  }
}

/** The boxes a mark is drawn with on a page of the given size. */
export function fittedBoxes(
  annotation: Annotation,
  glyphs: readonly PageRect[],
  canvas: HTMLCanvasElement | null,
  width: number,
  height: number,
): PageRect[] {
  const aspect = width > 0 ? height / width : 1;
  const boxes: PageRect[] = [];
  for (const line of mergeLineBoxes(annotation.rects, aspect)) {
    const snapped = snapToGlyphs(line, glyphs, aspect);
    const inked = trimToInk(snapped, canvas, width);
    const clamped = clampToPage(inked);
    if (clamped !== null) boxes.push(clamped);
  }
  return boxes;
}

const px = (value: number) => `${value}px`;

function markElement(annotation: Annotation, box: PageRect, width: number, height: number): HTMLElement {
  const mark = document.createElement('div');
  mark.className = `rd-mark rd-mark-${annotation.kind}`;
  mark.dataset.annotationId = String(annotation.id);
  mark.dataset.kind = annotation.kind;
  mark.style.left = px(box.x * width);
  mark.style.width = px(box.w * width);
  const bar = 1.25;
  if (annotation.kind === 'strikethrough') {
    mark.style.top = px((box.y + box.h / 2) * height - bar / 2);
    mark.style.height = px(bar);
    mark.style.background = annotation.color;
  } else if (annotation.kind === 'underline') {
    mark.style.top = px((box.y + box.h) * height - bar);
    mark.style.height = px(bar);
    mark.style.background = annotation.color;
  } else {
    mark.style.top = px(box.y * height);
    mark.style.height = px(box.h * height);
    if (annotation.kind === 'note') {
      mark.style.background = hexWithAlpha(annotation.color, 0.14);
      mark.style.borderLeft = `2px solid ${annotation.color}`;
    } else {
      mark.style.background = annotation.color;
    }
  }
  return mark;
}

function hexWithAlpha(hex: string, alpha: number): string {
  const value = Number.parseInt(hex.slice(1), 16);
  return `rgba(${(value >> 16) & 255}, ${(value >> 8) & 255}, ${value & 255}, ${alpha})`;
}

/** The note button's label: the comment, or the text when the note has none. */
export function noteLabelText(annotation: Annotation): string {
  const comment = annotation.comment?.trim() ?? '';
  return comment !== '' ? comment : annotation.text;
}

/**
 * Redraws one rendered page's marks into its annotation layer. `pageElement` holds the canvas, the text
 * layer and the annotation layer.
 */
export function drawPageMarks(pageElement: HTMLElement, annotations: readonly Annotation[], page: number): void {
  const layer = pageElement.querySelector<HTMLElement>('.rd-annotation-layer');
  if (layer === null) return;
  layer.replaceChildren();
  const highlights = document.createElement('div');
  highlights.className = 'rd-highlight-layer';
  highlights.style.opacity = '0.5';
  layer.append(highlights);
  const pageBox = pageElement.getBoundingClientRect();
  const width = pageElement.clientWidth || pageBox.width;
  const height = pageElement.clientHeight || pageBox.height;
  const textLayer = pageElement.querySelector('.textLayer');
  const glyphs = textLayer !== null ? glyphRectsOf(textLayer, pageBox) : [];
  const canvas = pageElement.querySelector('canvas');
  for (const annotation of annotations) {
    if (annotation.page !== page) continue;
    const boxes = fittedBoxes(annotation, glyphs, canvas, width, height);
    for (const box of boxes) {
      const mark = markElement(annotation, box, width, height);
      (annotation.kind === 'highlight' ? highlights : layer).append(mark);
    }
    const last = boxes[boxes.length - 1];
    if (annotation.kind === 'note' && last !== undefined) {
      const label = noteLabelText(annotation);
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'rd-note-button';
      button.textContent = '💬';
      button.setAttribute('aria-label', `查看注释：${label}`);
      button.title = `查看注释：${label}`;
      button.dataset.note = label;
      button.dataset.annotationId = String(annotation.id);
      button.style.left = px(Math.min(last.x + last.w, 0.985) * width);
      button.style.top = px(last.y * height);
      layer.append(button);
    }
  }
}
