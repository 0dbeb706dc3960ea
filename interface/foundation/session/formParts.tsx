// Pieces shared by the sign-in, registration and password-reset screens.

import { type InputHTMLAttributes, type ReactNode, useCallback, useEffect, useId, useState } from 'react';
import type { RegisterOptions } from '../api/accountTypes';
import { apiBase, setApiBase } from '../api/base';
import { api } from '../api/client';
import { isDesktop } from '../platform';

/** One or more characters other than white space and "@", "@", the same, ".", the same. */
export const emailPattern = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export const minPasswordLength = 8;
export const maxPasswordLength = 72;
export const codeLength = 6;
export const resendSeconds = 60;

/** The message of a failure, or the screen's fallback when it has none. */
export function messageOf(error: unknown, fallback: string): string {
  return error instanceof Error && error.message.trim() !== '' ? error.message : fallback;
}

/** The navigation state the account screens understand, checked (history state may hold anything). */
export interface AccountNavigationState {
  /** In-app path to return to after signing in. */
  from?: string;
  /** Success message to show above the sign-in form. */
  notice?: string;
}

export function readNavigationState(state: unknown): AccountNavigationState {
  if (typeof state !== 'object' || state === null) return {};
  const { from, notice } = state as Record<string, unknown>;
  const result: AccountNavigationState = {};
  // Only a path inside this application: "//host" would leave it.
  if (typeof from === 'string' && from.startsWith('/') && !from.startsWith('//')) result.from = from;
  if (typeof notice === 'string' && notice !== '') result.notice = notice;
  return result;
}

/** On the desktop, stores the service base setting anew (it repairs a stale development address). */
export function storeDesktopApiBase(): void {
  if (isDesktop()) setApiBase(apiBase());
}

/** Sets the document title and keeps search engines off the page while it is shown. */
export function usePageTitle(title: string): void {
  useEffect(() => {
    const previousTitle = document.title;
    document.title = title;
    let robots = document.head.querySelector<HTMLMetaElement>('meta[name="robots"]');
    const previousRobots = robots?.content ?? null;
    if (robots === null) {
      robots = document.createElement('meta');
      robots.name = 'robots';
      document.head.appendChild(robots);
    }
    robots.content = 'noindex,nofollow';
    return () => {
      document.title = previousTitle;
      if (previousRobots === null) robots.remove();
      else robots.content = previousRobots;
    };
  }, [title]);
}

/**
 * The registration options, asked for once when the screen opens. Null until they arrive; a failed
 * request counts as "everything off" (no code field, no reset link).
 */
export function useRegisterOptions(): RegisterOptions | null {
  const [options, setOptions] = useState<RegisterOptions | null>(null);
  useEffect(() => {
    const controller = new AbortController();
    api.getRegisterOptions(controller.signal).then(
      (answer) => setOptions(answer),
      () => {
        if (!controller.signal.aborted) setOptions({ email_verification: false, password_reset: false });
      },
    );
    return () => controller.abort();
  }, []);
  return options;
}

export interface FormFeedback {
  error: string;
  success: string;
  setError: (message: string) => void;
  setSuccess: (message: string) => void;
  clear: () => void;
}

export function useFormFeedback(initialSuccess = ''): FormFeedback {
  const [error, setError] = useState('');
  const [success, setSuccess] = useState(initialSuccess);
  const clear = useCallback(() => {
    setError('');
    setSuccess('');
  }, []);
  return { error, success, setError, setSuccess, clear };
}

export interface SendCodeButtonState {
  label: string;
  disabled: boolean;
  send: () => Promise<void>;
}

/**
 * The "发送验证码" button: checks the e-mail, sends, then counts down 60 seconds before it can send
 * again. Messages go to `feedback`.
 */
export function useSendCode(
  email: string,
  sendCode: (email: string) => Promise<unknown>,
  feedback: FormFeedback,
): SendCodeButtonState {
  const [sending, setSending] = useState(false);
  const [remaining, setRemaining] = useState(0);

  useEffect(() => {
    if (remaining <= 0) return undefined;
    const timer = setTimeout(() => setRemaining((seconds) => seconds - 1), 1000);
    return () => clearTimeout(timer);
  }, [remaining]);

  const { clear, setError, setSuccess } = feedback;
  const send = useCallback(async () => {
    clear();
    if (!emailPattern.test(email)) {
      setError('请先填写正确的邮箱');
      return;
    }
    setSending(true);
    try {
      await sendCode(email);
      setSuccess('验证码已发送，请查收邮箱（10 分钟内有效）');
      setRemaining(resendSeconds);
    } catch (error) {
      setError(messageOf(error, '发送失败'));
    } finally {
      setSending(false);
    }
  }, [clear, email, sendCode, setError, setSuccess]);

  if (sending) return { label: '发送中…', disabled: true, send };
  if (remaining > 0) return { label: `${remaining}s`, disabled: true, send };
  return { label: '发送验证码', disabled: false, send };
}

type FieldProps = {
  label: string;
  value: string;
  onValue: (value: string) => void;
  /** Shown beside the input, inside the field's row (the send-code button). */
  addon?: ReactNode;
} & Omit<InputHTMLAttributes<HTMLInputElement>, 'value' | 'onChange' | 'id'>;

/** A labelled text input. */
export function Field({ label, value, onValue, addon, ...input }: FieldProps) {
  const id = useId();
  return (
    <div className="auth-field">
      <label htmlFor={id}>{label}</label>
      <div className={addon === undefined ? undefined : 'auth-field-row'}>
        <input id={id} value={value} onChange={(event) => onValue(event.target.value)} {...input} />
        {addon}
      </div>
    </div>
  );
}

/** The code input with its send button, as registration and reset use it. */
interface CodeFieldProps {
  value: string;
  onValue: (value: string) => void;
  button: SendCodeButtonState;
}

export function CodeField({ value, onValue, button }: CodeFieldProps) {
  return (
    <Field
      label="邮箱验证码"
      name="code"
      value={value}
      onValue={onValue}
      placeholder="6 位验证码"
      inputMode="numeric"
      autoComplete="one-time-code"
      maxLength={codeLength}
      required
      addon={
        <button type="button" className="auth-secondary" disabled={button.disabled} onClick={() => void button.send()}>
          {button.label}
        </button>
      }
    />
  );
}

/**
 * The error and success lines. Both regions stay in the document, so assistive technology announces
 * every new message (errors at once, successes politely).
 */
export function FormMessages({ error, success }: { error: string; success: string }) {
  return (
    <>
      <p className="auth-message auth-message-error" role="alert">
        {error}
      </p>
      <p className="auth-message auth-message-success" role="status" aria-live="polite">
        {success}
      </p>
    </>
  );
}

/** The main button; reads `busyLabel` and is disabled while `busy`. */
export function SubmitButton({ busy, label, busyLabel }: { busy: boolean; label: string; busyLabel: string }) {
  return (
    <button type="submit" className="auth-submit" disabled={busy} aria-busy={busy}>
      {busy ? busyLabel : label}
    </button>
  );
}
