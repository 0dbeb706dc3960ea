import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { DownloadNotice, downloadEventName, downloadOutcomeOf } from './DownloadNotice';

function announce(detail: unknown) {
  act(() => {
    window.dispatchEvent(new CustomEvent(downloadEventName, { detail }));
  });
}

describe('DownloadNotice', () => {
  afterEach(() => vi.useRealTimers());

  it.each([
    [{ state: 'saved', name: 'a.pdf', path: '/home/u/Downloads/a.pdf' }, true],
    [{ state: 'failed', name: 'a.pdf', message: 'No space left on device' }, true],
    [{ state: 'saved', name: 'a.pdf' }, false],
    [{ state: 'other', name: 'a.pdf', path: '/x' }, false],
    ['saved', false],
    [null, false],
  ])('reads the host detail %j: usable %s', (detail, usable) => {
    expect(downloadOutcomeOf(detail) !== null).toBe(usable);
  });

  it('names the saved file, shows a failure with its reason, and clears itself', () => {
    vi.useFakeTimers();
    render(<DownloadNotice />);
    announce({ state: 'saved', name: 'Study (1).pdf', path: '/home/u/Downloads/Study (1).pdf' });
    expect(screen.getByRole('status').textContent).toBe('已保存到下载文件夹：Study (1).pdf');

    announce({ state: 'failed', name: 'Study.pdf', message: 'No space left on device' });
    expect(screen.getByRole('alert').textContent).toContain('No space left on device');

    announce({ state: 'bogus' });
    expect(screen.getByRole('alert')).toBeTruthy();
    act(() => void vi.advanceTimersByTime(3600));
    expect(screen.queryByRole('alert')).toBeNull();
  });
});
