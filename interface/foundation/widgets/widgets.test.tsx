import { fireEvent, render, screen } from '@testing-library/react';
import { createMemoryRouter, Link, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { buildSettings } from '../generated/buildSettings';
import { addRipple, installButtonRipple } from './buttonRipple';
import {
  cellDelay,
  GridSpinner,
  mirrorPattern,
  phaseCount,
  pickSpinnerLook,
  spinnerCells,
  spinnerColours,
  spinnerPatterns,
} from './GridSpinner';
import { Icon, iconNames } from './Icon';
import { canonicalUrl, defaultPageTitle, PageHead } from './PageHead';

/** A random source that plays back the given numbers. */
const scripted = (...values: number[]) => {
  let index = 0;
  return () => values[index++] ?? 0;
};

describe('GridSpinner', () => {
  it.each([
    // phase, style, phases → delay in seconds: phase × (cycle × share ÷ phases) − cycle
    [0, 'pulse', 9, -1.4],
    [8, 'pulse', 9, 8 * ((1.4 * 0.55) / 9) - 1.4],
    [4, 'flash', 5, 4 * (1.2 / 5) - 1.2],
    [2, 'fill', 3, 2 * ((1.8 * 0.5) / 3) - 1.8],
    [1, 'pop', 2, (1.3 * 0.55) / 2 - 1.3],
    [1, 'blink', 2, 1.1 / 2 - 1.1],
  ] as const)('delays phase %i of %s over %i phases', (phase, style, phases, delay) => {
    expect(cellDelay(phase, style, phases)).toBeCloseTo(delay, 10);
  });

  it.each([
    [[0, 1, 2, 7, 8, 3, 6, 5, 4], [8, 7, 6, 1, 0, 5, 2, 3, 4], 9],
    [[0, 1, 2, 1, 2, 3, 2, 3, 4], [4, 3, 2, 3, 2, 1, 2, 1, 0], 5],
    [[0, 1, 0, 1, 0, 1, 0, 1, 0], [1, 0, 1, 0, 1, 0, 1, 0, 1], 2],
  ])('mirrors %j into %j (%i phases)', (pattern, mirrored, phases) => {
    expect(mirrorPattern(pattern)).toEqual(mirrored);
    expect(phaseCount(pattern)).toBe(phases);
  });

  it('has sixteen nine-cell patterns', () => {
    expect(spinnerPatterns).toHaveLength(16);
    expect(spinnerPatterns.every((pattern) => pattern.length === 9)).toBe(true);
  });

  it('picks a pattern, mirrors it, and chooses an end colour counted cyclically from the start', () => {
    // pattern 0, mirrored, style "flash", start colour 8 (the last), end colour two places after it.
    const look = pickSpinnerLook(scripted(0, 0.1, 0.25, 8.5 / 9, 0.1, 0.99));
    expect(look).toEqual({
      phases: [8, 7, 6, 1, 0, 5, 2, 3, 4],
      style: 'flash',
      startColour: spinnerColours[8],
      endColour: spinnerColours[1],
    });
    const cells = spinnerCells(look);
    expect(cells[4]).toEqual({ colour: spinnerColours[8], delay: -1.2 });
    expect(cells[0]?.colour).toBe(spinnerColours[1]);
  });

  it('keeps the start colour as the end colour half of the time', () => {
    const look = pickSpinnerLook(scripted(0.5, 0.9, 0, 0, 0.7));
    expect(look.endColour).toBe(look.startColour);
    expect(look.phases).toEqual([...(spinnerPatterns[8] ?? [])]);
  });

  it('is a status with a label and hidden without one', () => {
    const { container, rerender } = render(<GridSpinner label="加载中…" />);
    expect(screen.getByRole('status').textContent).toBe('加载中…');
    expect(container.querySelectorAll('.grid-spinner-cell')).toHaveLength(9);
    rerender(<GridSpinner />);
    expect(screen.queryByRole('status')).toBeNull();
    expect(container.firstElementChild?.getAttribute('aria-hidden')).toBe('true');
  });
});

describe('Icon', () => {
  it('draws every name as a hidden 24 × 24 line icon', () => {
    const { container } = render(
      <>
        {iconNames.map((name) => (
          <Icon key={name} name={name} size={20} />
        ))}
      </>,
    );
    const svgs = [...container.querySelectorAll('svg')];
    expect(svgs).toHaveLength(iconNames.length);
    for (const svg of svgs) {
      expect(svg.getAttribute('viewBox')).toBe('0 0 24 24');
      expect(svg.getAttribute('stroke-width')).toBe('1.75');
      expect(svg.getAttribute('stroke-linecap')).toBe('round');
      expect(svg.getAttribute('stroke-linejoin')).toBe('round');
      expect(svg.getAttribute('aria-hidden')).toBe('true');
      expect(svg.getAttribute('width')).toBe('20');
      expect(svg.childElementCount).toBeGreaterThan(0);
    }
  });
});

describe('PageHead', () => {
  afterEach(() => {
    document.head.innerHTML = '';
    document.title = '';
  });

  const meta = (selector: string) => document.head.querySelector(selector)?.getAttribute('content');

  it('updates existing tags in place and creates missing ones', () => {
    document.head.innerHTML = '<meta name="description" content="old"><link rel="canonical" href="/old">';
    const description = document.head.querySelector('meta[name="description"]');
    const canonical = document.head.querySelector('link[rel="canonical"]');
    const router = createMemoryRouter(
      [
        { path: '/help/', element: <><PageHead title="帮助中心 - Vellumora" description="帮助" /><Link to="/terms">条款</Link></> },
        { path: '/terms', element: <PageHead noIndex /> },
      ],
      { initialEntries: ['/help/'] },
    );
    render(<RouterProvider router={router} />);
    expect(document.title).toBe('帮助中心 - Vellumora');
    expect(document.head.querySelector('meta[name="description"]')).toBe(description);
    expect(meta('meta[name="description"]')).toBe('帮助');
    expect(document.head.querySelector('link[rel="canonical"]')).toBe(canonical);
    expect(canonical?.getAttribute('href')).toBe(`${buildSettings.serviceOrigin}/help`);
    expect(meta('meta[property="og:url"]')).toBe(`${buildSettings.serviceOrigin}/help`);
    expect(meta('meta[property="og:image"]')).toBe(`${buildSettings.serviceOrigin}/icon-512.png`);
    expect(meta('meta[name="twitter:card"]')).toBe('summary');
    expect(meta('meta[name="robots"]')).toMatch(/^index,follow/);

    fireEvent.click(screen.getByText('条款'));
    expect(document.title).toBe(defaultPageTitle);
    expect(meta('meta[name="robots"]')).toBe('noindex,nofollow');
    expect(canonical?.getAttribute('href')).toBe(`${buildSettings.serviceOrigin}/terms`);
    expect(document.head.querySelectorAll('meta[name="description"]')).toHaveLength(1);
  });

  it.each([
    ['/', '/'],
    ['', '/'],
    ['//', '/'],
    ['/help///', '/help'],
    ['/share/abc', '/share/abc'],
  ])('canonical of %j ends in %j', (path, expected) => {
    expect(canonicalUrl(path, 'https://example.org')).toBe(`https://example.org${expected}`);
  });
});

describe('button ripple', () => {
  it('adds one ink span per primary press on an enabled .btn, sized to the longer side and removed after', () => {
    const uninstall = installButtonRipple();
    expect(installButtonRipple()).toBe(uninstall);
    render(
      <>
        <button type="button" className="btn">
          <span>保存</span>
        </button>
        <button type="button" className="btn" disabled>
          禁用
        </button>
        <button type="button">普通</button>
      </>,
    );
    const [enabled, disabled, plain] = screen.getAllByRole('button') as HTMLButtonElement[];
    enabled!.getBoundingClientRect = () => ({ left: 10, top: 20, width: 120, height: 40 }) as DOMRect;
    fireEvent.pointerDown(enabled!.firstChild as Element, { button: 0, clientX: 30, clientY: 30 });
    fireEvent.pointerDown(enabled!, { button: 2 });
    fireEvent.pointerDown(disabled!, { button: 0 });
    fireEvent.pointerDown(plain!, { button: 0 });
    const inks = document.querySelectorAll('.ripple-ink');
    expect(inks).toHaveLength(1);
    const ink = inks[0] as HTMLElement;
    expect(ink.parentElement).toBe(enabled);
    expect([ink.style.width, ink.style.height, ink.style.left, ink.style.top]).toEqual(['120px', '120px', '-40px', '-50px']);
    fireEvent.animationEnd(ink);
    expect(document.querySelector('.ripple-ink')).toBeNull();
    uninstall();
    fireEvent.pointerDown(enabled!, { button: 0 });
    expect(document.querySelector('.ripple-ink')).toBeNull();
  });

  it('removes the ink even when its animation never runs', () => {
    const button = document.createElement('button');
    document.body.appendChild(button);
    vi.useFakeTimers();
    try {
      addRipple(button, 0, 0);
      vi.advanceTimersByTime(1000);
      expect(button.querySelector('.ripple-ink')).toBeNull();
    } finally {
      vi.useRealTimers();
      button.remove();
    }
  });
});
