// The open papers above the reader: one tab per paper with its close button.
import type { KeyboardEvent } from 'react';
import { Icon } from '../../foundation/widgets';
import type { OpenPaper } from './context';
import { restoringLabel } from './ReaderColumn';
import { tabLabel } from './tabs';

export interface TabStripProps {
  tabs: OpenPaper[];
  activeId: number | null;
  restoring: ReadonlySet<number>;
  onSelect: (tab: OpenPaper) => void;
  onClose: (id: number) => void;
}

export const closeTabLabel = (label: string) => `关闭「${label}」`;

export function TabStrip({ tabs, activeId, restoring, onSelect, onClose }: TabStripProps) {
  // Arrow keys move between tabs, as in any tab list.
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowLeft' && event.key !== 'ArrowRight') return;
    const index = tabs.findIndex((tab) => tab.id === activeId);
    const next = tabs[index + (event.key === 'ArrowRight' ? 1 : -1)];
    if (next === undefined) return;
    event.preventDefault();
    onSelect(next);
    const button = event.currentTarget.querySelector<HTMLElement>(`[data-tab-id="${next.id}"]`);
    button?.focus();
  };

  return (
    <div className="ws-tabs" role="tablist" aria-label="已打开文献" onKeyDown={onKeyDown}>
      {tabs.map((tab) => {
        const active = tab.id === activeId;
        const pending = restoring.has(tab.id);
        const label = pending ? restoringLabel : tabLabel(tab);
        return (
          <div key={tab.id} className={active ? 'ws-tab is-active' : 'ws-tab'}>
            <button
              type="button"
              role="tab"
              className="ws-tab-label"
              aria-selected={active}
              tabIndex={active ? 0 : -1}
              data-tab-id={tab.id}
              data-no-localize={pending ? undefined : true}
              title={pending ? undefined : label}
              onClick={() => onSelect(tab)}
            >
              <Icon name={tab.localFile === undefined ? 'file' : 'upload'} size={14} />
              <span>{label}</span>
            </button>
            <button
              type="button"
              className="ws-tab-close"
              aria-label={closeTabLabel(label)}
              title="关闭标签页"
              onClick={() => onClose(tab.id)}
            >
              <Icon name="x" size={13} />
            </button>
          </div>
        );
      })}
    </div>
  );
}
