import { type FormEvent, useEffect, useState } from 'react';
import { Link, useLocation } from 'react-router';
import { useAuth } from './AuthProvider';
import {
  Field,
  FormMessages,
  messageOf,
  readNavigationState,
  storeDesktopApiBase,
  SubmitButton,
  useFormFeedback,
  usePageTitle,
  useRegisterOptions,
} from './formParts';

/** "/login": e-mail and password. Afterwards the frame returns to the page that sent the visitor here. */
export function LoginPage() {
  usePageTitle('登录 Vellumora');
  const { login } = useAuth();
  const { notice } = readNavigationState(useLocation().state);
  const options = useRegisterOptions();
  const feedback = useFormFeedback(notice ?? '');
  const [email, setEmail] = useState('');
  const [password, setPassword] = useState('');
  const [busy, setBusy] = useState(false);

  useEffect(storeDesktopApiBase, []);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    storeDesktopApiBase();
    feedback.setError('');
    setBusy(true);
    try {
      // Signed in: the frame now takes the user back to where they came from (or the workspace).
      await login(email, password);
    } catch (error) {
      feedback.setError(messageOf(error, '登录失败'));
      setBusy(false);
    }
  };

  return (
    <>
      <form className="auth-form" aria-label="登录" onSubmit={(event) => void submit(event)}>
        <FormMessages error={feedback.error} success={feedback.success} />
        <Field
          label="邮箱"
          name="email"
          type="email"
          autoComplete="username"
          required
          value={email}
          onValue={setEmail}
        />
        <Field
          label="密码"
          name="password"
          type="password"
          autoComplete="current-password"
          required
          value={password}
          onValue={setPassword}
        />
        {options?.password_reset === true && (
          <p className="auth-aside">
            <Link to="/reset-password">忘记密码？</Link>
          </p>
        )}
        <SubmitButton busy={busy} label="登录" busyLabel="登录中…" />
      </form>
      <p className="auth-switch">
        还没有账号？<Link to="/register">注册</Link>
      </p>
    </>
  );
}
