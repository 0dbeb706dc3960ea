// A vertical pane separator: dragged with the pointer (captured, applied once per animation frame) or
// moved with the arrow keys. While a drag runs the document carries the "resizing" class (no text
// selection, resize cursor everywhere) and the separator its active state.
import { type KeyboardEvent, type PointerEvent, useCallback, useEffect, useRef, useState } from 'react';
import { arrowStep } from './panes';

export interface SeparatorProps {
  label: string;
  valueText: string;
  value: number;
  min: number;
  max: number;
  title: string;
  /** Called when a drag starts; remembers whatever the drag is measured from. */
  onDragStart: () => void;
  /** The pointer's horizontal movement since the drag started, at most once per frame. */
  onDrag: (deltaX: number) => void;
  /** Called once when a drag ends (released, cancelled or interrupted): the moment to store the result. */
  onDragEnd?: () => void;
  onKeyDown?: (event: KeyboardEvent<HTMLDivElement>) => void;
  onDoubleClick?: () => void;
  className?: string;
}

const resizingClass = 'resizing';

const nextFrame = (run: () => void): (() => void) => {
  if (typeof window.requestAnimationFrame === 'function') {
    const id = window.requestAnimationFrame(run);
    return () => window.cancelAnimationFrame(id);
  }
  const id = setTimeout(run, 16);
  return () => clearTimeout(id);
};

export function Separator({
  label,
  valueText,
  value,
  min,
  max,
  title,
  onDragStart,
  onDrag,
  onDragEnd,
  onKeyDown,
  onDoubleClick,
  className,
}: SeparatorProps) {
  const [active, setActive] = useState(false);
  const drag = useRef<{ pointerId: number; startX: number; lastX: number; cancelFrame: (() => void) | null } | null>(null);
  const element = useRef<HTMLDivElement>(null);
  const onDragRef = useRef(onDrag);
  onDragRef.current = onDrag;
  const onDragEndRef = useRef(onDragEnd);
  onDragEndRef.current = onDragEnd;

  const end = useCallback(() => {
    const current = drag.current;
    if (current === null) return;
    current.cancelFrame?.();
    drag.current = null;
    const separator = element.current;
    if (separator?.hasPointerCapture?.(current.pointerId)) separator.releasePointerCapture(current.pointerId);
    document.documentElement.classList.remove(resizingClass);
    setActive(false);
    onDragEndRef.current?.();
  }, []);

  // Losing the window's focus ends a drag as a release would; so does leaving the page.
  useEffect(() => {
    if (!active) return undefined;
    window.addEventListener('blur', end);
    return () => window.removeEventListener('blur', end);
  }, [active, end]);
  useEffect(() => end, [end]);

  const onPointerDown = (event: PointerEvent<HTMLDivElement>) => {
    if (event.button !== 0) return;
    event.preventDefault();
    event.currentTarget.setPointerCapture?.(event.pointerId);
    drag.current = { pointerId: event.pointerId, startX: event.clientX, lastX: event.clientX, cancelFrame: null };
    onDragStart();
    document.documentElement.classList.add(resizingClass);
    setActive(true);
  };

  const onPointerMove = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (current === null || current.pointerId !== event.pointerId) return;
    current.lastX = event.clientX;
    if (current.cancelFrame !== null) return;
    current.cancelFrame = nextFrame(() => {
      current.cancelFrame = null;
      if (drag.current === current) onDragRef.current(current.lastX - current.startX);
    });
  };

  const onPointerEnd = (event: PointerEvent<HTMLDivElement>) => {
    const current = drag.current;
    if (current === null || current.pointerId !== event.pointerId) return;
    // The release position counts even if its frame has not come yet.
    current.cancelFrame?.();
    current.cancelFrame = null;
    if (event.type === 'pointerup') onDragRef.current(event.clientX - current.startX);
    end();
  };

  return (
    <div
      ref={element}
      role="separator"
      aria-orientation="vertical"
      aria-label={label}
      aria-valuenow={Math.round(value)}
      aria-valuemin={Math.round(min)}
      aria-valuemax={Math.round(max)}
      aria-valuetext={valueText}
      title={title}
      tabIndex={0}
      className={['ws-separator', active ? 'is-active' : '', className ?? ''].filter(Boolean).join(' ')}
      onPointerDown={onPointerDown}
      onPointerMove={onPointerMove}
      onPointerUp={onPointerEnd}
      onPointerCancel={onPointerEnd}
      onLostPointerCapture={onPointerEnd}
      onKeyDown={onKeyDown}
      onDoubleClick={onDoubleClick}
    />
  );
}

export interface WidthSeparatorProps {
  label: string;
  /** Accessible value text, e.g. "预览栏宽度"; the width and "像素" are appended. */
  valueLabel: string;
  width: number;
  setWidth: (width: number) => void;
  min: number;
  max: number;
  /** Which way the pane grows: "left" for a pane right of the separator, "right" for one left of it. */
  grows: 'left' | 'right';
  title?: string;
  onDoubleClick?: () => void;
  className?: string;
}

/** A separator for a pane measured in pixels: arrow keys move it by 12, or 40 with Shift. */
export function WidthSeparator({ label, valueLabel, width, setWidth, min, max, grows, title = '拖动调整宽度', onDoubleClick, className }: WidthSeparatorProps) {
  const start = useRef(0);
  const sign = grows === 'right' ? 1 : -1;
  return (
    <Separator
      className={className}
      label={label}
      valueText={`${valueLabel} ${Math.round(width)} 像素`}
      value={width}
      min={min}
      max={max}
      title={title}
      onDragStart={() => {
        start.current = width;
      }}
      onDrag={(delta) => setWidth(start.current + sign * delta)}
      onDoubleClick={onDoubleClick}
      onKeyDown={(event) => {
        const step = arrowStep(event.key, event.shiftKey, 12, 40, grows === 'right' ? 'ArrowRight' : 'ArrowLeft');
        if (step === null) return;
        event.preventDefault();
        setWidth(width + step);
      }}
    />
  );
}
