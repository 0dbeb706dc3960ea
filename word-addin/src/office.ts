// The add-in runtime around Word: start, host detection, theme and the system browser.
import { officeHost } from './word';

type OfficeStatic = {
  onReady?: (callback?: (info: { host?: string; platform?: string }) => void) => Promise<{ host?: string; platform?: string }>;
};

export type HostInfo = { inWord: boolean; platform: string };

/** Resolves once: when the runtime reports ready, or after 1.5 s at the latest. */
export function whenReady(): Promise<HostInfo> {
  const office = (globalThis as { Office?: OfficeStatic }).Office;
  return new Promise((resolve) => {
    let done = false;
    const finish = (info: { host?: string; platform?: string } | undefined) => {
      if (done) return;
      done = true;
      const inWord = info?.host === 'Word' && (globalThis as { Word?: unknown }).Word !== undefined;
      resolve({ inWord, platform: String(info?.platform ?? officeHost()?.context?.diagnostics?.platform ?? '') });
    };
    window.setTimeout(() => finish(undefined), 1500);
    office?.onReady?.().then(finish, () => finish(undefined));
  });
}

export function openInBrowser(url: string) {
  const ui = officeHost()?.context?.ui;
  if (ui !== undefined) ui.openBrowserWindow(url);
  else window.open(url, '_blank', 'noopener');
}

/** Dark when the host theme's body background is dark, else the system preference. */
export function prefersDark(): boolean {
  const background = officeHost()?.context?.officeTheme?.bodyBackgroundColor;
  const match = /^#?([0-9a-f]{2})([0-9a-f]{2})([0-9a-f]{2})$/i.exec(background ?? '');
  if (match) {
    const [r, g, b] = match.slice(1).map((part) => parseInt(part, 16)) as [number, number, number];
    return 0.299 * r + 0.587 * g + 0.114 * b < 128;
  }
  return window.matchMedia?.('(prefers-color-scheme: dark)').matches ?? false;
}
