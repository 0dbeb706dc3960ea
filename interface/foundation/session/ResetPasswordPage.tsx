import { type FormEvent, useState } from 'react';
import { Link, useNavigate } from 'react-router';
import { api } from '../api/client';
import type { AccountNavigationState } from './formParts';
import {
  CodeField,
  Field,
  FormMessages,
  maxPasswordLength,
  messageOf,
  minPasswordLength,
  SubmitButton,
  useFormFeedback,
  usePageTitle,
  useSendCode,
} from './formParts';

export interface ResetInput {
  code: string;
  password: string;
  confirmation: string;
}

/** The first problem of a reset form, in the order the user is told about them; null when none. */
export function resetProblem({ code, password, confirmation }: ResetInput) {
  if (code.trim() === '') return '请输入邮箱验证码';
  if (password.length < minPasswordLength) return '新密码至少 8 位';
  if (password !== confirmation) return '两次输入的密码不一致';
  return null;
}

export const passwordResetNotice = '密码已重置，请用新密码登录';

/** "/reset-password": a new password, proven by a code sent to the account's e-mail. */
export function ResetPasswordPage() {
  usePageTitle('找回 Vellumora 密码');
  const navigate = useNavigate();
  const feedback = useFormFeedback();
  const [email, setEmail] = useState('');
  const [code, setCode] = useState('');
  const [password, setPassword] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [busy, setBusy] = useState(false);
  const sendButton = useSendCode(email, api.sendResetCode, feedback);

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    feedback.clear();
    const problem = resetProblem({ code, password, confirmation });
    if (problem !== null) {
      feedback.setError(problem);
      return;
    }
    setBusy(true);
    try {
      await api.resetPassword(email, code.trim(), password);
      const state: AccountNavigationState = { notice: passwordResetNotice };
      navigate('/login', { replace: true, state });
    } catch (error) {
      feedback.setError(messageOf(error, '重置失败'));
      setBusy(false);
    }
  };

  return (
    <>
      <form className="auth-form" aria-label="重置密码" onSubmit={(event) => void submit(event)}>
        <FormMessages error={feedback.error} success={feedback.success} />
        <Field label="邮箱" name="email" type="email" autoComplete="email" required value={email} onValue={setEmail} />
        <CodeField value={code} onValue={setCode} button={sendButton} />
        <Field
          label="新密码（至少 8 位）"
          name="password"
          type="password"
          autoComplete="new-password"
          maxLength={maxPasswordLength}
          required
          value={password}
          onValue={setPassword}
        />
        <Field
          label="确认新密码"
          name="confirmation"
          type="password"
          autoComplete="new-password"
          maxLength={maxPasswordLength}
          required
          value={confirmation}
          onValue={setConfirmation}
        />
        <SubmitButton busy={busy} label="重置密码" busyLabel="重置中…" />
      </form>
      <p className="auth-switch">
        想起来了？<Link to="/login">返回登录</Link>
      </p>
    </>
  );
}
