// The plan badge: "FREE", "PRO" (with a diamond) or "MAX" (with a four-pointed star).
import { planDisplayName } from './membership';

export interface MembershipBadgeProps {
  plan: string;
  small?: boolean;
  /** The free plan shows a badge only when this is set. */
  showFree?: boolean;
}

const glyphs: Readonly<Record<string, string>> = { plus: '◆', pro: '✦' };

export function MembershipBadge({ plan, small = false, showFree = false }: MembershipBadgeProps) {
  if (plan === 'free' && !showFree) return null;
  const name = planDisplayName(plan);
  const classes = ['membership-badge', `is-${plan}`];
  if (small) classes.push('is-small');
  const glyph = glyphs[plan];
  return (
    <span className={classes.join(' ')} title={`Vellumora ${name}`} data-no-localize="">
      {glyph !== undefined && (
        <span className="membership-badge-glyph" aria-hidden="true">
          {glyph}
        </span>
      )}
      {plan === 'free' ? 'FREE' : name.toUpperCase()}
    </span>
  );
}
