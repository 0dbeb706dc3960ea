// The message the reader shows in place of a document it could not open.
export const loadFailedText = 'PDF 加载失败';
export const encryptedText = '该 PDF 已加密，无法在阅读器中打开';
export const corruptText = 'PDF 文件已损坏或格式无效，无法打开';
export const emptyDocumentText = '该 PDF 没有任何页面';

/** The engine could not read the bytes as a PDF at all (as opposed to a locked or empty document). */
export function isDamagedPdf(failure: unknown): boolean {
  const name = typeof failure === 'object' && failure !== null ? (failure as { name?: unknown }).name : undefined;
  return name === 'InvalidPDFException' || name === 'FormatError' || name === 'MissingPDFException';
}

/** The user-facing text for a failed load: the engine's known failures get a plain explanation. */
export function loadFailureMessage(failure: unknown): string {
  const name = typeof failure === 'object' && failure !== null ? (failure as { name?: unknown }).name : undefined;
  if (name === 'PasswordException') return encryptedText;
  if (isDamagedPdf(failure)) return corruptText;
  if (name === 'EmptyDocumentError') return emptyDocumentText;
  if (failure instanceof Error && failure.message.trim() !== '' && /[\u4e00-\u9fff]/.test(failure.message)) {
    return failure.message;
  }
  return loadFailedText;
}
