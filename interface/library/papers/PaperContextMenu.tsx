// The row menu ("重命名", "编辑中文标题"), opened at the pointer or, from the keyboard, beside the row.
// It closes on a press outside it, any scroll, Escape or a window resize.
import { type KeyboardEvent, useEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import { clamp } from '../../foundation/storage';

export type PaperMenuAction = 'rename' | 'edit-title-zh';

const menuItems: readonly { action: PaperMenuAction; label: string }[] = [
  { action: 'rename', label: '重命名' },
  { action: 'edit-title-zh', label: '编辑中文标题' },
];

/** Room the menu needs inside the window, in pixels, beyond its 8-pixel margin. */
const menuReach = { width: 196, height: 110 };
const windowMargin = 8;

/** The menu's top-left corner for a wanted point, kept inside the window. */
export function clampMenuPosition(
  x: number,
  y: number,
  windowWidth: number,
  windowHeight: number,
): { x: number; y: number } {
  return {
    x: clamp(x, windowMargin, Math.max(windowMargin, windowWidth - menuReach.width)),
    y: clamp(y, windowMargin, Math.max(windowMargin, windowHeight - menuReach.height)),
  };
}

/** Offset from a row's top-left corner of a menu opened from the keyboard. */
export const keyboardMenuOffset = { x: 42, y: 28 };

export interface PaperContextMenuProps {
  x: number;
  y: number;
  onChoose: (action: PaperMenuAction) => void;
  onClose: () => void;
}

export function PaperContextMenu({ x, y, onChoose, onClose }: PaperContextMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    menuRef.current?.querySelector<HTMLElement>('[role="menuitem"]')?.focus();
    const close = () => closeRef.current();
    const onPress = (event: Event) => {
      if (!(event.target instanceof Node) || !menuRef.current?.contains(event.target)) close();
    };
    const onKey = (event: globalThis.KeyboardEvent) => {
      if (event.key === 'Escape') close();
    };
    document.addEventListener('pointerdown', onPress, true);
    document.addEventListener('mousedown', onPress, true);
    document.addEventListener('keydown', onKey, true);
    window.addEventListener('scroll', close, true);
    window.addEventListener('resize', close);
    return () => {
      document.removeEventListener('pointerdown', onPress, true);
      document.removeEventListener('mousedown', onPress, true);
      document.removeEventListener('keydown', onKey, true);
      window.removeEventListener('scroll', close, true);
      window.removeEventListener('resize', close);
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return;
    event.preventDefault();
    const items = [...(menuRef.current?.querySelectorAll<HTMLElement>('[role="menuitem"]') ?? [])];
    const at = items.indexOf(document.activeElement as HTMLElement);
    const step = event.key === 'ArrowDown' ? 1 : -1;
    items[(at + step + items.length) % items.length]?.focus();
  };

  const position = clampMenuPosition(x, y, window.innerWidth, window.innerHeight);
  return createPortal(
    <div
      ref={menuRef}
      className="pl-menu"
      role="menu"
      style={{ left: position.x, top: position.y }}
      onKeyDown={onKeyDown}
      onContextMenu={(event) => event.preventDefault()}
    >
      {menuItems.map((item) => (
        <button
          key={item.action}
          type="button"
          role="menuitem"
          className="pl-menu-item"
          onClick={() => onChoose(item.action)}
        >
          {item.label}
        </button>
      ))}
    </div>,
    document.body,
  );
}
