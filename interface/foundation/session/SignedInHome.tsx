import { useState } from 'react';
import { ThemeSwitcher } from '../appearance/ThemeSwitcher';
import { LanguageSwitcher } from '../language/LanguageSwitcher';
import { AppHeader } from '../shell/AppHeader';
import { useAuth } from './AuthProvider';
import { displayName } from './user';
import './session.css';

/** The signed-in start page until the workspace takes over "/app". */
export function SignedInHome() {
  const { user, logout } = useAuth();
  const [leaving, setLeaving] = useState(false);
  const signOut = async () => {
    setLeaving(true);
    await logout();
  };
  return (
    <div className="app-shell" data-testid="workspace">
      <AppHeader>
        <LanguageSwitcher />
        <ThemeSwitcher />
      </AppHeader>
      <main className="app-main">
        <section className="home-card account-card">
          <h1>Vellumora 文献助手</h1>
          <p className="home-lead">欢迎，{displayName(user)}</p>
          <p className="account-email">
            当前账号：<span data-testid="account-email">{user?.email}</span>
          </p>
          <button type="button" className="auth-secondary" disabled={leaving} onClick={() => void signOut()}>
            {leaving ? '正在退出…' : '退出登录'}
          </button>
        </section>
      </main>
    </div>
  );
}
