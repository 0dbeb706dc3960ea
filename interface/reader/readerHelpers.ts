// Small helpers of the reader component: frames, ids, the clipboard, the embedded fit.
import { narrowWindowWidth } from './settings';

export const isNarrow = () => window.innerWidth < narrowWindowWidth;

export const nextFrame = (run: () => void) =>
  typeof window.requestAnimationFrame === 'function' ? window.requestAnimationFrame(run) : window.setTimeout(run, 16);

export function randomId(): string {
  return typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function'
    ? crypto.randomUUID()
    : `${Date.now()}-${Math.random().toString(16).slice(2)}`;
}

export async function copyText(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch {
    // Falls back to a hidden text field below.
  }
  const field = document.createElement('textarea');
  field.value = text;
  field.setAttribute('readonly', '');
  field.style.position = 'fixed';
  field.style.opacity = '0';
  document.body.append(field);
  field.select();
  try {
    document.execCommand('copy');
  } finally {
    field.remove();
  }
}

export function translationOf(value: unknown): { mode: string; text: string } | null {
  if (typeof value !== 'object' || value === null) return null;
  const { mode, text } = value as { mode?: unknown; text?: unknown };
  return typeof mode === 'string' && typeof text === 'string' ? { mode, text } : null;
}

/** The embedded scale: the column's inner width (less 2 pixels) over page 1's width, within 0.5..3. */
export function fitColumnScale(column: HTMLElement, baseWidth: number): number | null {
  if (baseWidth <= 0) return null;
  const style = window.getComputedStyle(column);
  const padding = (Number.parseFloat(style.paddingLeft) || 0) + (Number.parseFloat(style.paddingRight) || 0);
  const inner = Math.max(1, column.clientWidth - padding - 2);
  return Math.min(3, Math.max(0.5, inner / baseWidth));
}
