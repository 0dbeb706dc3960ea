import { type RefObject, useEffect, useRef, useState } from 'react';
import type { PDFDocumentProxy } from '../engine';
import { noteLabel, type SharedNote, sharedNotesOf } from './sharedNotes';

interface PlacedNote {
  note: SharedNote;
  left: number;
  top: number;
}

interface SharedPageProps {
  document: PDFDocumentProxy;
  pageNumber: number;
  zoom: number;
  scroller: RefObject<HTMLDivElement | null>;
}

/** Pages 1 and 2 draw at once; the others once they come within 900 pixels of the visible area. */
function useNear(element: RefObject<HTMLElement | null>, scroller: RefObject<HTMLElement | null>, eager: boolean): boolean {
  const [near, setNear] = useState(eager);
  useEffect(() => {
    if (near || element.current === null) return undefined;
    if (typeof IntersectionObserver === 'undefined') {
      setNear(true);
      return undefined;
    }
    const observer = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && setNear(true), {
      root: scroller.current,
      rootMargin: '900px 0px',
    });
    observer.observe(element.current);
    return () => observer.disconnect();
  }, [near, element, scroller]);
  return near;
}

/** One page of the shared paper: canvas, selectable text and the read-only notes. */
export function SharedPage({ document, pageNumber, zoom, scroller }: SharedPageProps) {
  const frame = useRef<HTMLDivElement>(null);
  const canvas = useRef<HTMLCanvasElement>(null);
  const textLayer = useRef<HTMLDivElement>(null);
  const near = useNear(frame, scroller, pageNumber <= 2);
  const [size, setSize] = useState<{ width: number; height: number } | null>(null);
  const [notes, setNotes] = useState<PlacedNote[]>([]);

  useEffect(() => {
    if (!near) return undefined;
    let cancelled = false;
    let cancelRender: (() => void) | null = null;
    let textLayerTask: { cancel: () => void } | null = null;
    (async () => {
      const engine = await import('../engine');
      const page = await document.getPage(pageNumber);
      if (cancelled) return;
      const viewport = page.getViewport({ scale: zoom });
      setSize({ width: viewport.width, height: viewport.height });
      const target = canvas.current;
      if (target === null) return;
      const ratio = Math.min(window.devicePixelRatio || 1, 2);
      target.width = Math.floor(viewport.width * ratio);
      target.height = Math.floor(viewport.height * ratio);
      target.style.width = `${viewport.width}px`;
      target.style.height = `${viewport.height}px`;
      const task = page.render({
        canvas: target,
        viewport,
        transform: ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0],
      });
      cancelRender = () => task.cancel();
      await task.promise;
      if (cancelled || textLayer.current === null) return;
      textLayer.current.replaceChildren();
      const pageFrame = frame.current;
      pageFrame?.style.setProperty('--scale-factor', String(zoom));
      pageFrame?.style.setProperty('--user-unit', String(viewport.userUnit ?? 1));
      pageFrame?.style.setProperty('--total-scale-factor', 'calc(var(--scale-factor) * var(--user-unit))');
      const layer = new engine.TextLayer({
        textContentSource: page.streamTextContent(),
        container: textLayer.current,
        viewport,
      });
      textLayerTask = layer;
      await layer.render();
      const annotations = await page.getAnnotations({ intent: 'display' });
      if (cancelled) return;
      setNotes(
        sharedNotesOf(annotations).map((note) => {
          const [x1, y1, x2, y2] = viewport.convertToViewportRectangle(note.rect);
          return { note, left: Math.min(x1, x2), top: Math.min(y1, y2) };
        }),
      );
    })().catch(() => undefined); // a cancelled render is the normal end of a zoom change or of leaving
    return () => {
      cancelled = true;
      cancelRender?.();
      textLayerTask?.cancel();
    };
  }, [document, pageNumber, zoom, near]);

  return (
    <div
      ref={frame}
      className="shared-page"
      aria-label={`第 ${pageNumber} 页`}
      role="group"
      style={size === null ? { width: 600 * zoom, height: 800 * zoom } : { width: size.width, height: size.height }}
    >
      <canvas ref={canvas} />
      <div ref={textLayer} className="textLayer" />
      <div className="shared-notes" aria-label="只读批注">
        {notes.map(({ note, left, top }, i) => (
          <span
            key={i}
            className="shared-note"
            role="note"
            tabIndex={0}
            aria-label={noteLabel(note.contents)}
            aria-readonly="true"
            title={note.contents}
            style={{ left, top }}
          >
            <svg aria-hidden="true" viewBox="0 0 16 16" width="18" height="18">
              <path d="M3 2h10v9H8l-3 3v-3H3z" fill="#a16207" />
            </svg>
          </span>
        ))}
      </div>
      <span className="shared-page-number">{pageNumber}</span>
    </div>
  );
}
