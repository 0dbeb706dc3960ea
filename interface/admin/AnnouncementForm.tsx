import { type FormEvent, useEffect, useId, useRef, useState } from 'react';
import { adminApi } from '../foundation/api/admin';
import { type Announcement, parseAnnouncement } from '../foundation/shell/announcement';

/** How long the success and error lines stay. */
export const messageLifetimeMs = 3600;
/** Longest text the service keeps. */
export const maxAnnouncementLength = 2000;

type Feedback = { kind: 'success' | 'error'; text: string } | null;

function messageOf(error: unknown): string {
  return error instanceof Error && error.message.trim() !== '' ? error.message : '保存失败';
}

/**
 * Sets the announcement every client shows: the notice, the maintenance banner and full maintenance.
 * `onSaved` gets the announcement as the service now holds it.
 */
export function AnnouncementForm({
  initial,
  onSaved,
}: {
  initial: Announcement;
  onSaved: (announcement: Announcement) => void;
}) {
  const [values, setValues] = useState<Announcement>(initial);
  const [busy, setBusy] = useState(false);
  const [feedback, setFeedback] = useState<Feedback>(null);
  const textId = useId();
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    if (feedback === null) return undefined;
    const timer = setTimeout(() => setFeedback(null), messageLifetimeMs);
    return () => clearTimeout(timer);
  }, [feedback]);

  const set = <K extends keyof Announcement>(key: K, value: Announcement[K]) =>
    setValues((current) => ({ ...current, [key]: value }));

  const submit = async (event: FormEvent<HTMLFormElement>) => {
    event.preventDefault();
    if (busy) return;
    setBusy(true);
    setFeedback(null);
    try {
      const answer = await adminApi.setAnnouncement(values);
      if (!mounted.current) return;
      onSaved(parseAnnouncement(answer) ?? values);
      setFeedback({ kind: 'success', text: '公告已保存' });
    } catch (error) {
      if (mounted.current) setFeedback({ kind: 'error', text: messageOf(error) });
    } finally {
      if (mounted.current) setBusy(false);
    }
  };

  return (
    <form className="admin-card admin-form" aria-label="公告与维护" onSubmit={(event) => void submit(event)}>
      <h2>公告与维护</h2>
      <label className="admin-check">
        <input type="checkbox" checked={values.enabled} onChange={(event) => set('enabled', event.target.checked)} />
        <span>
          显示公告
          <small>用户可以关闭公告；修改内容后会重新显示。</small>
        </span>
      </label>
      <div className="admin-field">
        <label htmlFor={textId}>公告内容</label>
        <textarea
          id={textId}
          rows={3}
          maxLength={maxAnnouncementLength}
          value={values.text}
          placeholder="例如：本周六 22:00 至 23:00 进行系统升级。"
          onChange={(event) => set('text', event.target.value)}
        />
        <small>维护期间这段文字也用作维护说明。</small>
      </div>
      <label className="admin-check">
        <input
          type="checkbox"
          checked={values.maintenance}
          onChange={(event) => set('maintenance', event.target.checked)}
        />
        <span>
          部分维护
          <small>所有页面顶部显示不可关闭的维护通知。</small>
        </span>
      </label>
      <label className="admin-check admin-check-danger">
        <input
          type="checkbox"
          checked={values.full_maintenance}
          onChange={(event) => set('full_maintenance', event.target.checked)}
        />
        <span>
          全网维护
          <small>普通用户只能看到维护页面；管理员与管理后台不受影响。</small>
        </span>
      </label>
      <div className="admin-form-footer">
        <button type="submit" className="btn btn-primary" disabled={busy} aria-busy={busy}>
          {busy ? '保存中…' : '保存公告'}
        </button>
        <p
          className={feedback?.kind === 'error' ? 'admin-message admin-message-error' : 'admin-message'}
          role={feedback?.kind === 'error' ? 'alert' : 'status'}
        >
          {feedback?.text ?? ''}
        </p>
      </div>
    </form>
  );
}
