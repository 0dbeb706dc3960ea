// Pure helpers of the update dialog: error texts, progress and sizes.

/** The text shown for a failure: an error's message, else the thrown value's text, trimmed. */
export function updateErrorText(error: unknown): string {
  const text = error instanceof Error ? error.message.trim() : String(error ?? '').trim();
  return text === '' ? 'Unknown updater error' : text;
}

/** Whole percent of the download, at most 100; null while the total is unknown or zero. */
export function progressPercent(received: number, total: number | null): number | null {
  if (total === null || total === 0) return null;
  return Math.min(100, Math.round((received / total) * 100));
}

const units = ['B', 'KB', 'MB', 'GB'] as const;

/** "1,023 B", "1.5 KB", "3.5 MB": steps of 1024, no decimals for bytes, at most one otherwise. */
export function formatSize(bytes: number, language: 'zh' | 'en'): string {
  if (!Number.isFinite(bytes) || bytes <= 0) return '0 B';
  let value = bytes;
  let unit = 0;
  while (value >= 1024 && unit < units.length - 1) {
    value /= 1024;
    unit += 1;
  }
  const number = new Intl.NumberFormat(language === 'en' ? 'en-US' : 'zh-CN', {
    maximumFractionDigits: unit === 0 ? 0 : 1,
  }).format(value);
  return `${number} ${units[unit]}`;
}

/** The line under the progress bar. */
export function progressLine(received: number, total: number | null, language: 'zh' | 'en'): string {
  const percent = progressPercent(received, total);
  if (percent === null || total === null) return formatSize(received, language);
  return `${percent}% · ${formatSize(received, language)} / ${formatSize(total, language)}`;
}
