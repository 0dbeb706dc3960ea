// The text-size control of AI text: 80 % to 160 % in steps of 10, 100 % by default.
import { useCallback, useState } from 'react';
import { readFontScale, readLocal, writeLocal } from '../foundation/storage';

export const fontScaleRange = { min: 80, max: 160, step: 10, initial: 100 } as const;

/** The scale one step up (+1) or down (-1), kept in range. */
export function stepFontScale(value: number, direction: 1 | -1): number {
  const next = Math.round(value / fontScaleRange.step) * fontScaleRange.step + direction * fontScaleRange.step;
  return Math.min(fontScaleRange.max, Math.max(fontScaleRange.min, next));
}

/** A scale stored under `key` as decimal text, read by the common rule. */
export function useStoredFontScale(key: string): [number, (next: number) => void] {
  const [value, setValue] = useState(() => readFontScale(readLocal(key)));
  const set = useCallback(
    (next: number) => {
      const clamped = readFontScale(String(next));
      setValue(clamped);
      writeLocal(key, String(clamped));
    },
    [key],
  );
  return [value, set];
}

export interface FontScaleControlProps {
  /** What the control sizes, e.g. "总结"; the group is named "{label}字号". */
  label: string;
  value: number;
  onChange: (value: number) => void;
}

export function FontScaleControl({ label, value, onChange }: FontScaleControlProps) {
  const { min, max, step, initial } = fontScaleRange;
  return (
    <div className="ai-font-scale" role="group" aria-label={`${label}字号`}>
      <button
        type="button"
        className="ai-font-scale-small"
        aria-label="减小字号"
        title="减小字号"
        disabled={value <= min}
        onClick={() => onChange(stepFontScale(value, -1))}
      >
        A
      </button>
      <input
        type="range"
        min={min}
        max={max}
        step={step}
        value={value}
        aria-label={`${label}字号`}
        aria-valuetext={`${value}%`}
        onChange={(event) => onChange(Number(event.target.value))}
      />
      <button
        type="button"
        className="ai-font-scale-large"
        aria-label="放大字号"
        title="放大字号"
        disabled={value >= max}
        onClick={() => onChange(stepFontScale(value, 1))}
      >
        A
      </button>
      <button
        type="button"
        className="ai-font-scale-value"
        aria-label={`当前 ${value}%，恢复默认字号`}
        title="恢复默认字号"
        disabled={value === initial}
        onClick={() => onChange(initial)}
      >
        {value}%
      </button>
    </div>
  );
}
