import { act, fireEvent, render, screen } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storageKeys, writeLocal } from '../storage';
import { ThemeDialog } from './ThemeDialog';
import { ThemeProvider, useTheme } from './ThemeProvider';
import { ThemeSwitcher } from './ThemeSwitcher';

/** A colour-scheme query whose answer the test changes. */
function fakeColourScheme(initiallyDark: boolean) {
  const listeners = new Set<() => void>();
  const query = {
    matches: initiallyDark,
    addEventListener: (_type: string, listener: () => void) => listeners.add(listener),
    removeEventListener: (_type: string, listener: () => void) => listeners.delete(listener),
  };
  vi.stubGlobal('matchMedia', () => query);
  return (dark: boolean) => {
    query.matches = dark;
    for (const listener of listeners) listener();
  };
}

function Readout() {
  const { mode, modePreference, accent, uiTheme } = useTheme();
  return <output data-testid="theme">{[uiTheme, accent, modePreference, mode].join(' ')}</output>;
}

function Harness() {
  const [open, setOpen] = useState(false);
  return (
    <ThemeProvider>
      <button type="button" onClick={() => setOpen(true)}>
        主题
      </button>
      <ThemeSwitcher />
      <Readout />
      <ThemeDialog open={open} onClose={() => setOpen(false)} />
    </ThemeProvider>
  );
}

const readout = () => screen.getByTestId('theme').textContent;
const root = document.documentElement;

function openDialog() {
  const opener = screen.getByRole('button', { name: '主题' });
  opener.focus();
  fireEvent.click(opener);
  return { opener, dialog: screen.getByRole('dialog') };
}

beforeEach(() => {
  fakeColourScheme(false);
  writeLocal(storageKeys.uiTheme, 'classic');
  writeLocal(storageKeys.accent, 'blue');
  writeLocal(storageKeys.mode, 'light');
});

afterEach(() => {
  localStorage.clear();
  root.className = '';
});

describe('ThemeDialog', () => {
  it('applies and stores each choice at once; aurum locks accent and mode and shows dark', () => {
    render(<Harness />);
    const { dialog } = openDialog();
    fireEvent.click(screen.getByRole('button', { name: /曜金藏书/ }));
    expect(readout()).toBe('aurum blue light dark');
    expect(root.dataset.uiTheme).toBe('aurum');
    expect(root.classList.contains('dark')).toBe(true);
    expect(localStorage.getItem(storageKeys.uiTheme)).toBe('aurum');
    for (const swatch of dialog.querySelectorAll('.accent-swatch')) expect((swatch as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('曜金藏书专属配色')).toBeTruthy();
    const modes = ['浅色', '跟随系统', '深色'].map((name) => screen.getByRole('button', { name }));
    expect(modes.map((button) => (button as HTMLButtonElement).disabled)).toEqual([true, true, true]);
    expect(modes.map((button) => button.getAttribute('aria-pressed'))).toEqual(['false', 'false', 'true']);
  });

  it.each([
    ['取消', () => fireEvent.click(screen.getByRole('button', { name: '取消' }))],
    ['Escape', (dialog: HTMLElement) => fireEvent.keyDown(dialog, { key: 'Escape' })],
    ['a click on the backdrop', (dialog: HTMLElement) => fireEvent.click(dialog.parentElement as HTMLElement)],
  ])('%s restores theme, accent and mode and returns focus to the opener', (_how, close) => {
    render(<Harness />);
    const { opener, dialog } = openDialog();
    fireEvent.click(screen.getByRole('button', { name: /学术经典/ }));
    fireEvent.click(screen.getByRole('button', { name: '深色' }));
    fireEvent.click(screen.getByRole('button', { name: /液态玻璃/ }));
    fireEvent.click(screen.getByRole('button', { name: '珊瑚红 #fe6d73' }));
    expect(readout()).toBe('liquid coral dark dark');
    close(dialog);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(readout()).toBe('classic blue light light');
    expect([root.dataset.uiTheme, root.dataset.accent, root.className]).toEqual(['classic', 'blue', 'light']);
    expect(localStorage.getItem(storageKeys.accent)).toBe('blue');
    expect(document.activeElement).toBe(opener);
  });

  it('keeps the new choices with 完成; the paper theme brings its own accent', () => {
    render(<Harness />);
    openDialog();
    fireEvent.click(screen.getByRole('button', { name: /学术经典/ }));
    expect(screen.getByText('学术经典使用专属酒红')).toBeTruthy();
    expect((screen.getByRole('button', { name: '墨蓝色 #22333b' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: '完成' }));
    expect(readout()).toBe('paper blue light light');
    expect([root.dataset.uiTheme, root.dataset.uiPalette]).toEqual(['academic', 'paper']);
  });

  it('keeps Tab inside the dialog', () => {
    render(<Harness />);
    const { dialog } = openDialog();
    const done = screen.getByRole('button', { name: '完成' });
    done.focus();
    fireEvent.keyDown(dialog, { key: 'Tab' });
    expect(dialog.contains(document.activeElement)).toBe(true);
    expect(document.activeElement).not.toBe(done);
    const first = dialog.querySelector('button') as HTMLButtonElement;
    first.focus();
    fireEvent.keyDown(dialog, { key: 'Tab', shiftKey: true });
    expect(document.activeElement).toBe(done);
  });
});

describe('ThemeProvider', () => {
  it('follows the system setting live while the preference is "system"', () => {
    const setSystemDark = fakeColourScheme(false);
    writeLocal(storageKeys.mode, 'system');
    render(<Harness />);
    expect(readout()).toBe('classic blue system light');
    act(() => setSystemDark(true));
    expect(readout()).toBe('classic blue system dark');
    expect(root.classList.contains('dark')).toBe(true);
  });

  it('toggles to the opposite of the shown mode with the switcher', () => {
    render(<Harness />);
    const switcher = screen.getByRole('button', { name: '切换到深色模式' });
    fireEvent.click(switcher);
    expect(readout()).toBe('classic blue dark dark');
    expect(screen.getByRole('button', { name: '切换到浅色模式' })).toBeTruthy();
    expect(localStorage.getItem(storageKeys.mode)).toBe('dark');
  });

  it('names the missing provider when used outside it', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<Readout />)).toThrow('useTheme must be used within ThemeProvider');
  });
});
