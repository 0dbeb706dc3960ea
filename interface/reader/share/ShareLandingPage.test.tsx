import { screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeService, json } from '../../foundation/api/testing/fakeService';
import { serviceFetch } from '../../foundation/platform/serviceFetch';
import { renderApp } from '../../foundation/shell/testing/renderApp';

// Pages and dialogs compile on first use under the runner, slowly on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

vi.mock('../../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));

const publicId = 'Ab0_-Ab0_-Ab0_-Ab0_-Ab';
const secret = 'S'.repeat(43);
const code = 'C'.repeat(43);
const launchKey = `POST /api/public/shares/${publicId}/launch`;

function openAt(address: string) {
  window.history.replaceState(null, '', address);
  return renderApp(`/share/${publicId}`, false);
}

let service: ReturnType<typeof fakeService>;
beforeEach(() => {
  service = fakeService(vi.mocked(serviceFetch), {
    [launchKey]: () => json({ launch_code: code, filename: 'paper.pdf' }),
  });
});
afterEach(() => {
  sessionStorage.clear();
  window.history.replaceState(null, '', '/');
});

describe('ShareLandingPage', () => {
  it('launches with the secret, clears it from the address bar and hands over to the deep link', async () => {
    openAt(`/share/${publicId}#k=${secret}`);
    await screen.findByText('正在打开 Vellumora…');
    expect(service.to(launchKey)[0]?.body).toEqual({ secret });
    expect(window.location.hash).toBe('');
    expect(sessionStorage.getItem(`vmr.share.secret.${publicId}`)).toBe(secret);
    expect(screen.getByTestId('share-landing').dataset.handover).toBe(`vellumora://share/${publicId}?code=${code}`);
  });

  it('launches again after a reload from the secret kept in the tab', async () => {
    sessionStorage.setItem(`vmr.share.secret.${publicId}`, secret);
    openAt(`/share/${publicId}`);
    await screen.findByText('正在打开 Vellumora…');
    expect(service.to(launchKey)[0]?.body).toEqual({ secret });
  });

  it('refuses a secret of 19 characters without asking the service', async () => {
    openAt(`/share/${publicId}#k=${'S'.repeat(19)}`);
    await screen.findByText('分享链接不完整，请向发送者重新获取');
    expect(service.to(launchKey)).toHaveLength(0);
  });

  it.each([
    [410, '分享链接已过期'],
    [404, '分享链接不存在或已被撤销'],
    [429, '打开次数过多，请稍后再试'],
  ])('shows the text of a %i answer', async (status, text) => {
    service.route(launchKey, () => json({ detail: 'x' }, status));
    openAt(`/share/${publicId}#k=${secret}`);
    await screen.findByText(text);
    expect(screen.getByRole('button', { name: '重试' })).toBeTruthy();
  });

  it('inside WeChat keeps the fragment and never sets the deep link', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 MicroMessenger/8.0');
    openAt(`/share/${publicId}#k=${secret}`);
    await screen.findByText('请在浏览器中打开');
    expect(window.location.hash).toBe(`#k=${secret}`);
    await waitFor(() => expect(screen.getByTestId('share-landing').dataset.handover).toBeUndefined());
  });
});
