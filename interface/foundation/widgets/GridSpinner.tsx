import { type CSSProperties, useState } from 'react';
import './widgets.css';

// Nine cells in a 3 × 3 grid light up one phase after the other. Each spinner picks its own look when it
// is created: a phase pattern (possibly mirrored), an animation style and a colour run.

/** Phase of each cell, read row by row. */
export const spinnerPatterns: readonly (readonly number[])[] = Object.freeze([
  [0, 1, 2, 7, 8, 3, 6, 5, 4],
  [0, 7, 6, 1, 8, 5, 2, 3, 4],
  [0, 1, 2, 5, 4, 3, 6, 7, 8],
  [0, 5, 6, 1, 4, 7, 2, 3, 8],
  [0, 1, 2, 1, 2, 3, 2, 3, 4],
  [2, 1, 0, 3, 2, 1, 4, 3, 2],
  [2, 1, 2, 1, 0, 1, 2, 1, 2],
  [0, 0, 0, 1, 1, 1, 2, 2, 2],
  [0, 1, 2, 0, 1, 2, 0, 1, 2],
  [0, 1, 2, 0, 1, 1, 0, 0, 0],
  [0, 1, 0, 1, 2, 1, 0, 1, 0],
  [0, 1, 0, 1, 0, 1, 0, 1, 0],
  [0, 1, 0, 1, 1, 1, 0, 1, 0],
  [0, 3, 6, 5, 1, 7, 4, 8, 2],
  [0, 4, 8, 3, 7, 2, 6, 1, 5],
  [0, 2, 1, 2, 3, 2, 1, 2, 0],
]);

export type SpinnerStyle = 'pulse' | 'flash' | 'fill' | 'pop' | 'blink';

/** Cycle time in seconds and the share of the cycle over which the phases are spread. */
export const spinnerStyles: Readonly<Record<SpinnerStyle, { cycle: number; share: number }>> = Object.freeze({
  pulse: { cycle: 1.4, share: 0.55 },
  flash: { cycle: 1.2, share: 1 },
  fill: { cycle: 1.8, share: 0.5 },
  pop: { cycle: 1.3, share: 0.55 },
  blink: { cycle: 1.1, share: 1 },
});

export const spinnerColours = Object.freeze([
  '#ff3b5c',
  '#ff7a1a',
  '#ffb800',
  '#1fc16b',
  '#00c2a8',
  '#00b8d9',
  '#2f7bff',
  '#7b4dff',
  '#ff2fa6',
] as const);

/** The pattern run backwards: each phase becomes the largest phase minus itself. */
export function mirrorPattern(pattern: readonly number[]): number[] {
  const last = Math.max(...pattern);
  return pattern.map((phase) => last - phase);
}

/** Number of phases of a pattern (its phases run from 0 to the largest). */
export function phaseCount(pattern: readonly number[]): number {
  return Math.max(...pattern) + 1;
}

/**
 * Animation delay of a cell in seconds: phase × (cycle × share ÷ phases) − cycle. The delay is negative,
 * so every cell is already mid-cycle on the first frame instead of waiting in turn.
 */
export function cellDelay(phase: number, style: SpinnerStyle, phases: number): number {
  const { cycle, share } = spinnerStyles[style];
  return phase * ((cycle * share) / phases) - cycle;
}

function hexChannels(hex: string): [number, number, number] {
  const value = Number.parseInt(hex.slice(1), 16);
  return [(value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff];
}

/** `from` mixed with `to` in the proportion `amount` (0 gives `from`, 1 gives `to`), as #rrggbb. */
export function mixColours(from: string, to: string, amount: number): string {
  const a = hexChannels(from);
  const b = hexChannels(to);
  return `#${a
    .map((channel, index) => Math.round(channel + ((b[index] ?? 0) - channel) * amount))
    .map((channel) => channel.toString(16).padStart(2, '0'))
    .join('')}`;
}

export interface SpinnerLook {
  phases: number[];
  style: SpinnerStyle;
  startColour: string;
  endColour: string;
}

const styleNames = Object.keys(spinnerStyles) as SpinnerStyle[];
const endColourSteps = [-2, -1, 1, 2];

function pick<T>(list: readonly T[], random: () => number): T {
  return list[Math.min(list.length - 1, Math.floor(random() * list.length))] as T;
}

/** Chooses a look: pattern, mirrored half the time, style, start colour and (half the time) an end colour. */
export function pickSpinnerLook(random: () => number = Math.random): SpinnerLook {
  const pattern = pick(spinnerPatterns, random);
  const phases = random() < 0.5 ? mirrorPattern(pattern) : [...pattern];
  const style = pick(styleNames, random);
  const startIndex = Math.floor(random() * spinnerColours.length) % spinnerColours.length;
  const startColour = spinnerColours[startIndex] as string;
  let endColour = startColour;
  if (random() < 0.5) {
    const step = pick(endColourSteps, random);
    const count = spinnerColours.length;
    endColour = spinnerColours[(((startIndex + step) % count) + count) % count] as string;
  }
  return { phases, style, startColour, endColour };
}

/** Colour and delay of every cell of a look. */
export function spinnerCells(look: SpinnerLook): { colour: string; delay: number }[] {
  const phases = phaseCount(look.phases);
  const last = phases - 1;
  return look.phases.map((phase) => ({
    colour: mixColours(look.startColour, look.endColour, last === 0 ? 0 : phase / last),
    delay: cellDelay(phase, look.style, phases),
  }));
}

export interface GridSpinnerProps {
  /** Announced as a status when given (and shown beside the grid when `showLabel`). */
  label?: string;
  showLabel?: boolean;
  /** Side of the grid in CSS pixels; 28 when not given. */
  size?: number;
  className?: string;
}

/** The loading indicator used across the interface. */
export function GridSpinner({ label, showLabel = false, size, className }: GridSpinnerProps) {
  const [look] = useState(pickSpinnerLook);
  const { cycle } = spinnerStyles[look.style];
  const grid = (
    <span
      className="grid-spinner"
      data-style={look.style}
      style={size === undefined ? undefined : ({ '--grid-spinner-size': `${size}px` } as CSSProperties)}
      aria-hidden="true"
    >
      {spinnerCells(look).map((cell, index) => (
        <span
          // The cells never reorder: the index is their identity.
          key={index}
          className="grid-spinner-cell"
          style={{
            color: cell.colour,
            animationName: `grid-spinner-${look.style}`,
            animationDuration: `${cycle}s`,
            animationDelay: `${cell.delay.toFixed(3)}s`,
            animationTimingFunction: look.style === 'blink' || look.style === 'flash' ? 'steps(1, end)' : 'ease-in-out',
          }}
        />
      ))}
    </span>
  );
  const classes = className === undefined ? 'grid-spinner-wrap' : `grid-spinner-wrap ${className}`;
  if (label === undefined || label === '') {
    return (
      <span className={classes} aria-hidden="true">
        {grid}
      </span>
    );
  }
  return (
    <span className={classes} role="status">
      {grid}
      <span className={showLabel ? 'grid-spinner-label' : 'visually-hidden'}>{label}</span>
    </span>
  );
}
