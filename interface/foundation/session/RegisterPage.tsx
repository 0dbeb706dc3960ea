import { type FormEvent, type MouseEvent, useEffect, useState } from 'react';
import { Link } from 'react-router';
import { api } from '../api/client';
import { serviceOrigin } from '../api/base';
import { isDesktop } from '../platform';
import { openExternal } from '../platform/openExternal';
import { useAuth } from './AuthProvider';
import {
  CodeField,
  Field,
  FormMessages,
  maxPasswordLength,
  messageOf,
  minPasswordLength,
  storeDesktopApiBase,
  SubmitButton,
  useFormFeedback,
  usePageTitle,
  useRegisterOptions,
  useSendCode,
} from './formParts';

export interface RegistrationInput {
  name: string;
  password: string;
  confirmation: string;
  code: string;
  verification: boolean;
}

/** The first problem of a registration form, in the order the user is told about them; null when none. */
export function registrationProblem({ name, password, confirmation, code, verification }: RegistrationInput) {
  if (name.trim() === '') return '请填写名称';
  if (password.length < minPasswordLength) return '密码至少 8 位';
  if (password !== confirmation) return '两次输入的密码不一致';
  if (verification && code.trim() === '') return '请输入邮箱验证码';
  return null;
}

/** The legal pages: in a new tab on the web, in the system browser (through the host) on the desktop. */
function LegalLink({ path, label, onFailure }: { path: string; label: string; onFailure: () => void }) {
  const desktop = isDesktop();
  const href = desktop ? serviceOrigin() + path : path;
  const open = (event: MouseEvent<HTMLAnchorElement>) => {
    if (!desktop) return;
    event.preventDefault();
    openExternal(href).catch(onFailure);
  };
  return (
    <a href={href} target="_blank" rel="noopener noreferrer" onClick={open}>
      {label}
    </a>
  );
}

/** "/register": a new account, with an e-mail code when the service asks for one. */
export function RegisterPage() {
  usePageTitle('注册 Vellumora');
  const { register } = useAuth();
  const options = useRegisterOptions();
  const verification = options?.email_verification === true;
  const feedback = useFormFeedback();
  const [name, setName] = useState('');
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [busy, setBusy] = useState(false);
  const sendButton = useSendCode(email, api.sendVerificationCode, feedback);

  useEffect(storeDesktopApiBase, []);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    storeDesktopApiBase();
    feedback.clear();
    const problem = registrationProblem({ name, password, confirmation, code, verification });
    if (problem !== null) {
      feedback.setError(problem);
      return;
    }
    setBusy(true);
    try {
      // Signed in: the frame now opens the workspace.
      await register(email, password, name.trim(), verification ? code.trim() : '');
    } catch (error) {
      feedback.setError(messageOf(error, '注册失败'));
      setBusy(false);
    }
  };

  const legalFailure = () => feedback.setError('无法打开页面，请稍后重试');

  return (
    <>
      <form className="auth-form" aria-label="注册" onSubmit={(event) => void submit(event)}>
        <FormMessages error={feedback.error} success={feedback.success} />
        <Field label="名称" name="name" autoComplete="name" required value={name} onValue={setName} />
        <Field label="邮箱" name="email" type="email" autoComplete="email" required value={email} onValue={setEmail} />
        {verification && <CodeField value={code} onValue={setCode} button={sendButton} />}
        <Field
          label="密码（至少 8 位）"
          name="password"
          type="password"
          autoComplete="new-password"
          maxLength={maxPasswordLength}
          required
          value={password}
          onValue={setPassword}
        />
        <Field
          label="确认密码"
          name="confirmation"
          type="password"
          autoComplete="new-password"
          maxLength={maxPasswordLength}
          required
          value={confirmation}
          onValue={setConfirmation}
        />
        <p className="auth-legal">
          注册前，请阅读
          <LegalLink path="/terms" label="用户协议" onFailure={legalFailure} />和
          <LegalLink path="/privacy" label="隐私政策" onFailure={legalFailure} />
        </p>
        <SubmitButton busy={busy} label="注册" busyLabel="注册中…" />
      </form>
      <p className="auth-switch">
        已有账号？<Link to="/login">登录</Link>
      </p>
    </>
  );
}
