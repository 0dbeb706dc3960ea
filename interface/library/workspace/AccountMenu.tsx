// The sidebar's account menu: the cloud storage card and the entry to the account overview. It closes
// on Escape (focus back on the avatar button) and on a pointer press outside the account area.
import { type RefObject, useEffect, useRef } from 'react';
import type { OverviewView } from '../../billing/accountOverview';
import { StorageCard } from '../../billing/StorageCard';

export interface AccountMenuProps {
  id: string;
  plan: string | null;
  /** The account area: presses inside it do not close the menu. */
  area: RefObject<HTMLElement | null>;
  onClose: (refocus: boolean) => void;
  onOpenAccount: (view: OverviewView) => void;
}

export function AccountMenu({ id, plan, area, onClose, onOpenAccount }: AccountMenuProps) {
  const entry = useRef<HTMLButtonElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    entry.current?.focus();
    const onKey = (event: KeyboardEvent) => {
      if (event.key === 'Escape') closeRef.current(true);
    };
    const onPointer = (event: PointerEvent) => {
      if (event.target instanceof Node && area.current?.contains(event.target) !== true) closeRef.current(false);
    };
    window.addEventListener('keydown', onKey);
    document.addEventListener('pointerdown', onPointer);
    return () => {
      window.removeEventListener('keydown', onKey);
      document.removeEventListener('pointerdown', onPointer);
    };
  }, [area]);
  const open = (view: OverviewView) => {
    // Focus back on the avatar button first: the overview returns the focus to whatever had it.
    onClose(true);
    onOpenAccount(view);
  };
  return (
    <div className="ws-account-menu" id={id} role="group" aria-label="账号操作">
      <StorageCard plan={plan} onOpenAccount={open} />
      <button ref={entry} type="button" className="ws-account-menu-entry" onClick={() => open('overview')}>
        <strong>会员与账户</strong>
        <small>套餐、额度、空间与订单</small>
      </button>
    </div>
  );
}
