// The "显示列" checklist of the paper table's toolbar; a press outside it or Escape closes it.
import { useEffect, useRef, useState } from 'react';
import { Icon } from '../../foundation/widgets';
import { type PaperColumnKey, paperColumns } from './columns';

export interface ColumnPickerProps {
  visible: readonly PaperColumnKey[];
  onToggle: (key: PaperColumnKey) => void;
}

export function ColumnPicker({ visible, onToggle }: ColumnPickerProps) {
  const [open, setOpen] = useState(false);
  const wrapRef = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (!open) return;
    const onPress = (event: Event) => {
      if (!(event.target instanceof Node) || !wrapRef.current?.contains(event.target)) setOpen(false);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') setOpen(false);
    };
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('mousedown', onPress, true);
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey);
    };
  }, [open]);

  return (
    <div className="pl-columns" ref={wrapRef}>
      <button
        type="button"
        className="vm-button pl-columns-button"
        aria-expanded={open}
        aria-haspopup="true"
        onClick={() => setOpen(!open)}
      >
        <Icon name="columns" size={15} />
        显示列
      </button>
      {open && (
        <fieldset className="pl-columns-list">
          <legend className="visually-hidden">显示列</legend>
          {paperColumns.map((column) => {
            const checked = visible.includes(column.key);
            return (
              <label key={column.key} className="pl-columns-item">
                <input
                  type="checkbox"
                  checked={checked}
                  disabled={checked && visible.length <= 1}
                  onChange={() => onToggle(column.key)}
                />
                {column.header}
              </label>
            );
          })}
        </fieldset>
      )}
    </div>
  );
}
