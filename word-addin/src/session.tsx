// Sign-in state of the pane: the form, restoring a stored session, signing out.
import { useCallback, useEffect, useState } from 'react';
import { citeApi, serviceOrigin, tokens, type User } from './api';
import { openInBrowser } from './office';

export type SessionState = { phase: 'restoring' } | { phase: 'signedOut' } | { phase: 'signedIn'; user: User };

export function useSession() {
  const [state, setState] = useState<SessionState>(() => (tokens.refresh() === null ? { phase: 'signedOut' } : { phase: 'restoring' }));
  useEffect(() => {
    if (state.phase !== 'restoring') return;
    let live = true;
    citeApi
      .me()
      .then((user) => live && setState({ phase: 'signedIn', user }))
      .catch(() => {
        tokens.clear();
        if (live) setState({ phase: 'signedOut' });
      });
    return () => {
      live = false;
    };
  }, [state.phase]);
  const signIn = useCallback(async (email: string, password: string) => {
    const answer = await citeApi.login(email, password);
    tokens.set(answer.access_token, answer.refresh_token);
    setState({ phase: 'signedIn', user: await citeApi.me() });
  }, []);
  const signOut = useCallback(() => {
    const refresh = tokens.refresh();
    if (refresh !== null) citeApi.logout(refresh).catch(() => undefined);
    tokens.clear();
    setState({ phase: 'signedOut' });
  }, []);
  return { state, signIn, signOut };
}

export function SignInForm({ onSignIn }: { onSignIn: (email: string, password: string) => Promise<void> }) {
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState('');
  const submit = async (event: React.FormEvent) => {
    event.preventDefault();
    setBusy(true);
    setError('');
    try {
      await onSignIn(email.trim(), password);
    } catch (failure) {
      setError(failure instanceof Error && failure.message !== '' ? failure.message : '登录失败，请重试');
      setBusy(false);
    }
  };
  return (
    <form className="signin" onSubmit={submit}>
      <h1>欢迎回来</h1>
      <p className="muted">连接你的文献库，在 Word 中完成引用</p>
      <label>
        邮箱
        <input type="email" value={email} placeholder="name@example.com" autoComplete="email" onChange={(e) => setEmail(e.target.value)} />
      </label>
      <label>
        密码
        <input type="password" value={password} autoComplete="current-password" onChange={(e) => setPassword(e.target.value)} />
      </label>
      {error !== '' && (
        <p className="error" role="alert">
          {error}
        </p>
      )}
      <button type="submit" className="primary" disabled={busy || email.trim() === '' || password === ''}>
        {busy ? '登录中…' : '登录'}
      </button>
      <div className="links">
        <button type="button" className="link" onClick={() => openInBrowser(`${serviceOrigin()}/register`)}>
          注册账号
        </button>
        <button type="button" className="link" onClick={() => openInBrowser(`${serviceOrigin()}/reset-password`)}>
          忘记密码
        </button>
      </div>
      <p className="muted small">注册或重置密码会在浏览器中打开，完成后回到这里登录。</p>
    </form>
  );
}
