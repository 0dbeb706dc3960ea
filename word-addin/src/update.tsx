// Self-update: the deployed pane's build (version.json) against this one's, an idle reload when a
// new one is ready, and the installer release that needs the installer to run again.
import { useCallback, useEffect, useRef, useState } from 'react';
import { citeApi, requestsInFlight, serviceOrigin } from './api';
import { openInBrowser, type HostInfo } from './office';

declare const __PANE_BUILD__: string;
/** This pane's build identifier, `{version}+{hash}` as the build writes it into version.json. */
export const paneBuild = typeof __PANE_BUILD__ === 'string' ? __PANE_BUILD__ : 'dev';
export const paneVersion = paneBuild.split('+', 1)[0] ?? paneBuild;
const justUpdatedKey = 'vmr.addinJustUpdated';
const checkEveryMs = 10 * 60 * 1000;
const idleMs = 45 * 1000;
const idleTestMs = 5 * 1000;

/** Compares dotted versions part by part as numbers, missing parts 0. */
export function compareVersions(a: string, b: string): number {
  const left = a.split('.').map((part) => Number.parseInt(part, 10) || 0);
  const right = b.split('.').map((part) => Number.parseInt(part, 10) || 0);
  for (let i = 0; i < Math.max(left.length, right.length); i += 1) {
    const difference = (left[i] ?? 0) - (right[i] ?? 0);
    if (difference !== 0) return Math.sign(difference);
  }
  return 0;
}

type Reinstall = { version: string; notes: string; download: string | null; mac: boolean };

function takeJustUpdated(): boolean {
  try {
    const flag = window.sessionStorage.getItem(justUpdatedKey) === '1';
    if (flag) window.sessionStorage.removeItem(justUpdatedKey);
    return flag;
  } catch {
    return false;
  }
}

export function useSelfUpdate(host: HostInfo, active: boolean) {
  const [ready, setReady] = useState(false);
  const [checking, setChecking] = useState(false);
  const [reinstall, setReinstall] = useState<Reinstall | null>(null);
  const [dismissed, setDismissed] = useState<string | null>(null);
  const [justUpdated] = useState(takeJustUpdated);
  const lastInput = useRef(Date.now());

  const check = useCallback(async () => {
    setChecking(true);
    try {
      const [deployed, latest] = await Promise.all([citeApi.deployedVersion(), citeApi.latest()]);
      if (deployed.build !== paneBuild) setReady(true);
      const manifest = new URLSearchParams(window.location.search).get('mv') ?? '1.0.0';
      if (latest.requires_reinstall && compareVersions(latest.version, manifest) > 0) {
        const mac = /mac/i.test(host.platform || navigator.userAgent);
        const path = mac ? latest.downloads?.macos : latest.downloads?.windows;
        setReinstall({ version: latest.version, notes: latest.notes ?? '', download: path ?? null, mac });
      }
    } catch {
      // the next check tries again
    } finally {
      setChecking(false);
    }
  }, [host.platform]);

  const reloadNow = useCallback(() => {
    try {
      window.sessionStorage.setItem(justUpdatedKey, '1');
    } catch {
      // the notice is not shown after the reload
    }
    window.location.reload();
  }, []);

  useEffect(() => {
    void check();
    const timer = window.setInterval(() => void check(), checkEveryMs);
    const visible = () => document.visibilityState === 'visible' && void check();
    document.addEventListener('visibilitychange', visible);
    return () => {
      window.clearInterval(timer);
      document.removeEventListener('visibilitychange', visible);
    };
  }, [check]);

  useEffect(() => {
    const input = () => {
      lastInput.current = Date.now();
    };
    for (const name of ['pointerdown', 'pointermove', 'keydown'] as const) window.addEventListener(name, input, true);
    return () => {
      for (const name of ['pointerdown', 'pointermove', 'keydown'] as const) window.removeEventListener(name, input, true);
    };
  }, []);

  useEffect(() => {
    if (!ready) return;
    const timer = window.setInterval(() => {
      const aiBusy = document.querySelector('[data-ai-busy="true"]') !== null;
      if (Date.now() - lastInput.current >= idleMs && !aiBusy && requestsInFlight() === 0) reloadNow();
    }, idleTestMs);
    return () => window.clearInterval(timer);
  }, [ready, reloadNow]);

  return {
    ready,
    checking,
    check,
    reloadNow,
    justUpdated,
    active,
    reinstall: reinstall !== null && reinstall.version !== dismissed ? reinstall : null,
    dismiss: () => setDismissed(reinstall?.version ?? null),
  };
}

export function UpdateBanners({ update }: { update: ReturnType<typeof useSelfUpdate> }) {
  const reinstall = update.reinstall;
  return (
    <>
      {update.ready && (
        <div className="banner" role="status">
          插件新版本已就绪，空闲时会自动刷新。
          <button type="button" onClick={update.reloadNow}>
            立即刷新
          </button>
        </div>
      )}
      {reinstall !== null && (
        <div className="banner warning" role="status">
          <strong>{`新版本 ${reinstall.version} 需要重新运行安装器`}</strong>
          {reinstall.notes !== '' && <p>{reinstall.notes}</p>}
          {reinstall.download !== null ? (
            <button type="button" onClick={() => openInBrowser(`${serviceOrigin()}${reinstall.download}`)}>
              {reinstall.mac ? '下载 Mac 安装器' : '下载 Windows 安装器'}
            </button>
          ) : (
            <>
              <p>请到 Vellumora 官网 Word 插件页下载最新安装器。</p>
              <button type="button" onClick={() => openInBrowser(`${serviceOrigin()}/word-plugin#install`)}>
                前往下载
              </button>
            </>
          )}
          <button type="button" onClick={update.dismiss}>
            稍后
          </button>
        </div>
      )}
    </>
  );
}
