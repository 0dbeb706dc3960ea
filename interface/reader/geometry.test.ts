import { describe, expect, it } from 'vitest';
import {
  clampScale,
  clampToPage,
  inkColumns,
  mergeLineBoxes,
  narrowToColumns,
  nearestPage,
  nearestPageIn,
  placeToolbar,
  snapToGlyphs,
  type PageRect,
} from './geometry';

const r = (x: number, y: number, w: number, h: number): PageRect => ({ x, y, w, h });
const rounded = (rects: PageRect[]) =>
  rects.map((rect) => Object.fromEntries(Object.entries(rect).map(([k, v]) => [k, Math.round(v * 1e4) / 1e4])));

describe('mergeLineBoxes', () => {
  it.each([
    { name: 'empty input', rects: [], aspect: 1.3, want: [] },
    {
      name: 'two words on a line join across a small gap',
      rects: [r(0.1, 0.1, 0.1, 0.02), r(0.205, 0.101, 0.1, 0.02)],
      aspect: 1.3,
      want: [r(0.1, 0.1, 0.205, 0.021)],
    },
    {
      name: 'a column gap wider than the tolerance keeps two boxes',
      rects: [r(0.1, 0.1, 0.3, 0.02), r(0.55, 0.1, 0.3, 0.02)],
      aspect: 1.3,
      want: [r(0.1, 0.1, 0.3, 0.02), r(0.55, 0.1, 0.3, 0.02)],
    },
    {
      name: 'lines that barely touch stay apart (overlap not above 40 %)',
      rects: [r(0.1, 0.2, 0.3, 0.02), r(0.1, 0.2125, 0.3, 0.02)],
      aspect: 1.3,
      want: [r(0.1, 0.2, 0.3, 0.02), r(0.1, 0.2125, 0.3, 0.02)],
    },
    {
      name: 'unsorted input is sorted by y then x; a superscript joins its line',
      rects: [r(0.5, 0.3, 0.1, 0.02), r(0.1, 0.1, 0.1, 0.02), r(0.2, 0.295, 0.02, 0.015), r(0.1, 0.3, 0.1, 0.02)],
      aspect: 1.3,
      want: [r(0.1, 0.1, 0.1, 0.02), r(0.1, 0.295, 0.12, 0.025), r(0.5, 0.295, 0.1, 0.025)],
    },
    {
      name: 'empty and non-finite rectangles are dropped',
      rects: [r(0.1, 0.1, 0, 0.02), r(Number.NaN, 0.1, 0.1, 0.1), r(0.3, 0.3, 0.1, 0.02)],
      aspect: 1,
      want: [r(0.3, 0.3, 0.1, 0.02)],
    },
    {
      name: 'tolerance is capped at 0.055 for very tall lines',
      rects: [r(0, 0, 0.1, 0.2), r(0.16, 0, 0.1, 0.2)],
      aspect: 1.4,
      want: [r(0, 0, 0.1, 0.2), r(0.16, 0, 0.1, 0.2)],
    },
  ])('$name', ({ rects, aspect, want }) => {
    expect(rounded(mergeLineBoxes(rects, aspect))).toEqual(rounded(want));
  });
});

describe('snapToGlyphs', () => {
  const glyphs = [r(0.1, 0.1, 0.05, 0.02), r(0.16, 0.1, 0.1, 0.02), r(0.1, 0.2, 0.5, 0.02)];
  it.each([
    { name: 'a box running past the line end narrows to the glyphs', box: r(0.1, 0.1, 0.6, 0.02), want: r(0.1, 0.1, 0.16, 0.02) },
    { name: 'a box with no glyph on its line stays', box: r(0.1, 0.5, 0.3, 0.02), want: r(0.1, 0.5, 0.3, 0.02) },
    { name: 'glyphs beyond the widened box do not count', box: r(0.1, 0.1, 0.05, 0.02), want: r(0.1, 0.1, 0.05, 0.02) },
    { name: 'the result stays inside the box', box: r(0.12, 0.2, 0.2, 0.02), want: r(0.12, 0.2, 0.2, 0.02) },
  ])('$name', ({ box, want }) => {
    expect(rounded([snapToGlyphs(box, glyphs, 1.3)])).toEqual(rounded([want]));
  });
});

function block(columns: ([number, number, number, number] | null)[], height = 3) {
  const width = columns.length;
  const data = new Uint8ClampedArray(width * height * 4);
  for (let row = 0; row < height; row += 1) {
    columns.forEach((pixel, column) => {
      const [r0, g, b, a] = pixel ?? [255, 255, 255, 255];
      data.set([r0, g, b, a], (row * width + column) * 4);
    });
  }
  return { width, height, data };
}

describe('inkColumns', () => {
  const black: [number, number, number, number] = [0, 0, 0, 255];
  const red: [number, number, number, number] = [230, 40, 40, 255];
  const paleYellow: [number, number, number, number] = [250, 245, 200, 255];
  const transparentBlack: [number, number, number, number] = [0, 0, 0, 10];
  it.each([
    { name: 'white paper has no ink', columns: [null, null, null], pad: 1, want: null },
    { name: 'dark text is ink, padded by one column', columns: [null, null, black, black, null, null], pad: 1, want: [1, 5] },
    { name: 'padding is kept inside the block', columns: [black, null, null, black], pad: 3, want: [0, 4] },
    { name: 'a colourful mid-light pixel counts', columns: [null, red, null], pad: 0, want: [1, 2] },
    { name: 'pale tint is not ink', columns: [null, paleYellow, null], pad: 1, want: null },
    { name: 'nearly transparent pixels are not ink', columns: [transparentBlack, null], pad: 1, want: null },
  ])('$name', ({ columns, pad, want }) => {
    expect(inkColumns(block(columns), pad)).toEqual(want);
  });

  it('narrows a box to the inked columns', () => {
    expect(rounded([narrowToColumns(r(0.1, 0.1, 0.4, 0.02), [10, 30], 40)])).toEqual(rounded([r(0.2, 0.1, 0.2, 0.02)]));
  });
});

describe('placement and paging', () => {
  it.each([
    { name: 'room above: opens above', bounds: { left: 400, top: 300, width: 200, height: 20 }, want: { x: 500, y: 292, above: true } },
    { name: 'near the top: opens below', bounds: { left: 400, top: 100, width: 200, height: 20 }, want: { x: 500, y: 128, above: false } },
    { name: 'near the left edge: clamped to H + 12', bounds: { left: 0, top: 300, width: 20, height: 20 }, want: { x: 237, y: 292, above: true } },
    { name: 'short window without room below: above, at least 8', bounds: { left: 400, top: 4, width: 100, height: 20 }, height: 200, want: { x: 450, y: 8, above: true } },
  ])('toolbar $name', ({ bounds, height, want }) => {
    expect(placeToolbar(bounds, 1000, height ?? 800)).toEqual(want);
  });

  it('finds the page nearest the reading line', () => {
    const boxes = [
      { top: -900, bottom: -100 },
      { top: -80, bottom: 700 },
      { top: 720, bottom: 1500 },
    ];
    expect(nearestPage(boxes, 200)).toBe(1);
    expect(nearestPage(boxes, 710)).toBe(1);
    expect(nearestPage(boxes, 719)).toBe(2);
  });

  it('finds the same page by bisection as by a full scan, at every line across a long paper', () => {
    const boxes = Array.from({ length: 37 }, (_, index) => ({ top: index * 820 - 5000, bottom: index * 820 - 5000 + 800 }));
    for (const count of [1, 2, 3, 37]) {
      const some = boxes.slice(0, count);
      for (let line = -6000; line <= 27000; line += 7) {
        expect(nearestPageIn(count, (index) => some[index]!, line)).toBe(nearestPage(some, line));
      }
    }
  });

  it.each([
    [0.49, 0.5],
    [7, 3],
    [1.1 + 0.1, 1.2],
    [Number.NaN, 1],
  ])('clampScale(%s) = %s', (input, want) => {
    expect(clampScale(input)).toBe(want);
  });

  it('clamps rectangles to the page and drops empty ones', () => {
    expect(rounded([clampToPage(r(-0.1, 0.9, 0.3, 0.2)) ?? r(0, 0, 0, 0)])).toEqual(rounded([r(0, 0.9, 0.2, 0.1)]));
    expect(clampToPage(r(1.2, 0.5, 0.1, 0.1))).toBeNull();
  });
});
