// The endpoint catalogue: every client method sends the method, address, body and headers the service
// expects. One row per method; a wrong path or a missing CSRF header shows up as one failing row.
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { serviceFetch } from '../platform/serviceFetch';
import { installFakeHost } from '../platform/testing/fakeHost';
import { storeAccessToken, storeRefreshToken } from '../session/tokenStore';
import { creditsApi, membershipApi } from './billing';
import { api } from './client';
import { paperChatApi } from './paperChat';
import { fakeService, type RecordedRequest } from './testing/fakeService';
import { translationDocumentApi } from './translationDocument';

vi.mock('../platform/serviceFetch', () => ({ serviceFetch: vi.fn() }));
const fetchMock = vi.mocked(serviceFetch);

const file = new File(['x'], 'a.pdf');

/** [call, method, path and query, JSON body (undefined: none or not JSON), CSRF header on the web] */
type Row = [string, () => Promise<unknown>, string, string, unknown, boolean];

const rows: Row[] = [
  ['getRegisterOptions', () => api.getRegisterOptions(), 'GET', '/api/auth/register-options', undefined, false],
  ['sendVerificationCode', () => api.sendVerificationCode('a@b.cn'), 'POST', '/api/auth/send-code', { email: 'a@b.cn' }, true],
  ['register', () => api.register('a@b.cn', 'pw123456', '李雷'), 'POST', '/api/auth/register', { email: 'a@b.cn', password: 'pw123456', full_name: '李雷', code: '' }, true],
  ['sendResetCode', () => api.sendResetCode('a@b.cn'), 'POST', '/api/auth/send-reset-code', { email: 'a@b.cn' }, true],
  ['resetPassword', () => api.resetPassword('a@b.cn', '123456', 'n3wpassw'), 'POST', '/api/auth/reset-password', { email: 'a@b.cn', code: '123456', new_password: 'n3wpassw' }, true],
  ['login', () => api.login('a@b.cn', 'pw'), 'POST', '/api/auth/login', { email: 'a@b.cn', password: 'pw', client: 'web' }, true],
  ['logout', () => api.logout(), 'POST', '/api/auth/logout', { refresh_token: '' }, true],
  ['me', () => api.me(), 'GET', '/api/auth/me', undefined, false],
  ['updateProfile', () => api.updateProfile('韩梅梅'), 'PATCH', '/api/me/profile', { full_name: '韩梅梅' }, false],
  ['changePassword', () => api.changePassword('a', 'b'), 'PUT', '/api/me/password', { current_password: 'a', new_password: 'b' }, false],
  ['setAvatarPreset', () => api.setAvatarPreset('owl'), 'PUT', '/api/me/avatar', { preset: 'owl' }, false],
  ['uploadAvatar', () => api.uploadAvatar(file), 'POST', '/api/me/avatar', undefined, false],
  ['resetAvatar', () => api.resetAvatar(), 'DELETE', '/api/me/avatar', undefined, false],
  ['getAvatarImage', () => api.getAvatarImage('v 1/2'), 'GET', '/api/me/avatar?version=v%201%2F2', undefined, false],
  ['listModels', () => api.listModels(), 'GET', '/api/models', undefined, false],
  ['getUsage', () => api.getUsage(), 'GET', '/api/me/usage', undefined, false],
  ['getAnnouncement', () => api.getAnnouncement(), 'GET', '/api/announcement?client=web', undefined, false],
  ['trackPageView', () => api.trackPageView(), 'POST', '/api/analytics/pageview', undefined, false],
  ['listGroups', () => api.listGroups(), 'GET', '/api/groups', undefined, false],
  ['createGroup', () => api.createGroup('综述'), 'POST', '/api/groups', { name: '综述', parent_id: null }, true],
  ['renameGroup', () => api.renameGroup(4, '方法'), 'PATCH', '/api/groups/4', { name: '方法' }, false],
  ['moveGroup', () => api.moveGroup(4, 2, 0), 'PATCH', '/api/groups/4/move', { parent_id: 2, position: 0 }, false],
  ['deleteGroup', () => api.deleteGroup(4), 'DELETE', '/api/groups/4', undefined, false],
  ['listPapers', () => api.listPapers(4), 'GET', '/api/groups/4/papers', undefined, false],
  ['listFavoritePapers', () => api.listFavoritePapers(), 'GET', '/api/library/favorites', undefined, false],
  ['uploadPapers', () => api.uploadPapers(4, [file, file]), 'POST', '/api/groups/4/papers', undefined, false],
  ['getBatch', () => api.getBatch(8), 'GET', '/api/batch/8', undefined, false],
  ['renameGroupPapers', () => api.renameGroupPapers(4, true, '{year}_{title}', undefined, [1, 2]), 'POST', '/api/groups/4/rename', { use_crossref: true, filename_pattern: '{year}_{title}', lang: 'en', paper_ids: [1, 2] }, true],
  ['getPaper', () => api.getPaper(7), 'GET', '/api/papers/7', undefined, false],
  ['setPaperFavorite', () => api.setPaperFavorite(7, true), 'PATCH', '/api/papers/7/favorite', { is_favorite: true }, false],
  ['movePaper', () => api.movePaper(7, 4), 'PATCH', '/api/papers/7', { group_id: 4 }, false],
  ['renamePaper', () => api.renamePaper(7, 'b.pdf'), 'PATCH', '/api/papers/7', { filename: 'b.pdf' }, false],
  ['editChineseTitle', () => api.editChineseTitle(7, '标题'), 'PATCH', '/api/papers/7', { title_zh: '标题' }, false],
  ['generateChineseTitle', () => api.generateChineseTitle(7), 'POST', '/api/papers/7/title-zh/generate', undefined, false],
  ['deletePaper', () => api.deletePaper(7), 'DELETE', '/api/papers/7', undefined, false],
  ['createFileTicket', () => api.createFileTicket(7), 'POST', '/api/papers/7/file-ticket', undefined, false],
  ['exportPaperPdf', () => api.exportPaperPdf(7, 'annotated&x'), 'GET', '/api/papers/7/export.pdf?variant=annotated%26x', undefined, false],
  ['listAnnotations', () => api.listAnnotations(7), 'GET', '/api/papers/7/annotations', undefined, false],
  ['createAnnotation', () => api.createAnnotation(7, { page: 1, kind: 'note' }), 'POST', '/api/papers/7/annotations', { page: 1, kind: 'note' }, true],
  ['deleteAnnotation', () => api.deleteAnnotation(11), 'DELETE', '/api/annotations/11', undefined, false],
  ['createPaperShare', () => api.createPaperShare(7, 'original'), 'POST', '/api/papers/7/shares', { variant: 'original', expires_in_days: 7 }, true],
  ['listPaperShares', () => api.listPaperShares(7), 'GET', '/api/papers/7/shares', undefined, false],
  ['deletePaperShare', () => api.deletePaperShare(12), 'DELETE', '/api/shares/12', undefined, false],
  ['launchPublicShare', () => api.launchPublicShare('a/b?c', 's'), 'POST', '/api/public/shares/a%2Fb%3Fc/launch', { secret: 's' }, true],
  ['redeemPublicShare', () => api.redeemPublicShare('p#1', 'code'), 'POST', '/api/public/shares/p%231/redeem', { code: 'code' }, true],
  ['listSummaryModes', () => api.listSummaryModes(), 'GET', '/api/summary-modes', undefined, false],
  ['summarizePaperStream', () => api.summarizePaperStream(7, { model: 'm' }), 'POST', '/api/papers/7/summarize/stream', { model: 'm', summary_type: 'academic_summary' }, true],
  ['listSummaries', () => api.listSummaries(), 'GET', '/api/summaries', undefined, false],
  ['getSummary', () => api.getSummary(3), 'GET', '/api/summaries/3', undefined, false],
  ['getSummaryReportStatus', () => api.getSummaryReportStatus(3), 'GET', '/api/summaries/3/report', undefined, false],
  ['reportSummary', () => api.reportSummary(3, 'wrong'), 'POST', '/api/summaries/3/report', { reason: 'wrong', details: '' }, true],
  ['translateSnippet', () => api.translateSnippet('hello'), 'POST', '/api/translate-text', { text: 'hello', mode: 'ai' }, true],
  ['runReview', () => api.runReview('grammar', 't', 'en'), 'POST', '/api/review/run/stream', { action: 'grammar', text: 't', interface_language: 'en' }, true],
  ['importReviewDocx', () => api.importReviewDocx(file), 'POST', '/api/review/docx/import', undefined, false],
  ['exportReviewDocx', () => api.exportReviewDocx(file, 'r', false, 'zh'), 'POST', '/api/review/docx/export', undefined, false],
  ['membership plans', () => membershipApi.plans(), 'GET', '/api/membership/plans', undefined, false],
  ['membership me', () => membershipApi.me(), 'GET', '/api/membership/me', undefined, false],
  ['membership storage', () => membershipApi.storage(), 'GET', '/api/membership/storage', undefined, false],
  ['membership ledger', () => membershipApi.ledger(), 'GET', '/api/membership/ledger?limit=30', undefined, false],
  ['membership ledger page', () => membershipApi.ledger(41), 'GET', '/api/membership/ledger?limit=30&before_id=41', undefined, false],
  ['membership quote', () => membershipApi.quote('pro', 'month'), 'POST', '/api/membership/quotes', { plan_code: 'pro', billing_interval: 'month' }, false],
  ['payment channels', () => membershipApi.channels(), 'GET', '/api/payments/channels', undefined, false],
  ['membership createOrder', () => membershipApi.createOrder({ quoteId: 5, channel: 'alipay', idempotencyKey: 'k' }), 'POST', '/api/payments/orders', { quote_id: 5, channel: 'alipay', idempotency_key: 'k' }, false],
  ['orders', () => membershipApi.orders(), 'GET', '/api/payments/orders?offset=0&limit=20', undefined, false],
  ['order', () => membershipApi.order('VM 2/1'), 'GET', '/api/payments/orders/VM%202%2F1', undefined, false],
  ['queryOrder', () => membershipApi.queryOrder('o1'), 'POST', '/api/payments/orders/o1/query', {}, false],
  ['alipayQr', () => membershipApi.alipayQr('o1'), 'GET', '/api/payments/orders/o1/alipay-qr', undefined, false],
  ['cancelOrder', () => membershipApi.cancelOrder('o1'), 'POST', '/api/payments/orders/o1/cancel', {}, false],
  ['credits catalog', () => creditsApi.catalog(), 'GET', '/api/credits/catalog', undefined, false],
  ['credits me', () => creditsApi.me(), 'GET', '/api/credits/me', undefined, false],
  ['credits ledger page', () => creditsApi.ledger('x9'), 'GET', '/api/credits/ledger?limit=30&before_id=x9', undefined, false],
  ['credits quote', () => creditsApi.quote('pack-100'), 'POST', '/api/credits/quotes', { sku: 'pack-100' }, false],
  ['credits createOrder', () => creditsApi.createOrder({ quoteId: 6, channel: 'alipay', idempotencyKey: 'k2' }), 'POST', '/api/payments/orders', { quote_id: 6, channel: 'alipay', idempotency_key: 'k2' }, false],
  ['chat config', () => paperChatApi.config(), 'GET', '/api/paper-chat/config', undefined, false],
  ['chat list', () => paperChatApi.list(7), 'GET', '/api/papers/7/chat/conversations', undefined, false],
  ['chat create', () => paperChatApi.create(7, '方法'), 'POST', '/api/papers/7/chat/conversations', { title: '方法' }, false],
  ['chat detail', () => paperChatApi.detail(7, 'c 1'), 'GET', '/api/papers/7/chat/conversations/c%201', undefined, false],
  ['chat remove', () => paperChatApi.remove(7, 'c1'), 'DELETE', '/api/papers/7/chat/conversations/c1', undefined, false],
  ['chat cancel', () => paperChatApi.cancel(7, 'c1', 'r1'), 'POST', '/api/papers/7/chat/conversations/c1/cancel', { request_id: 'r1' }, false],
  ['chat send', () => paperChatApi.send(7, 'c1', { message: 'q', request_id: 'r', language: 'zh' }), 'POST', '/api/papers/7/chat/conversations/c1/messages', { message: 'q', request_id: 'r', language: 'zh' }, false],
  ['translation get', () => translationDocumentApi.get(7, 'ai'), 'GET', '/api/papers/7/translation-document?mode=ai', undefined, false],
  ['translation create', () => translationDocumentApi.create(7, 'ai'), 'POST', '/api/papers/7/translation-document', { mode: 'ai' }, false],
  ['translation job', () => translationDocumentApi.getJob(7, 'j/1'), 'GET', '/api/papers/7/translation-document/jobs/j%2F1', undefined, false],
  ['translation cancel', () => translationDocumentApi.cancel(7, 'j1'), 'POST', '/api/papers/7/translation-document/jobs/j1/cancel', undefined, false],
  ['translation asset', () => translationDocumentApi.asset(7, 'j1', 'fig 1.png'), 'GET', '/api/papers/7/translation-document/jobs/j1/assets/fig%201.png', undefined, false],
];

let service: ReturnType<typeof fakeService>;

beforeEach(() => {
  localStorage.clear();
  sessionStorage.clear();
  storeAccessToken('t1');
  service = fakeService(fetchMock);
});

const target = (request: RecordedRequest) => request.url.slice(window.location.origin.length);

describe('the endpoint catalogue', () => {
  it.each(rows)('%s', async (_name, call, method, path, body, csrf) => {
    await call().catch(() => undefined); // the fake service answers 404; only the request matters here
    const [request] = service.requests;
    expect([request!.method, target(request!)]).toEqual([method, path]);
    expect(request!.headers.get('authorization')).toBe(path.includes('/public/') ? null : 'Bearer t1');
    expect(request!.headers.get('x-csrf-protection')).toBe(csrf ? '1' : null);
    if (body !== undefined) expect(request!.body).toEqual(body);
    if (body !== undefined && method !== 'GET') {
      expect(request!.headers.get('content-type')).toBe('application/json');
    }
  });

  it('sends multipart bodies without a content type of its own, one field per file', async () => {
    await api.uploadPapers(4, [file, new File(['y'], 'b.pdf')]).catch(() => undefined);
    await api.exportReviewDocx(file, '改写', true, 'en').catch(() => undefined);
    const [upload, review] = service.requests;
    expect(upload!.headers.has('content-type')).toBe(false);
    expect((upload!.body as FormData).getAll('files').map((entry) => (entry as File).name)).toEqual(['a.pdf', 'b.pdf']);
    const form = review!.body as FormData;
    expect([form.get('rewrite'), form.get('include_note'), form.get('interface_language')]).toEqual(['改写', 'true', 'en']);
  });

  it('names the desktop as the client and sends its refresh token on sign-out, without CSRF', async () => {
    installFakeHost();
    storeRefreshToken('r1');
    await api.login('a@b.cn', 'pw').catch(() => undefined);
    await api.logout().catch(() => undefined);
    await api.getAnnouncement().catch(() => undefined);
    const [login, logout, announcement] = service.requests;
    expect(login!.body).toMatchObject({ client: 'desktop' });
    expect(logout!.body).toEqual({ refresh_token: 'r1' });
    expect(logout!.headers.has('x-csrf-protection')).toBe(false);
    expect(announcement!.query.get('client')).toBe('desktop');
    delete (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__;
  });
});
