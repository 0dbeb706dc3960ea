import { act, fireEvent, render } from '@testing-library/react';
import { useRef } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePickerCollapse } from './ModePicker';

function Harness({ foldable, reset, onReopened }: { foldable: boolean; reset: string; onReopened: () => void }) {
  const scroller = useRef<HTMLDivElement>(null);
  const { collapsed } = usePickerCollapse(scroller, foldable, reset, onReopened);
  return (
    <div ref={scroller} data-testid="scroller" data-collapsed={collapsed}>
      text
    </div>
  );
}

// 'jump' moves the offset without a scroll event (the wheel alone must reopen then).
type Step = ['scroll' | 'jump' | 'wheel' | 'wait', number];

describe('the mode picker folding on scroll', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const play = (steps: Step[], foldable = true) => {
    const onReopened = vi.fn();
    const view = render(<Harness foldable={foldable} reset="paper-1:academic_summary" onReopened={onReopened} />);
    const scroller = view.getByTestId('scroller');
    const states: boolean[] = [];
    for (const [kind, amount] of steps) {
      act(() => {
        if (kind === 'wait') vi.advanceTimersByTime(amount);
        else if (kind === 'wheel') fireEvent.wheel(scroller, { deltaY: amount });
        else {
          scroller.scrollTop = amount;
          if (kind === 'scroll') fireEvent.scroll(scroller);
        }
      });
      states.push(scroller.dataset['collapsed'] === 'true');
    }
    return { states, reopened: onReopened.mock.calls.length, view, scroller };
  };

  it.each<[string, Step[], boolean[], number]>([
    ['folds once scrolled down past 48 px', [['scroll', 30], ['scroll', 60]], [false, true], 0],
    ['does not fold on steps of 2 px or less', [['scroll', 48], ['scroll', 50], ['scroll', 52]], [false, false, false], 0],
    ['stays folded near the top within 650 ms', [['scroll', 100], ['wait', 300], ['scroll', 4]], [true, true, true], 0],
    ['opens near the top after 650 ms', [['scroll', 100], ['wait', 700], ['scroll', 8]], [true, true, false], 1],
    ['stays folded above an offset of 8', [['scroll', 100], ['wait', 700], ['scroll', 9]], [true, true, true], 0],
    ['opens on a wheel turn up at the top', [['scroll', 100], ['wait', 700], ['jump', 0], ['wheel', -40]], [true, true, true, false], 1],
    ['ignores a wheel turn down at the top', [['scroll', 100], ['wait', 700], ['jump', 0], ['wheel', 40]], [true, true, true, true], 0],
    ['ignores a wheel turn up before 650 ms', [['scroll', 100], ['jump', 0], ['wheel', -40]], [true, true, true], 0],
  ])('%s', (_name, steps, expected, reopened) => {
    const played = play(steps);
    expect(played.states).toEqual(expected);
    expect(played.reopened).toBe(reopened);
  });

  it('never folds a summary that is not finished', () => {
    expect(play([['scroll', 100], ['scroll', 300]], false).states).toEqual([false, false]);
  });

  it('opens and scrolls to the top when the paper, mode or tab changes', () => {
    const { states, view, scroller } = play([['scroll', 100]]);
    expect(states).toEqual([true]);
    view.rerender(<Harness foldable reset="paper-1:critical_review" onReopened={() => undefined} />);
    expect(scroller.dataset['collapsed']).toBe('false');
    expect(scroller.scrollTop).toBe(0);
  });
});
