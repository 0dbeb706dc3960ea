// The task pane: start, sign-in, header with the account menu, self-update, tabs and notices.
import { Component, type ReactNode, useCallback, useEffect, useRef, useState } from 'react';
import type { PaperCard } from './api';
import { insertCitation, warmEngine } from './citations';
import { CitationsTab } from './CitationsTab';
import type { Notify } from './FormatPanels';
import { LibraryTab } from './LibraryTab';
import type { HostInfo } from './office';
import { SignInForm, useSession } from './session';
import { useSelfUpdate, UpdateBanners, paneVersion } from './update';

type Toast = { title: string; body?: string; kind: 'success' | 'error' | 'info'; key: number };

export class RenderGuard extends Component<{ children: ReactNode }, { failed: boolean }> {
  override state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <div className="empty" role="alert">
        <p>插件界面需要重新加载</p>
        <p className="muted small">引用数据和 Word 文档不会丢失。</p>
        <button type="button" onClick={() => window.location.reload()}>
          重新加载插件
        </button>
      </div>
    );
  }
}

function Header({ email, onSignOut, update }: { email: string | null; onSignOut: () => void; update: ReturnType<typeof useSelfUpdate> }) {
  const [menu, setMenu] = useState(false);
  return (
    <header className="header">
      <span className="logo" aria-hidden="true">
        V
      </span>
      <div className="brand">
        <strong>Vellumora</strong>
        <span className="muted small">文献引用与写作助手</span>
      </div>
      {email === null ? (
        <span className="badge">WORD</span>
      ) : (
        <div className="account">
          <button type="button" className="avatar" aria-label="账号与设置" aria-expanded={menu} onClick={() => setMenu(!menu)}>
            {email.charAt(0).toUpperCase()}
          </button>
          {menu && (
            <div className="menu" role="menu">
              <div className="muted small" data-user-content>
                {email}
              </div>
              <button type="button" role="menuitem" disabled={update.checking} onClick={() => (update.ready ? update.reloadNow() : void update.check())}>
                {update.ready ? '立即更新' : update.checking ? '正在检查…' : '检查更新'} <span className="muted small">v{paneVersion}</span>
              </button>
              <button type="button" role="menuitem" onClick={onSignOut}>
                退出登录
              </button>
            </div>
          )}
        </div>
      )}
    </header>
  );
}

export function App({ host }: { host: HostInfo }) {
  const { state, signIn, signOut } = useSession();
  const [tab, setTab] = useState<'library' | 'citations' | 'ai'>('library');
  const [toast, setToast] = useState<Toast | null>(null);
  const [inserting, setInserting] = useState(false);
  const [version, setVersion] = useState(0);
  const counter = useRef(0);
  const update = useSelfUpdate(host, state.phase === 'signedIn');
  const notify: Notify = useCallback((title, body, kind = 'info') => setToast({ title, body, kind, key: ++counter.current }), []);
  useEffect(() => {
    if (toast === null) return;
    const timer = window.setTimeout(() => setToast(null), toast.kind === 'error' ? 9000 : 4500);
    return () => window.clearTimeout(timer);
  }, [toast]);
  useEffect(() => {
    if (update.justUpdated) notify('插件已更新到最新版本', undefined, 'success');
  }, [update.justUpdated, notify]);
  useEffect(() => {
    if (state.phase !== 'signedIn' || !host.inWord) return;
    warmEngine().catch(() => undefined);
  }, [state.phase, host.inWord]);

  const insert = async (papers: PaperCard[]): Promise<boolean> => {
    if (!host.inWord) {
      notify('请在 Word 中使用', '在 Word 里打开本插件后即可插入引用。', 'error');
      return false;
    }
    if (inserting) return false;
    setInserting(true);
    try {
      await insertCitation(papers.map((paper) => paper.id));
      const first = papers[0];
      if (papers.length === 1 && first !== undefined) notify('已插入引用', first.title?.trim() || first.filename, 'success');
      else notify(`${papers.length} 篇文献合并为一处引用`, undefined, 'success');
      return true;
    } catch (failure) {
      notify('插入失败', failure instanceof Error ? failure.message : undefined, 'error');
      return false;
    } finally {
      setInserting(false);
      setVersion((v) => v + 1);
    }
  };

  return (
    <div className="pane">
      <Header email={state.phase === 'signedIn' ? state.user.email : null} onSignOut={signOut} update={update} />
      <UpdateBanners update={update} />
      {state.phase === 'restoring' && <p className="muted center">正在恢复会话…</p>}
      {state.phase === 'signedOut' && <SignInForm onSignIn={signIn} />}
      {state.phase === 'signedIn' && (
        <>
          <nav className="tabs" role="tablist">
            {(
              [
                ['library', '文献'],
                ['citations', '引用'],
                ['ai', 'AI 助手'],
              ] as const
            ).map(([id, label]) => (
              <button key={id} type="button" role="tab" aria-selected={tab === id} className={tab === id ? 'active' : ''} onClick={() => setTab(id)}>
                {label}
              </button>
            ))}
          </nav>
          <main>
            {tab === 'library' && <LibraryTab inserting={inserting} onInsert={insert} />}
            {tab === 'citations' && <CitationsTab inWord={host.inWord} notify={notify} version={version} onChanged={() => setVersion((v) => v + 1)} />}
            {tab === 'ai' && (
              <div className="empty">
                <p>AI 写作与引用助手即将上线</p>
                <p className="muted small">这里将提供 AI 写作与引用工具，敬请期待。</p>
              </div>
            )}
          </main>
        </>
      )}
      {toast !== null && (
        <div key={toast.key} className={`toast ${toast.kind}`} role={toast.kind === 'error' ? 'alert' : 'status'}>
          <strong>{toast.title}</strong>
          {toast.body !== undefined && toast.body !== '' && <p>{toast.body}</p>}
          <button type="button" onClick={() => setToast(null)}>
            关闭
          </button>
        </div>
      )}
    </div>
  );
}
