import { render, screen } from '@testing-library/react';
import { createMemoryRouter, RouterProvider } from 'react-router';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { installFakeHost } from '../platform/testing/fakeHost';
import { bootShell } from './boot';
import { appRoutes } from './routes';

afterEach(() => {
  delete (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__;
});

describe('boot', () => {
  it('marks the desktop and installs the drag strip inside the host', () => {
    installFakeHost();
    const addListener = vi.spyOn(document, 'addEventListener');
    const root = document.createElement('html');
    const { desktop, uninstallDragRegion } = bootShell(root);
    expect(desktop).toBe(true);
    expect(root.classList.contains('desktop')).toBe(true);
    expect(addListener).toHaveBeenCalledWith('mousedown', expect.any(Function), true);
    uninstallDragRegion();
  });

  it('leaves the web page unmarked, with the appearance applied', () => {
    const root = document.createElement('html');
    expect(bootShell(root).desktop).toBe(false);
    expect(root.classList.contains('desktop')).toBe(false);
    expect(root.getAttribute('data-ui-theme')).toBe('academic');
  });
});

describe('routes', () => {
  // "/app" and its sub-paths are guarded by the session (see session/routes.test.tsx).
  it('/ shows the start page', () => {
    render(<RouterProvider router={createMemoryRouter(appRoutes, { initialEntries: ['/'] })} />);
    expect(screen.getByTestId('home')).toBeTruthy();
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Vellumora 文献助手');
    expect(screen.getByText(/当前运行平台：网页版/)).toBeTruthy();
  });

  it('shows the not-found page for unknown paths', () => {
    render(<RouterProvider router={createMemoryRouter(appRoutes, { initialEntries: ['/nowhere'] })} />);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('没有找到这个页面');
    expect(screen.getByRole('link', { name: '返回首页' }).getAttribute('href')).toBe('/');
  });
});
