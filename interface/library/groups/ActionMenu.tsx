import { type KeyboardEvent, type RefObject, useEffect, useRef } from 'react';

export interface ActionMenuItem {
  label: string;
  danger?: boolean;
  onSelect: () => void;
}

export interface ActionMenuProps {
  items: readonly ActionMenuItem[];
  /** The button that opened the menu; focus goes back to it on Escape. */
  anchor: RefObject<HTMLButtonElement | null>;
  onClose: () => void;
}

/**
 * A row's action menu. Its first item takes the focus when it opens; Escape closes it and returns the
 * focus to the opening button; a pointer press anywhere outside the menu and that button closes it.
 */
export function ActionMenu({ items, anchor, onClose }: ActionMenuProps) {
  const menuRef = useRef<HTMLDivElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    menuRef.current?.querySelector<HTMLButtonElement>('[role="menuitem"]')?.focus();
    const onPointerDown = (event: Event) => {
      const target = event.target instanceof Node ? event.target : null;
      if (target !== null && (menuRef.current?.contains(target) || anchor.current?.contains(target))) return;
      closeRef.current();
    };
    document.addEventListener('pointerdown', onPointerDown, true);
    return () => document.removeEventListener('pointerdown', onPointerDown, true);
  }, [anchor]);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const buttons = [...(menuRef.current?.querySelectorAll<HTMLButtonElement>('[role="menuitem"]') ?? [])];
    const index = buttons.findIndex((button) => button === document.activeElement);
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      closeRef.current();
      anchor.current?.focus();
    } else if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
      event.preventDefault();
      const step = event.key === 'ArrowDown' ? 1 : -1;
      buttons[(index + step + buttons.length) % buttons.length]?.focus();
    }
  };

  return (
    <div
      ref={menuRef}
      className="gt-menu"
      role="menu"
      onKeyDown={onKeyDown}
      onClick={(event) => event.stopPropagation()}
    >
      {items.map((item) => (
        <button
          key={item.label}
          type="button"
          role="menuitem"
          className={item.danger ? 'gt-menu-item gt-menu-danger' : 'gt-menu-item'}
          onClick={() => {
            closeRef.current();
            item.onSelect();
          }}
        >
          {item.label}
        </button>
      ))}
    </div>
  );
}
