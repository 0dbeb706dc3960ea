// Shows a citation handed over by the study panels: the page is scrolled to and framed, and the quote,
// once found in the page's text layer, is boxed for ten seconds.
import { type RefObject, useEffect, useRef } from 'react';
import type { CitationTarget } from '../library/workspace/context';
import { findQuoteRanges } from './citation';
import { mergeLineBoxes, toPageFractions, type PageRect } from './geometry';
import type { PageStack } from './pageStack';

const citationDuration = 10_000;

export interface CitationOptions {
  target: CitationTarget | null;
  ready: boolean;
  embedded: boolean;
  paperId: number;
  stackRef: RefObject<PageStack | null>;
  scrollToPage: (page: number, fraction?: number, offset?: number) => void;
  /** The page the reader now shows. */
  showPage: (page: number) => void;
}

export function useCitationTarget({ target, ready, embedded, paperId, stackRef, scrollToPage, showPage }: CitationOptions) {
  const shownTarget = useRef<string | null>(null);
  const showPageRef = useRef(showPage);
  showPageRef.current = showPage;
  useEffect(() => {
    const stack = stackRef.current;
    if (embedded || target === null || target.id === shownTarget.current) return undefined;
    if (!ready || stack === null || target.paperId !== paperId) return undefined;
    if (!Number.isSafeInteger(target.page) || target.page < 1 || target.page > stack.count) return undefined;
    shownTarget.current = target.id;
    let alive = true;
    const element = stack.element(target.page);
    const overlay: HTMLElement[] = [];
    stack.render(target.page);
    scrollToPage(target.page);
    showPageRef.current(target.page);
    element?.classList.add('rd-page-focused');

    const showQuote = async () => {
      const quote = target.quote?.trim() ?? '';
      if (element === undefined || quote === '') return;
      const layer = await stack.textLayerReady(target.page, 1800);
      if (!alive || layer === null) return;
      const ranges = findQuoteRanges(layer, quote);
      const box = element.getBoundingClientRect();
      const rects: PageRect[] = [];
      for (const range of ranges) {
        for (const rect of Array.from(range.getClientRects())) {
          const fraction = toPageFractions(rect, box);
          if (fraction !== null) rects.push(fraction);
        }
      }
      const boxes = mergeLineBoxes(rects, box.height / Math.max(1, box.width));
      for (const quoteBox of boxes) {
        const mark = document.createElement('div');
        mark.className = 'rd-citation-box';
        mark.style.left = `${quoteBox.x * 100}%`;
        mark.style.top = `${quoteBox.y * 100}%`;
        mark.style.width = `${quoteBox.w * 100}%`;
        mark.style.height = `${quoteBox.h * 100}%`;
        element.append(mark);
        overlay.push(mark);
      }
      const first = boxes[0];
      if (first !== undefined) scrollToPage(target.page, first.y, 80);
    };
    void showQuote();
    const clear = () => {
      element?.classList.remove('rd-page-focused');
      overlay.forEach((mark) => mark.remove());
    };
    const timer = window.setTimeout(clear, citationDuration);
    return () => {
      alive = false;
      window.clearTimeout(timer);
      clear();
    };
  }, [target, ready, embedded, paperId, scrollToPage, stackRef]);
}
