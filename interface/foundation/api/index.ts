// The one request layer between the interface and the service. Screens call the client objects (or,
// for their own streams and files, the helpers); nothing else talks to the service.
export * from './accountTypes';
export { adminApi, type AnnouncementSetting } from './admin';
export { apiBase, serviceOrigin, setApiBase } from './base';
export { creditsApi, membershipApi, type OrderRequest } from './billing';
export { api, currentClientKind, type SummarizeOptions } from './client';
export { ApiError, isAbortError } from './errors';
export {
  dispositionFilename,
  downloadFile,
  maxFilesPerUpload,
  maxUploadBytes,
  maxUploadMegabytes,
  maxUploadRequestBytes,
  oversizeFileMessage,
  saveBlobAs,
  uploadBatches,
  uploadWithProgress,
} from './files';
export { forgetLists, type ListOptions } from './listRequest';
export { paperChatApi, type ChatQuestion, type ChatStreamOptions } from './paperChat';
export { apiBlob, apiRequest, jsonPost, publicRequest, refreshSession, type RequestOptions } from './request';
export { streamReview, streamSummary, type ReviewAction, type SummaryStreamHandlers } from './streams';
export { translationDocumentApi } from './translationDocument';
