// Page geometry of the reader: rectangles in page fractions (origin top-left, 0..1 of the page's width
// and height), their merge into line boxes, and the fitting of a stored mark onto the rendered glyphs
// and ink. Everything here is pure so that it can be checked against tables of cases.

/** A rectangle as fractions of the page: x and w of its width, y and h of its height. */
export interface PageRect {
  x: number;
  y: number;
  w: number;
  h: number;
}

/** A rectangle in layout pixels (the shape of DOMRect that matters here). */
export interface PixelRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

const clamp01 = (value: number) => Math.min(1, Math.max(0, value));

/** The rectangle cut to the page; null when nothing of it is left. */
export function clampToPage(rect: PageRect): PageRect | null {
  if (![rect.x, rect.y, rect.w, rect.h].every(Number.isFinite)) return null;
  const left = clamp01(rect.x);
  const top = clamp01(rect.y);
  const right = clamp01(rect.x + rect.w);
  const bottom = clamp01(rect.y + rect.h);
  if (right <= left || bottom <= top) return null;
  return { x: left, y: top, w: right - left, h: bottom - top };
}

/** A pixel rectangle as fractions of a page box, clamped; null when empty or outside. */
export function toPageFractions(rect: PixelRect, page: PixelRect): PageRect | null {
  if (page.width <= 0 || page.height <= 0) return null;
  return clampToPage({
    x: (rect.left - page.left) / page.width,
    y: (rect.top - page.top) / page.height,
    w: rect.width / page.width,
    h: rect.height / page.height,
  });
}

const verticalOverlap = (aTop: number, aBottom: number, bTop: number, bBottom: number) =>
  Math.min(aBottom, bBottom) - Math.max(aTop, bTop);

interface Line {
  top: number;
  bottom: number;
  spans: { start: number; end: number }[];
}

/**
 * Merges rectangles into line boxes. Rectangles sharing more than 40 % of the smaller height form one
 * line; on a line, pieces closer than a gap tolerance (1.1 line heights in page-width units, kept in
 * 0.003..0.055) join. `aspect` is the page's height ÷ width.
 */
export function mergeLineBoxes(rects: readonly PageRect[], aspect: number): PageRect[] {
  const sorted = rects
    .filter((r) => r.w > 0 && r.h > 0 && [r.x, r.y, r.w, r.h].every(Number.isFinite))
    .sort((a, b) => a.y - b.y || a.x - b.x);
  const lines: Line[] = [];
  for (const rect of sorted) {
    const bottom = rect.y + rect.h;
    const line = lines.find(
      (candidate) =>
        verticalOverlap(candidate.top, candidate.bottom, rect.y, bottom) >
        0.4 * Math.min(candidate.bottom - candidate.top, rect.h),
    );
    if (line === undefined) {
      lines.push({ top: rect.y, bottom, spans: [{ start: rect.x, end: rect.x + rect.w }] });
    } else {
      line.top = Math.min(line.top, rect.y);
      line.bottom = Math.max(line.bottom, bottom);
      line.spans.push({ start: rect.x, end: rect.x + rect.w });
    }
  }
  const ratio = Number.isFinite(aspect) && aspect > 0 ? aspect : 1;
  const boxes: PageRect[] = [];
  for (const line of lines) {
    const height = line.bottom - line.top;
    const tolerance = Math.min(0.055, Math.max(0.003, height * ratio * 1.1));
    const spans = [...line.spans].sort((a, b) => a.start - b.start);
    const merged: { start: number; end: number }[] = [];
    for (const span of spans) {
      const previous = merged[merged.length - 1];
      if (previous !== undefined && span.start <= previous.end + tolerance) {
        previous.end = Math.max(previous.end, span.end);
      } else {
        merged.push({ ...span });
      }
    }
    for (const span of merged) boxes.push({ x: span.start, y: line.top, w: span.end - span.start, h: height });
  }
  return boxes;
}

/**
 * Narrows a box to the glyphs on its line: glyph rectangles sharing more than 35 % of the smaller height
 * and lying within the box widened by min(0.012, half its height in page-width units). The box is left
 * as it is when no glyph matches.
 */
export function snapToGlyphs(box: PageRect, glyphs: readonly PageRect[], aspect: number): PageRect {
  const reach = Math.min(0.012, box.h * aspect * 0.5);
  const left = box.x - reach;
  const right = box.x + box.w + reach;
  let first = Infinity;
  let last = -Infinity;
  for (const glyph of glyphs) {
    const overlap = verticalOverlap(box.y, box.y + box.h, glyph.y, glyph.y + glyph.h);
    if (overlap <= 0.35 * Math.min(box.h, glyph.h)) continue;
    if (glyph.x < left || glyph.x + glyph.w > right) continue;
    first = Math.min(first, glyph.x);
    last = Math.max(last, glyph.x + glyph.w);
  }
  const start = Math.max(box.x, first);
  const end = Math.min(box.x + box.w, last);
  if (!Number.isFinite(start) || !Number.isFinite(end) || end <= start) return box;
  return { ...box, x: start, w: end - start };
}

/** RGBA pixels of a region, row by row (the shape of ImageData). */
export interface PixelBlock {
  width: number;
  height: number;
  data: ArrayLike<number>;
}

function columnHasInk(block: PixelBlock, column: number): boolean {
  const { data, width, height } = block;
  for (let row = 0; row < height; row += 1) {
    const at = (row * width + column) * 4;
    const r = data[at] ?? 0;
    const g = data[at + 1] ?? 0;
    const b = data[at + 2] ?? 0;
    const a = data[at + 3] ?? 0;
    if (a <= 24) continue;
    const luminance = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const colourfulness = Math.max(r, g, b) - Math.min(r, g, b);
    if (luminance < 215 || (colourfulness > 24 && luminance < 235)) return true;
  }
  return false;
}

/**
 * The inked column span of a block, widened by `pad` columns on each side and kept inside it, as
 * [first, end) column indices; null when no column has ink.
 */
export function inkColumns(block: PixelBlock, pad: number): [number, number] | null {
  let first = -1;
  let last = -1;
  for (let column = 0; column < block.width; column += 1) {
    if (!columnHasInk(block, column)) continue;
    if (first < 0) first = column;
    last = column;
  }
  if (first < 0) return null;
  return [Math.max(0, Math.floor(first - pad)), Math.min(block.width, Math.ceil(last + 1 + pad))];
}

/** The box narrowed to the ink columns [first, end) of a block read across its whole width. */
export function narrowToColumns(box: PageRect, columns: [number, number], blockWidth: number): PageRect {
  const [first, end] = columns;
  if (blockWidth <= 0 || end <= first) return box;
  const x = box.x + (first / blockWidth) * box.w;
  const w = ((end - first) / blockWidth) * box.w;
  return w > 0 ? { ...box, x, w: Math.min(w, box.x + box.w - x) } : box;
}

/** The toolbar's anchor for a selection: its centre x, its y, and whether it sits above the selection. */
export interface ToolbarPlacement {
  x: number;
  y: number;
  above: boolean;
}

export function placeToolbar(bounds: PixelRect, windowWidth: number, windowHeight: number): ToolbarPlacement {
  const bottom = bounds.top + bounds.height;
  const above = bounds.top >= 220 || windowHeight - bottom < 220;
  const half = Math.min(225, Math.max(140, (windowWidth - 24) / 2));
  const centre = bounds.left + bounds.width / 2;
  const x = Math.min(Math.max(centre, half + 12), Math.max(half + 12, windowWidth - half - 12));
  const y = above ? Math.max(8, bounds.top - 8) : Math.min(windowHeight - 8, bottom + 8);
  return { x, y, above };
}

/** The page index (0-based) whose box is nearest to a reading line; distance 0 when the line crosses it. */
export function nearestPage(boxes: readonly { top: number; bottom: number }[], line: number): number {
  let best = 0;
  let bestDistance = Infinity;
  boxes.forEach((box, index) => {
    const distance = line < box.top ? box.top - line : line > box.bottom ? line - box.bottom : 0;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = index;
    }
  });
  return best;
}

/** Rounds a zoom scale to two decimals inside 0.5..3. */
export function clampScale(scale: number): number {
  const bounded = Math.min(3, Math.max(0.5, Number.isFinite(scale) ? scale : 1));
  return Math.round(bounded * 100) / 100;
}

/**
 * `nearestPage` over pages laid out top to bottom, reading only the boxes a binary search visits, so a
 * paper of thousands of pages costs a dozen layout reads per frame instead of thousands.
 */
export function nearestPageIn(count: number, boxOf: (index: number) => { top: number; bottom: number }, line: number): number {
  if (count <= 0) return 0;
  let low = 0;
  let high = count - 1;
  // The first page whose bottom is at or below the line; the one before it may be nearer.
  while (low < high) {
    const middle = (low + high) >> 1;
    if (boxOf(middle).bottom < line) low = middle + 1;
    else high = middle;
  }
  if (low === 0) return 0;
  const before = boxOf(low - 1);
  const at = boxOf(low);
  const distance = (box: { top: number; bottom: number }) => (line < box.top ? box.top - line : line > box.bottom ? line - box.bottom : 0);
  return distance(before) <= distance(at) ? low - 1 : low;
}
