// Client object of full-text translation: the document's state, its background jobs and their images.

import { apiBlob, apiRequest, jsonBody } from './request';

type Id = number | string;
type Signal = AbortSignal | undefined;

const enc = (value: Id) => encodeURIComponent(String(value));
const documentPath = (paperId: Id) => `/api/papers/${paperId}/translation-document`;
const jobPath = (paperId: Id, jobId: Id) => `${documentPath(paperId)}/jobs/${enc(jobId)}`;

export const translationDocumentApi = {
  get: <T = unknown>(paperId: Id, mode: string, signal?: Signal) =>
    apiRequest<T>(`${documentPath(paperId)}?mode=${mode}`, { signal }),
  create: <T = unknown>(paperId: Id, mode: string) => apiRequest<T>(documentPath(paperId), jsonBody('POST', { mode })),
  getJob: <T = unknown>(paperId: Id, jobId: Id, signal?: Signal) => apiRequest<T>(jobPath(paperId, jobId), { signal }),
  cancel: <T = unknown>(paperId: Id, jobId: Id) =>
    apiRequest<T>(`${jobPath(paperId, jobId)}/cancel`, { method: 'POST' }),
  asset: (paperId: Id, jobId: Id, assetName: string, signal?: Signal) =>
    apiBlob(`${jobPath(paperId, jobId)}/assets/${enc(assetName)}`, { signal }),
};
