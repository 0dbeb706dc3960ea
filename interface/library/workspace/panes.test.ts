import { describe, expect, it } from 'vitest';
import { arrowStep, clampDraggedSidebar, clampPreviewWidth, clampStudyWidth, draggedSidebarPercent } from './panes';

describe('sidebar percentage while dragging', () => {
  it.each<[string, number, number, number]>([
    ['inside the range', 25, 1600, 25],
    ['never below 14 %', 5, 1600, 14],
    ['at least 220 pixels in a narrow row', 14, 1000, 22],
    ['never above 42 %', 60, 2000, 42],
    ['42 % when that leaves more than 520 pixels', 42, 1000, 42],
    ['leaves 520 pixels beside it in a small row', 40, 800, 35],
    ['a row too small for both keeps the minimum', 40, 600, 220 / 6],
  ])('%s', (_name, percent, row, expected) => {
    expect(clampDraggedSidebar(percent, row)).toBeCloseTo(expected);
  });

  it('follows the pointer from the width the drag started at', () => {
    expect(draggedSidebarPercent(320, 80, 1600)).toBeCloseTo(25);
    expect(draggedSidebarPercent(320, -400, 1600)).toBeCloseTo(14);
  });
});

describe('pixel panes', () => {
  it.each<[number, number, number]>([
    [100, 320, 320],
    [600, 600, 600],
    [2000, 980, 760],
  ])('%i px: preview %i, study %i', (width, preview, study) => {
    expect(clampPreviewWidth(width)).toBe(preview);
    expect(clampStudyWidth(width)).toBe(study);
  });

  it.each<[string, boolean, number | null]>([
    ['ArrowRight', false, 12],
    ['ArrowRight', true, 40],
    ['ArrowLeft', false, -12],
    ['ArrowUp', false, null],
  ])('%s (shift %s) moves a right-growing pane by %s', (key, shift, expected) => {
    expect(arrowStep(key, shift, 12, 40, 'ArrowRight')).toBe(expected);
  });
});
