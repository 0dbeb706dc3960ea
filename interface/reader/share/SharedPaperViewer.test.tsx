import { fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, expect, it, vi } from 'vitest';
import { fakeService, json } from '../../foundation/api/testing/fakeService';
import { serviceFetch } from '../../foundation/platform/serviceFetch';
import { renderApp } from '../../foundation/shell/testing/renderApp';

// Pages and dialogs compile on first use under the runner, slowly on a busy machine.
vi.setConfig({ testTimeout: 30_000 });

vi.mock('../../foundation/platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));

const publicId = 'Ab0_-Ab0_-Ab0_-Ab0_-Ab';
const code = 'C'.repeat(43);

beforeEach(() => {
  (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__ = {
    invoke: vi.fn(async () => null),
    facility: vi.fn(async () => null),
    listen: () => () => undefined,
  };
});
afterEach(() => {
  delete (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__;
});

it('retries a failed file read with the held session, never redeeming the launch code again', async () => {
  const service = fakeService(vi.mocked(serviceFetch), {
    [`POST /api/public/shares/${publicId}/redeem`]: () =>
      json({ session_token: 'T'.repeat(43), filename: 'shared.pdf', variant: 'annotated' }),
    [`GET /api/public/shares/${publicId}/file`]: () => json({ detail: 'gone' }, 404),
  });
  renderApp(`/share/${publicId}?launch_code=${code}`, true);
  await screen.findByText('分享链接不存在或已被撤销');
  expect(screen.getByText('带笔记·只读')).toBeTruthy();
  const file = service.to(`GET /api/public/shares/${publicId}/file`);
  expect(file[0]?.headers.get('Authorization')).toBe(`Bearer ${'T'.repeat(43)}`);
  fireEvent.click(screen.getByRole('button', { name: '重试加载' }));
  await waitFor(() => expect(service.to(`GET /api/public/shares/${publicId}/file`)).toHaveLength(2));
  expect(service.to(`POST /api/public/shares/${publicId}/redeem`)).toHaveLength(1);
});
