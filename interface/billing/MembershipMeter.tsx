// A labelled bar with the rounded percent; the value is clamped to 0..100 and a missing one counts as 0.
import { clampPercent } from './membership';
import { MeterBar } from './MeterBar';

export interface MembershipMeterProps {
  label: string;
  percent: number | null | undefined;
  note?: string;
  /** Colour level of the bar ("critical", "watch", "healthy"). */
  level?: string;
  /** Shown instead of the percent, e.g. "—" when the figure is not valid. */
  valueText?: string;
}

export function MembershipMeter({ label, percent, note, level = 'healthy', valueText }: MembershipMeterProps) {
  const value = clampPercent(percent);
  const text = valueText ?? `${Math.round(value)}%`;
  return (
    <div className={`membership-meter is-${level}`}>
      <div className="membership-meter-head">
        <span>{label}</span>
        <strong>{text}</strong>
      </div>
      <MeterBar label={label} percent={value} valueText={text} />
      {note !== undefined && <p className="membership-meter-note">{note}</p>}
    </div>
  );
}
