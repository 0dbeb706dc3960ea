// The rail of page thumbnails. Only the thumbnails in and near the visible part of the list exist (a
// window over slots of one height, as in the paper list), and a thumbnail draws only while it is near
// the visible part and lets its canvas go when it scrolls away, so a paper of thousands of pages keeps
// few buttons and canvases alive.
import { useEffect, useRef, useState } from 'react';
import { Icon } from '../foundation/widgets';
import { useRowWindow } from '../library/papers/rowWindow';
import type { PDFDocumentProxy } from './engine/types';

export interface ThumbnailsRailProps {
  document: PDFDocumentProxy | null;
  pageCount: number;
  /** Page 1's size at scale 1, used for every placeholder. */
  baseSize: { width: number; height: number } | null;
  currentPage: number;
  width: number;
  onJump: (page: number) => void;
  onClose: () => void;
}

export const thumbnailWidthFor = (panelWidth: number) => Math.min(320, Math.max(60, panelWidth - 28));

/**
 * Pixels a thumbnail's slot takes besides the page: the number's line, the gap above it, the
 * button's padding and border, and the space to the next slot (reader.css).
 */
const slotExtra = 16 + 4 + 4 + 4 + 10;
const slotSpacing = 10;

/** The height of one thumbnail's slot in the rail for a page drawn `pageHeight` pixels high. */
export const thumbnailSlotHeight = (pageHeight: number) => Math.ceil(pageHeight) + slotExtra;

/** How long the width must rest before the thumbnails are drawn again at it. */
const redrawDelayMs = 160;

/** `value`, changing only once it has stayed the same for `delay` ms. */
function useSettled(value: number, delay: number): number {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    if (value === settled) return undefined;
    const timer = setTimeout(() => setSettled(value), delay);
    return () => clearTimeout(timer);
  }, [value, settled, delay]);
  return settled;
}

/** Empties a thumbnail holder; zero-sized canvases give their pixel memory back at once. */
function release(holder: Element): void {
  holder.querySelectorAll('canvas').forEach((canvas) => {
    canvas.width = 0;
    canvas.height = 0;
  });
  holder.replaceChildren();
}

export function ThumbnailsRail({ document: pdf, pageCount, baseSize, currentPage, width, onJump, onClose }: ThumbnailsRailProps) {
  const listRef = useRef<HTMLDivElement>(null);
  const thumbWidth = thumbnailWidthFor(width);
  // While the rail is resized the drawn thumbnails are stretched; they are drawn again once it rests.
  const drawWidth = useSettled(thumbWidth, redrawDelayMs);
  const thumbHeight = baseSize !== null ? (thumbWidth * baseSize.height) / baseSize.width : thumbWidth * 1.3;
  const slotHeight = thumbnailSlotHeight(thumbHeight);
  const { range, reveal } = useRowWindow(listRef, pageCount, slotHeight);
  const observerRef = useRef<IntersectionObserver | null>(null);

  useEffect(() => {
    const list = listRef.current;
    if (list === null || pdf === null || typeof IntersectionObserver === 'undefined') return undefined;
    let alive = true;
    const tasks = new Map<Element, { cancel: () => void }>();
    const draw = async (holder: HTMLElement) => {
      const page = Number(holder.dataset.page);
      try {
        const pdfPage = await pdf.getPage(page);
        if (!alive || !holder.isConnected) return;
        const viewport = pdfPage.getViewport({ scale: drawWidth / pdfPage.getViewport({ scale: 1 }).width });
        const ratio = Math.min(2, window.devicePixelRatio || 1);
        const canvas = document.createElement('canvas');
        canvas.width = Math.max(1, Math.floor(viewport.width * ratio));
        canvas.height = Math.max(1, Math.floor(viewport.height * ratio));
        canvas.style.width = '100%';
        canvas.style.height = '100%';
        const context = canvas.getContext('2d');
        if (context === null) return;
        const task = pdfPage.render({
          canvas,
          canvasContext: context,
          viewport,
          transform: ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0],
        });
        tasks.set(holder, task);
        await task.promise;
        tasks.delete(holder);
        if (alive && holder.dataset.wanted === '1') {
          release(holder);
          holder.replaceChildren(canvas);
        } else {
          canvas.width = 0;
          canvas.height = 0;
        }
      } catch {
        // A cancelled or failed thumbnail stays a blank placeholder.
      }
    };
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          const holder = entry.target as HTMLElement;
          if (!holder.isConnected) observer.unobserve(holder); // scrolled out of the window
          if (entry.isIntersecting && holder.isConnected) {
            if (holder.dataset.wanted === '1') continue;
            holder.dataset.wanted = '1';
            void draw(holder);
          } else if (holder.dataset.wanted === '1') {
            holder.dataset.wanted = '0';
            tasks.get(holder)?.cancel();
            tasks.delete(holder);
            release(holder);
          }
        }
      },
      { root: list, rootMargin: '240px 0px' },
    );
    list.querySelectorAll('.rd-thumb-canvas').forEach((holder) => observer.observe(holder));
    observerRef.current = observer;
    return () => {
      alive = false;
      observerRef.current = null;
      observer.disconnect();
      for (const task of tasks.values()) task.cancel();
      list.querySelectorAll<HTMLElement>('.rd-thumb-canvas').forEach((holder) => {
        holder.dataset.wanted = '0';
        release(holder);
      });
    };
  }, [pdf, pageCount, drawWidth]);

  // Thumbnails that enter the window are watched as well.
  useEffect(() => {
    const observer = observerRef.current;
    listRef.current?.querySelectorAll('.rd-thumb-canvas').forEach((holder) => observer?.observe(holder));
  }, [range]);

  useEffect(() => {
    if (currentPage >= 1 && currentPage <= pageCount) reveal(currentPage - 1);
  }, [currentPage, pageCount, reveal]);

  const pages = Array.from({ length: range.end - range.start }, (_, index) => range.start + index + 1);

  return (
    <aside className="rd-side rd-thumbnails" aria-label="页面缩略图导航" style={{ width }}>
      <div className="rd-side-head">
        <strong>页面</strong>
        <span className="rd-side-count">{`${currentPage} / ${pageCount}`}</span>
        <button type="button" className="rd-icon-button" title="隐藏页面缩略图" aria-label="隐藏页面缩略图" onClick={onClose}>
          <Icon name="x" size={14} />
        </button>
      </div>
      <div className="rd-thumb-list" ref={listRef}>
        <div className="rd-thumb-spacer" style={{ height: range.start * slotHeight }} />
        {pages.map((page) => (
          <button
            key={page}
            type="button"
            style={{ height: slotHeight - slotSpacing }}
            className={page === currentPage ? 'rd-thumb current' : 'rd-thumb'}
            aria-label={`跳转到第 ${page} 页`}
            aria-current={page === currentPage ? 'page' : undefined}
            data-thumb={page}
            onClick={() => onJump(page)}
          >
            <span className="rd-thumb-canvas" data-page={page} style={{ width: thumbWidth, height: thumbHeight }} />
            <span className="rd-thumb-number">{page}</span>
          </button>
        ))}
        <div className="rd-thumb-spacer" style={{ height: (pageCount - range.end) * slotHeight }} />
      </div>
    </aside>
  );
}
