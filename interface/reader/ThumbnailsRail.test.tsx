// The thumbnail rail of a very long paper renders a window of slots, not a button per page, and keeps
// the current page's thumbnail in it.
import { render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { ThumbnailsRail, thumbnailSlotHeight, thumbnailWidthFor } from './ThumbnailsRail';

const props = {
  document: null,
  pageCount: 2000,
  baseSize: { width: 600, height: 800 },
  width: 180,
  onJump: vi.fn(),
  onClose: vi.fn(),
};

const pageButtons = (container: HTMLElement) => [...container.querySelectorAll<HTMLButtonElement>('button[data-thumb]')];
const pageButton = (container: HTMLElement, page: number) =>
  container.querySelector<HTMLButtonElement>(`button[aria-label="跳转到第 ${page} 页"]`);

describe('ThumbnailsRail', () => {
  it('renders only the slots near the view of a 2 000-page paper, with the scroll height of all', () => {
    const { container, rerender } = render(<ThumbnailsRail {...props} currentPage={1} />);
    expect(pageButtons(container).length).toBeLessThan(60);
    expect(pageButtons(container)[0]).toBe(pageButton(container, 1));
    const slot = thumbnailSlotHeight((thumbnailWidthFor(180) * 800) / 600);
    const spacers = [...container.querySelectorAll<HTMLElement>('.rd-thumb-spacer')];
    const rendered = pageButtons(container).length;
    expect(spacers.map((spacer) => parseFloat(spacer.style.height))).toEqual([0, (2000 - rendered) * slot]);

    rerender(<ThumbnailsRail {...props} currentPage={1500} />);
    expect(pageButton(container, 1500)?.getAttribute('aria-current')).toBe('page');
    expect(pageButtons(container).length).toBeLessThan(60);
    expect(pageButton(container, 1)).toBeNull();
  });
});
