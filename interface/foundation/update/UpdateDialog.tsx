import { type KeyboardEvent, useCallback, useEffect, useId, useRef, useState } from 'react';
import { createPortal } from 'react-dom';
import { useLanguage } from '../language';
import { isDesktop } from '../platform';
import { focusables, trapTab } from '../widgets/focus';
import { Icon } from '../widgets/Icon';
import { progressLine, progressPercent, updateErrorText } from './updateFormat';
import { checkForUpdate, closeUpdateHandle, downloadAndInstall, restartApp, type UpdateHandle } from './updater';
import './updateDialog.css';

export type UpdateStatus = 'idle' | 'checking' | 'current' | 'available' | 'downloading' | 'installed' | 'error';

/** Window event that starts an interactive check. */
export const checkForUpdatesEvent = 'vellumora:check-for-updates';

const checkTimeoutMs = 15000;
const installTimeoutMs = 120000;
const startupDelayMs = 1500;

interface Offer {
  currentVersion: string;
  version: string;
  body: string;
  date: string | null;
}

interface ViewState {
  status: UpdateStatus;
  open: boolean;
  offer: Offer | null;
  received: number;
  total: number | null;
  error: string;
}

const initialView: ViewState = { status: 'idle', open: false, offer: null, received: 0, total: null, error: '' };

// Once per interface start: set when the start-up timer fires, not when it is set.
let startupCheckDone = false;

/** Test seam: lets a test start from a fresh interface start. */
export function resetStartupCheckForTests(): void {
  startupCheckDone = false;
}

const texts: Record<Exclude<UpdateStatus, 'idle'>, { title: string; description: string }> = {
  checking: { title: '正在检查更新', description: '正在连接安全更新服务…' },
  current: { title: '当前已是最新版本', description: '无需操作，客户端之后仍会在后台自动检查。' },
  available: { title: '发现新版本', description: '' },
  downloading: { title: '发现新版本', description: '正在下载签名更新包，安装前会自动验证来源。' },
  installed: { title: '更新已安装', description: '正在重新启动 Vellumora 以完成更新…' },
  error: { title: '检查更新失败', description: '客户端未发生更改，请检查网络后重试。' },
};

function isBusy(status: UpdateStatus): boolean {
  return status === 'checking' || status === 'downloading' || status === 'installed';
}

/**
 * The update dialog, mounted once at the root. On the desktop it checks silently 1500 ms after it mounts
 * and offers a newer signed build; the window event "vellumora:check-for-updates" starts an interactive
 * check. Renders nothing in a browser and nothing while closed.
 */
export function UpdateDialog() {
  const desktop = isDesktop();
  const [view, setView] = useState<ViewState>(initialView);
  const handleRef = useRef<UpdateHandle | null>(null);
  const inProgress = useRef(false);
  const mounted = useRef(true);

  const forgetHandle = useCallback(() => {
    const handle = handleRef.current;
    handleRef.current = null;
    if (handle !== null) closeUpdateHandle(handle);
  }, []);

  const update = useCallback((change: Partial<ViewState>) => {
    if (mounted.current) setView((current) => ({ ...current, ...change }));
  }, []);

  const check = useCallback(
    async (interactive: boolean) => {
      if (inProgress.current) return;
      inProgress.current = true;
      forgetHandle();
      update({ status: 'checking', error: '', offer: null, received: 0, total: null, ...(interactive ? { open: true } : {}) });
      try {
        const handle = await checkForUpdate(checkTimeoutMs);
        if (!mounted.current) {
          if (handle !== null) closeUpdateHandle(handle);
          return;
        }
        if (handle === null) {
          update({ status: 'current' });
        } else {
          handleRef.current = handle;
          const offer = { currentVersion: handle.currentVersion, version: handle.version, body: (handle.body ?? '').trim(), date: handle.date };
          update({ status: 'available', offer, open: true });
        }
      } catch (error) {
        const text = updateErrorText(error);
        if (interactive) {
          update({ status: 'error', error: text, open: true });
        } else {
          console.warn('Automatic update check failed', text);
          update({ status: 'idle' });
        }
      } finally {
        inProgress.current = false;
      }
    },
    [forgetHandle, update],
  );

  const install = useCallback(async () => {
    const handle = handleRef.current;
    if (handle === null || inProgress.current) return;
    inProgress.current = true;
    update({ status: 'downloading', error: '', received: 0, total: null });
    try {
      await downloadAndInstall(handle, installTimeoutMs, (event) => {
        if (event.event === 'Started') update({ total: event.data.contentLength ?? null });
        else if (event.event === 'Progress') {
          if (mounted.current) setView((current) => ({ ...current, received: current.received + event.data.chunkLength }));
        }
      });
      handleRef.current = null;
      update({ status: 'installed' });
      await restartApp();
    } catch (error) {
      update({ status: 'error', error: updateErrorText(error) });
      inProgress.current = false;
    }
  }, [update]);

  const statusRef = useRef<UpdateStatus>(view.status);
  statusRef.current = view.status;
  const close = useCallback(() => {
    if (isBusy(statusRef.current)) return;
    forgetHandle();
    update({ open: false, status: 'idle', error: '' });
  }, [forgetHandle, update]);

  // The silent start-up check and the interactive-check event; the handle goes with the component.
  useEffect(() => {
    mounted.current = true;
    if (!desktop) return;
    const onRequest = () => void check(true);
    window.addEventListener(checkForUpdatesEvent, onRequest);
    const timer = startupCheckDone
      ? undefined
      : window.setTimeout(() => {
          startupCheckDone = true;
          void check(false);
        }, startupDelayMs);
    return () => {
      mounted.current = false;
      window.removeEventListener(checkForUpdatesEvent, onRequest);
      if (timer !== undefined) window.clearTimeout(timer);
      forgetHandle();
    };
  }, [desktop, check, forgetHandle]);

  if (!desktop || !view.open || view.status === 'idle') return null;
  return createPortal(<UpdateDialogContent view={view} onClose={close} onInstall={() => void install()} onRetry={() => void check(true)} />, document.body);
}

interface ContentProps {
  view: ViewState;
  onClose: () => void;
  onInstall: () => void;
  onRetry: () => void;
}

function UpdateDialogContent({ view, onClose, onInstall, onRetry }: ContentProps) {
  const { language } = useLanguage();
  const dialogRef = useRef<HTMLDivElement>(null);
  const titleId = useId();
  const descriptionId = useId();
  const status = view.status as Exclude<UpdateStatus, 'idle'>;
  const busy = isBusy(status);
  const { title } = texts[status];
  const description =
    status === 'available' && view.offer !== null
      ? `可更新至 ${view.offer.version}，当前版本为 ${view.offer.currentVersion}。`
      : texts[status].description;

  useEffect(() => {
    const opener = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const dialog = dialogRef.current;
    if (dialog !== null) (dialog.querySelector<HTMLElement>('.update-primary') ?? focusables(dialog)[0] ?? dialog).focus();
    return () => {
      if (opener?.isConnected) opener.focus();
    };
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopPropagation();
      onClose();
    } else if (event.key === 'Tab' && dialogRef.current !== null) {
      trapTab(event, dialogRef.current);
    }
  };

  const icon = status === 'current' ? 'check' : status === 'error' ? 'refresh' : 'download';
  const percent = progressPercent(view.received, view.total);

  return (
    <div
      className="update-dialog-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={dialogRef}
        className="update-dialog"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={descriptionId}
        aria-busy={busy || undefined}
        tabIndex={-1}
        onKeyDown={onKeyDown}
        data-testid="update-dialog"
        data-status={status}
      >
        {!busy && (
          <button type="button" className="update-dialog-close" aria-label="关闭更新窗口" onClick={onClose}>
            <Icon name="x" size={16} />
          </button>
        )}
        <span className={busy ? 'update-dialog-icon update-dialog-icon-busy' : 'update-dialog-icon'} aria-hidden="true">
          <Icon name={icon} size={22} />
        </span>
        <p className="update-dialog-kicker">Vellumora Desktop</p>
        <h2 id={titleId}>{title}</h2>
        <p id={descriptionId} className="update-dialog-description">
          {description}
        </p>

        {(status === 'available' || status === 'downloading') && view.offer !== null && (
          <section className="update-release">
            <p className="update-release-version">
              <span>版本</span> <strong data-no-localize>{view.offer.version}</strong>
              {view.offer.date !== null && <ReleaseDate date={view.offer.date} language={language} />}
            </p>
            {view.offer.body === '' ? <p className="update-release-notes">性能与稳定性改进。</p> : <p className="update-release-notes" data-no-localize>{view.offer.body}</p>}
          </section>
        )}

        {status === 'downloading' && (
          <div className="update-progress">
            <div
              className={percent === null ? 'update-progress-bar update-progress-indeterminate' : 'update-progress-bar'}
              role="progressbar"
              aria-label="下载进度"
              aria-valuemin={0}
              aria-valuemax={100}
              aria-valuenow={percent ?? undefined}
            >
              <span style={percent === null ? undefined : { width: `${percent}%` }} />
            </div>
            <p className="update-progress-line">
              <span>下载并验证中</span> <span data-no-localize>{progressLine(view.received, view.total, language)}</span>
            </p>
          </div>
        )}

        {status === 'error' && (
          <p className="update-dialog-error" data-no-localize role="alert">
            {view.error}
          </p>
        )}

        <footer className="update-dialog-actions">
          {busy && (
            <button type="button" className="btn btn-primary" disabled>
              请稍候…
            </button>
          )}
          {status === 'current' && (
            <button type="button" className="btn btn-primary update-primary" onClick={onClose}>
              完成
            </button>
          )}
          {status === 'available' && (
            <>
              <button type="button" className="btn" onClick={onClose}>
                稍后
              </button>
              <button type="button" className="btn btn-primary update-primary" onClick={onInstall}>
                下载并安装
              </button>
            </>
          )}
          {status === 'error' && (
            <>
              <button type="button" className="btn" onClick={onClose}>
                关闭
              </button>
              <button type="button" className="btn btn-primary update-primary" onClick={onRetry}>
                重新检查
              </button>
            </>
          )}
        </footer>
      </div>
    </div>
  );
}

function ReleaseDate({ date, language }: { date: string; language: 'zh' | 'en' }) {
  const parsed = new Date(date);
  if (Number.isNaN(parsed.getTime())) return null;
  const text = parsed.toLocaleDateString(language === 'en' ? 'en-US' : 'zh-CN', { year: 'numeric', month: 'long', day: 'numeric' });
  return (
    <span className="update-release-date" data-no-localize>
      {text}
    </span>
  );
}
