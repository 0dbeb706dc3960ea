// The mode chips of the summary tab, and the rule that folds them into a one-line header while the
// reader scrolls down a finished summary.
import { type RefObject, useCallback, useEffect, useRef, useState } from 'react';
import { GridSpinner } from '../../foundation/widgets';
import { statusLabels, type SummaryMode, type SummaryRunState, unavailableLabel } from './records';

export interface ChipInfo {
  mode: SummaryMode;
  run: SummaryRunState | undefined;
  /** Why the mode cannot run, or null. */
  unavailable: string | null;
}

const chipStatus = ({ run, unavailable }: ChipInfo): string =>
  unavailable !== null ? unavailableLabel : statusLabels[run?.status ?? 'idle'];

interface ModePickerProps {
  chips: ChipInfo[];
  selected: string;
  collapsed: boolean;
  onSelect: (mode: string) => void;
  onExpand: () => void;
}

export function ModePicker({ chips, selected, collapsed, onSelect, onExpand }: ModePickerProps) {
  const current = chips.find((chip) => chip.mode.key === selected);
  const listRef = useRef<HTMLDivElement>(null);

  const move = (key: string) => {
    const enabled = chips.filter((chip) => chip.unavailable === null);
    const at = enabled.findIndex((chip) => chip.mode.key === selected);
    let next: ChipInfo | undefined;
    if (key === 'ArrowRight') next = enabled[(at + 1) % enabled.length];
    else if (key === 'ArrowLeft') next = enabled[(at - 1 + enabled.length) % enabled.length];
    else if (key === 'Home') next = enabled[0];
    else if (key === 'End') next = enabled[enabled.length - 1];
    if (next === undefined) return false;
    onSelect(next.mode.key);
    listRef.current?.querySelector<HTMLElement>(`[data-mode="${next.mode.key}"]`)?.focus();
    return true;
  };

  return (
    <>
      {collapsed && current !== undefined && (
        <div className="ai-mode-header">
          <strong>{current.mode.title}</strong>
          <span>{chipStatus(current)}</span>
          <button type="button" className="vm-button ai-action" onClick={onExpand}>
            展开
          </button>
        </div>
      )}
      <div
        ref={listRef}
        className="ai-mode-chips"
        role="tablist"
        aria-label="总结模式"
        hidden={collapsed}
        onKeyDown={(event) => {
          if (move(event.key)) event.preventDefault();
        }}
      >
        {chips.map((chip) => {
          const { mode, run, unavailable } = chip;
          const active = mode.key === selected;
          return (
            <button
              key={mode.key}
              type="button"
              role="tab"
              data-mode={mode.key}
              className={`ai-mode-chip${active ? ' is-active' : ''}`}
              aria-selected={active}
              tabIndex={active ? 0 : -1}
              disabled={collapsed || unavailable !== null}
              aria-label={`${mode.title}，${chipStatus(chip)}。${unavailable ?? mode.description}`}
              title={unavailable ?? mode.description}
              onClick={() => onSelect(mode.key)}
            >
              <span>{mode.title}</span>
              <small>{run?.status === 'generating' ? <GridSpinner size={12} /> : chipStatus(chip)}</small>
            </button>
          );
        })}
      </div>
    </>
  );
}

/**
 * Folds the picker once a finished summary is scrolled down past 48 px (by more than 2 px at a time),
 * keeps it folded at least 650 ms, and opens it again near the top or on a wheel turn up at the top.
 * `reset` changes with the paper, the mode and the tab, and opens it and scrolls to the top.
 * `onReopened` is called when scrolling opened it again (to focus the selected chip).
 */
export function usePickerCollapse(
  scroller: RefObject<HTMLElement | null>,
  foldable: boolean,
  reset: string,
  onReopened: () => void = () => undefined,
) {
  const [collapsed, setCollapsed] = useState(false);
  const last = useRef(0);
  const foldedAt = useRef(0);
  const reopened = useRef(onReopened);
  reopened.current = onReopened;

  const expand = useCallback(() => {
    setCollapsed(false);
  }, []);

  useEffect(() => {
    setCollapsed(false);
    last.current = 0;
    if (scroller.current !== null) scroller.current.scrollTop = 0;
  }, [reset, scroller]);

  useEffect(() => {
    const element = scroller.current;
    if (element === null) return undefined;
    const onScroll = () => {
      const top = element.scrollTop;
      const previous = last.current;
      last.current = top;
      if (!collapsed && foldable && top > 48 && top - previous > 2) {
        foldedAt.current = Date.now();
        setCollapsed(true);
      } else if (collapsed && top <= 8 && Date.now() - foldedAt.current >= 650) {
        setCollapsed(false);
        reopened.current();
      }
    };
    const onWheel = (event: WheelEvent) => {
      if (collapsed && event.deltaY < 0 && element.scrollTop <= 0 && Date.now() - foldedAt.current >= 650) {
        setCollapsed(false);
        reopened.current();
      }
    };
    element.addEventListener('scroll', onScroll, { passive: true });
    element.addEventListener('wheel', onWheel, { passive: true });
    return () => {
      element.removeEventListener('scroll', onScroll);
      element.removeEventListener('wheel', onWheel);
    };
  }, [scroller, collapsed, foldable]);

  return { collapsed, expand };
}
