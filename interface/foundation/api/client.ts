// The `api` client object: one method per service endpoint of the account, library, reader, sharing
// and AI screens. Path segments that come from outside the numeric id space (public ids, versions,
// variants) are percent-encoded; numeric ids are inserted as they are.
//
// Type parameters name the answer a screen expects; the service is not checked here beyond what the
// session relies on (see accountTypes.ts).

import { isDesktop } from '../platform';
import { storedRefreshToken } from '../session/tokenStore';
import {
  type ClientKind,
  parseRegisterOptions,
  parseTokenAnswer,
  parseUser,
  type RegisterOptions,
  type TokenAnswer,
  type User,
} from './accountTypes';
import { uploadWithProgress } from './files';
import { type ListOptions, requestList } from './listRequest';
import { apiBlob, apiRequest, jsonBody, jsonPost, publicRequest, refreshSession } from './request';
import { type ReviewAction, streamReview, streamSummary, type SummaryStreamHandlers } from './streams';

type Id = number | string;
type Signal = AbortSignal | undefined;

const enc = encodeURIComponent;

/** Message of an account answer the session cannot use. */
export const unusableAccountAnswerMessage = '服务器返回了无法识别的账号信息';

const get = <T>(path: string, signal?: Signal) => apiRequest<T>(path, { signal });
const remove = <T>(path: string) => apiRequest<T>(path, { method: 'DELETE' });
const postNoBody = <T>(path: string) => apiRequest<T>(path, { method: 'POST' });

function multipart(fields: [name: string, value: string | Blob, filename?: string][]): FormData {
  const form = new FormData();
  for (const [name, value, filename] of fields) {
    if (typeof value === 'string') form.append(name, value);
    else if (filename !== undefined) form.append(name, value, filename);
    else form.append(name, value);
  }
  return form;
}

const fileName = (file: Blob): string | undefined => (file instanceof File ? file.name : undefined);

/** The caller's kind as the service records it at sign-in. */
export const currentClientKind = (): ClientKind => (isDesktop() ? 'desktop' : 'web');

export interface SummarizeOptions extends SummaryStreamHandlers {
  model: string;
  summaryType?: string;
  signal?: AbortSignal;
}

export const api = {
  // --- Session and account -----------------------------------------------------------------------

  async getRegisterOptions(signal?: Signal): Promise<RegisterOptions> {
    return parseRegisterOptions(await get('/api/auth/register-options', signal));
  },
  sendVerificationCode: (email: string) => apiRequest('/api/auth/send-code', jsonPost({ email })),
  register: (email: string, password: string, fullName: string, code = '') =>
    apiRequest('/api/auth/register', jsonPost({ email, password, full_name: fullName, code })),
  sendResetCode: (email: string) => apiRequest('/api/auth/send-reset-code', jsonPost({ email })),
  resetPassword: (email: string, code: string, newPassword: string) =>
    apiRequest('/api/auth/reset-password', jsonPost({ email, code, new_password: newPassword })),
  async login(email: string, password: string, client: ClientKind = currentClientKind()): Promise<TokenAnswer> {
    const answer = parseTokenAnswer(await apiRequest('/api/auth/login', jsonPost({ email, password, client })));
    if (answer === null) throw new Error(unusableAccountAnswerMessage);
    return answer;
  },
  resumeSession: (): Promise<boolean> => refreshSession(),
  /** Never renewed: an expired session is being ended anyway. */
  logout: (refreshToken: string = storedRefreshToken() ?? '') =>
    apiRequest('/api/auth/logout', jsonPost({ refresh_token: refreshToken }), false),
  async me(signal?: Signal): Promise<User> {
    const user = parseUser(await get('/api/auth/me', signal));
    if (user === null) throw new Error(unusableAccountAnswerMessage);
    return user;
  },
  updateProfile: <T = unknown>(fullName: string) =>
    apiRequest<T>('/api/me/profile', jsonBody('PATCH', { full_name: fullName })),
  changePassword: (currentPassword: string, newPassword: string) =>
    apiRequest('/api/me/password', jsonBody('PUT', { current_password: currentPassword, new_password: newPassword })),
  setAvatarPreset: <T = unknown>(preset: string) => apiRequest<T>('/api/me/avatar', jsonBody('PUT', { preset })),
  uploadAvatar: <T = unknown>(file: Blob) =>
    apiRequest<T>('/api/me/avatar', { method: 'POST', body: multipart([['file', file, fileName(file)]]) }),
  resetAvatar: <T = unknown>() => remove<T>('/api/me/avatar'),
  getAvatarImage: (version: string, signal?: Signal) =>
    apiBlob(`/api/me/avatar?version=${enc(version)}`, { signal }),
  listModels: <T = unknown>(signal?: Signal) => get<T>('/api/models', signal),
  getUsage: <T = unknown>(signal?: Signal) => get<T>('/api/me/usage', signal),
  getAnnouncement: <T = unknown>(signal?: Signal) => get<T>(`/api/announcement?client=${currentClientKind()}`, signal),
  trackPageView: () => postNoBody('/api/analytics/pageview'),

  // --- Library --------------------------------------------------------------------------------------

  listGroups: <T = unknown>(signal?: Signal) => get<T>('/api/groups', signal),
  createGroup: <T = unknown>(name: string, parentId: Id | null = null) =>
    apiRequest<T>('/api/groups', jsonPost({ name, parent_id: parentId })),
  renameGroup: <T = unknown>(id: Id, name: string) => apiRequest<T>(`/api/groups/${id}`, jsonBody('PATCH', { name })),
  moveGroup: <T = unknown>(id: Id, parentId: Id | null, position: number) =>
    apiRequest<T>(`/api/groups/${id}/move`, jsonBody('PATCH', { parent_id: parentId, position })),
  deleteGroup: <T = unknown>(id: Id) => remove<T>(`/api/groups/${id}`),
  /** Streamed, and answered from the kept copy when unchanged (listRequest.ts). */
  listPapers: (groupId: Id, options?: ListOptions) => requestList(`/api/groups/${groupId}/papers`, options),
  listFavoritePapers: (options?: ListOptions) => requestList('/api/library/favorites', options),
  uploadPapers: <T = unknown>(groupId: Id, files: Iterable<Blob>, signal?: Signal) =>
    apiRequest<T>(`/api/groups/${groupId}/papers`, {
      method: 'POST',
      body: multipart([...files].map((file) => ['files', file, fileName(file)])),
      signal,
    }),
  /**
   * One file; progress while sending on the web (the desktop host reports none). The callback gets
   * 100 once the answer has arrived.
   */
  async uploadPaperWithProgress<T = unknown>(
    groupId: Id,
    file: Blob,
    onProgress: (percent: number) => void,
  ): Promise<T | undefined> {
    const answer = isDesktop()
      ? await apiRequest<T>(`/api/groups/${groupId}/papers`, {
          method: 'POST',
          body: multipart([['files', file, fileName(file)]]),
        })
      : await uploadWithProgress<T>(groupId, file, onProgress);
    onProgress(100);
    return answer;
  },
  getBatch: <T = unknown>(id: Id, signal?: Signal) => get<T>(`/api/batch/${id}`, signal),
  renameGroupPapers: <T = unknown>(
    groupId: Id,
    useCrossref: boolean,
    filenamePattern: string,
    lang: 'en' | 'zh' = 'en',
    paperIds: Id[],
  ) =>
    apiRequest<T>(
      `/api/groups/${groupId}/rename`,
      jsonPost({ use_crossref: useCrossref, filename_pattern: filenamePattern, lang, paper_ids: paperIds }),
    ),

  // --- Papers, reader and sharing ---------------------------------------------------------------------

  getPaper: <T = unknown>(id: Id, signal?: Signal) => get<T>(`/api/papers/${id}`, signal),
  setPaperFavorite: <T = unknown>(id: Id, isFavorite: boolean) =>
    apiRequest<T>(`/api/papers/${id}/favorite`, jsonBody('PATCH', { is_favorite: isFavorite })),
  movePaper: <T = unknown>(id: Id, groupId: Id) =>
    apiRequest<T>(`/api/papers/${id}`, jsonBody('PATCH', { group_id: groupId })),
  renamePaper: <T = unknown>(id: Id, filename: string) =>
    apiRequest<T>(`/api/papers/${id}`, jsonBody('PATCH', { filename })),
  editChineseTitle: <T = unknown>(id: Id, titleZh: string) =>
    apiRequest<T>(`/api/papers/${id}`, jsonBody('PATCH', { title_zh: titleZh })),
  generateChineseTitle: <T = unknown>(id: Id) => postNoBody<T>(`/api/papers/${id}/title-zh/generate`),
  deletePaper: <T = unknown>(id: Id) => remove<T>(`/api/papers/${id}`),
  createFileTicket: <T = unknown>(id: Id) => postNoBody<T>(`/api/papers/${id}/file-ticket`),
  exportPaperPdf: (id: Id, variant: string, signal?: Signal) =>
    apiBlob(`/api/papers/${id}/export.pdf?variant=${enc(variant)}`, { signal }),
  listAnnotations: <T = unknown>(paperId: Id, signal?: Signal) => get<T>(`/api/papers/${paperId}/annotations`, signal),
  createAnnotation: <T = unknown>(paperId: Id, annotation: unknown) =>
    apiRequest<T>(`/api/papers/${paperId}/annotations`, jsonPost(annotation)),
  deleteAnnotation: <T = unknown>(id: Id) => remove<T>(`/api/annotations/${id}`),
  createPaperShare: <T = unknown>(paperId: Id, variant: string, expiresInDays = 7) =>
    apiRequest<T>(`/api/papers/${paperId}/shares`, jsonPost({ variant, expires_in_days: expiresInDays })),
  listPaperShares: <T = unknown>(paperId: Id, signal?: Signal) => get<T>(`/api/papers/${paperId}/shares`, signal),
  deletePaperShare: <T = unknown>(id: Id) => remove<T>(`/api/shares/${id}`),
  launchPublicShare: <T = unknown>(publicId: string, secret: string) =>
    publicRequest<T>(`/api/public/shares/${enc(publicId)}/launch`, jsonPost({ secret })),
  redeemPublicShare: <T = unknown>(publicId: string, code: string) =>
    publicRequest<T>(`/api/public/shares/${enc(publicId)}/redeem`, jsonPost({ code })),

  // --- AI services ------------------------------------------------------------------------------------

  listSummaryModes: <T = unknown>(signal?: Signal) => get<T>('/api/summary-modes', signal),
  summarizePaperStream: <T = unknown>(
    paperId: Id,
    { model, summaryType = 'academic_summary', signal, onStatus, onDelta }: SummarizeOptions,
  ) =>
    streamSummary<T>(
      `/api/papers/${paperId}/summarize/stream`,
      { ...jsonPost({ model, summary_type: summaryType }), signal },
      { onStatus, onDelta },
    ),
  listSummaries: <T = unknown>(signal?: Signal) => get<T>('/api/summaries', signal),
  getSummary: <T = unknown>(id: Id, signal?: Signal) => get<T>(`/api/summaries/${id}`, signal),
  getSummaryReportStatus: <T = unknown>(id: Id, signal?: Signal) => get<T>(`/api/summaries/${id}/report`, signal),
  reportSummary: <T = unknown>(id: Id, reason: string, details = '') =>
    apiRequest<T>(`/api/summaries/${id}/report`, jsonPost({ reason, details })),
  translateSnippet: <T = unknown>(text: string, mode = 'ai', signal?: Signal) =>
    apiRequest<T>('/api/translate-text', { ...jsonPost({ text, mode }), signal }),
  runReview: <T = unknown>(action: ReviewAction, text: string, interfaceLanguage: 'zh' | 'en') =>
    streamReview<T>(action, text, interfaceLanguage),
  importReviewDocx: <T = unknown>(file: Blob) =>
    apiRequest<T>('/api/review/docx/import', { method: 'POST', body: multipart([['file', file, fileName(file)]]) }),
  exportReviewDocx: (file: Blob, rewrite: string, includeNote: boolean, interfaceLanguage: 'zh' | 'en') =>
    apiBlob('/api/review/docx/export', {
      method: 'POST',
      body: multipart([
        ['file', file, fileName(file)],
        ['rewrite', rewrite],
        ['include_note', includeNote ? 'true' : 'false'],
        ['interface_language', interfaceLanguage],
      ]),
    }),
};
