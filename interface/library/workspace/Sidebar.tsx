// The workspace sidebar: brand, mode switch, the group tree, the tools and the account area.
import { useId, useRef, useState } from 'react';
import type { OverviewView } from '../../billing/accountOverview';
import { AccountOverview } from '../../billing/AccountOverview';
import { MembershipBadge } from '../../billing/MembershipBadge';
import { usePlanBadge } from '../../billing/usePlanBadge';
import type { User } from '../../foundation/api';
import { isDesktop } from '../../foundation/platform';
import { avatarInitial, displayName } from '../../foundation/session';
import { Icon, type IconName } from '../../foundation/widgets';
import { GroupTree } from '../groups/GroupTree';
import { AccountMenu } from './AccountMenu';
import { AllowancePanel } from './AllowancePanel';
import type { UsageSummary, WorkspaceTool, WorkspaceView } from './context';
import type { FlipPhase, WorkspaceMode } from './useModeSwitch';

export interface SidebarProps {
  mode: WorkspaceMode;
  phase: FlipPhase;
  onSwitchMode: (mode: WorkspaceMode) => void;
  /** Whether the review assistant can be chosen in this build. */
  reviewAvailable: boolean;
  view: WorkspaceView;
  onOpenTool: (tool: WorkspaceTool) => void;
  onOpenTheme: () => void;
  usage: UsageSummary | null;
  user: User | null;
  onSignOut: () => Promise<void>;
}

function ToolButton({
  icon,
  label,
  active,
  onClick,
}: {
  icon: IconName;
  label: string;
  active?: boolean;
  onClick: () => void;
}) {
  return (
    <li>
      <button
        type="button"
        className={active === true ? 'ws-tool is-active' : 'ws-tool'}
        aria-current={active === true ? 'page' : undefined}
        onClick={onClick}
      >
        <Icon name={icon} size={16} />
        <span>{label}</span>
      </button>
    </li>
  );
}

type AccountSurface = { kind: 'none' } | { kind: 'menu' } | { kind: 'allowance' };

function AccountArea({ user, usage, onSignOut }: Pick<SidebarProps, 'user' | 'usage' | 'onSignOut'>) {
  const [leaving, setLeaving] = useState(false);
  // The account menu and the allowance popover exclude each other.
  const [surface, setSurface] = useState<AccountSurface>({ kind: 'none' });
  const [overview, setOverview] = useState<{ open: boolean; view: OverviewView }>({ open: false, view: 'overview' });
  const membership = usePlanBadge(user?.id ?? null);
  const area = useRef<HTMLDivElement>(null);
  const avatarButton = useRef<HTMLButtonElement>(null);
  const menuId = useId();
  const plan = membership?.plan_code ?? null;
  const showBadge = plan !== null && !(user?.role === 'admin' && plan === 'free');
  const openOverview = (view: OverviewView) => setOverview({ open: true, view });
  const signOut = async () => {
    setLeaving(true);
    try {
      await onSignOut();
    } finally {
      setLeaving(false);
    }
  };
  const menuOpen = surface.kind === 'menu';
  return (
    <div className="ws-account" ref={area}>
      <AllowancePanel
        usage={usage}
        open={surface.kind === 'allowance'}
        onOpenChange={(open) => setSurface({ kind: open ? 'allowance' : 'none' })}
        onOpenAccount={() => openOverview('overview')}
      />
      <div className="ws-account-row">
        <button
          ref={avatarButton}
          type="button"
          className="ws-avatar"
          aria-label="打开账号菜单"
          aria-expanded={menuOpen}
          aria-controls={menuOpen ? menuId : undefined}
          onClick={() => setSurface({ kind: menuOpen ? 'none' : 'menu' })}
        >
          <span aria-hidden="true">{avatarInitial(user)}</span>
        </button>
        <span className="ws-account-copy sidebar-account-copy">
          <span className="ws-account-name">
            <strong data-no-localize>{displayName(user)}</strong>
            {showBadge && <MembershipBadge plan={plan} small showFree />}
          </span>
          <small data-testid="account-email" data-no-localize>
            {user?.email}
          </small>
        </span>
      </div>
      {menuOpen && (
        <AccountMenu
          id={menuId}
          plan={plan}
          area={area}
          onClose={(refocus) => {
            setSurface({ kind: 'none' });
            if (refocus) avatarButton.current?.focus();
          }}
          onOpenAccount={openOverview}
        />
      )}
      <button type="button" className="ws-sign-out" disabled={leaving} onClick={() => void signOut()}>
        <Icon name="logOut" size={15} />
        <span>{leaving ? '正在退出…' : '退出登录'}</span>
      </button>
      <AccountOverview
        open={overview.open}
        initialView={overview.view}
        onClose={() => setOverview((current) => ({ ...current, open: false }))}
      />
    </div>
  );
}

export function Sidebar({
  mode,
  phase,
  onSwitchMode,
  reviewAvailable,
  view,
  onOpenTool,
  onOpenTheme,
  usage,
  user,
  onSignOut,
}: SidebarProps) {
  const activeTool = view.kind === 'tool' ? view.tool : null;
  return (
    <div className="ws-sidebar-inner">
      <div className="ws-brand">
        <span className="ws-brand-mark" aria-hidden="true">
          V
        </span>
        <h1 className="ws-brand-copy">
          <strong>Vellumora</strong>
          <small>Research workspace</small>
        </h1>
      </div>

      <div className="ws-mode-switch" role="group" aria-label="工作台模式" aria-busy={phase !== 'idle' || undefined}>
        <button
          type="button"
          className={mode === 'library' ? 'ws-mode is-active' : 'ws-mode'}
          aria-pressed={mode === 'library'}
          onClick={() => onSwitchMode('library')}
        >
          <Icon name="book" size={15} />
          <span>文献库</span>
        </button>
        {reviewAvailable && (
          <button
            type="button"
            className={mode === 'review' ? 'ws-mode is-active' : 'ws-mode'}
            aria-pressed={mode === 'review'}
            onClick={() => onSwitchMode('review')}
          >
            <Icon name="review" size={15} />
            <span>论文审校</span>
          </button>
        )}
      </div>

      <div className="ws-sidebar-scroll">
        {mode === 'library' && <GroupTree />}

        <section className="ws-tools" aria-labelledby="ws-tools-head">
          <h2 id="ws-tools-head" className="ws-section-head">
            工具
          </h2>
          <ul>
            <ToolButton icon="clock" label="历史记录" active={activeTool === 'history'} onClick={() => onOpenTool('history')} />
            <ToolButton icon="search" label="文献搜索" active={activeTool === 'search'} onClick={() => onOpenTool('search')} />
            {isDesktop() && (
              <ToolButton
                icon="plug"
                label="扩展中心"
                active={activeTool === 'extensions'}
                onClick={() => onOpenTool('extensions')}
              />
            )}
            <ToolButton icon="palette" label="主题" onClick={onOpenTheme} />
          </ul>
        </section>
      </div>

      <AccountArea user={user} usage={usage} onSignOut={onSignOut} />
    </div>
  );
}
