// The bar of a figure out of 100 that screen readers read as a meter: the allowance and storage bars.

export interface MeterBarProps {
  label: string;
  /** 0..100; fills the bar. */
  percent: number;
  /** What a screen reader says for the value. */
  valueText: string;
  /** The bar's class names: "<prefix>-track" and "<prefix>-fill". */
  classPrefix?: string;
}

export function MeterBar({ label, percent, valueText, classPrefix = 'membership-meter' }: MeterBarProps) {
  return (
    <span
      className={`${classPrefix}-track`}
      role="meter"
      aria-label={label}
      aria-valuemin={0}
      aria-valuemax={100}
      aria-valuenow={Math.round(percent)}
      aria-valuetext={valueText}
    >
      <span className={`${classPrefix}-fill`} style={{ width: `${percent}%` }} />
    </span>
  );
}
