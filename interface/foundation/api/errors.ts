// Failures of service requests and the messages the user sees for them.

/** A request that reached the service and got a non-success status. */
export class ApiError extends Error {
  override readonly name = 'ApiError';
  readonly status: number;

  constructor(status: number, message: string) {
    super(message);
    this.status = status;
  }
}

/** True for a cancelled request: an AbortError, or a message that says aborted/cancelled/canceled. */
export function isAbortError(error: unknown): boolean {
  if (typeof error !== 'object' || error === null) return false;
  const { name, message } = error as { name?: unknown; message?: unknown };
  if (name === 'AbortError') return true;
  return typeof message === 'string' && /aborted|cancelled|canceled/i.test(message);
}

/** Message of a request that could not be sent (request helpers, binary results and streams). */
export const unreachableMessage = (base: string) =>
  `无法连接服务器：${base}。请确认桌面版填写的是网页版同一个后端地址。`;

/** Shorter form used by the public requests and the web upload. */
export const unreachableShortMessage = (base: string) => `无法连接服务器：${base}`;

export const requestFailedMessage = (status: number) => `请求失败 (${status})`;

/**
 * The service's message from a failure body: a string `detail` as it stands, any other truthy detail
 * as its JSON text; null when the body is not JSON or has no usable detail.
 */
export function detailMessage(bodyText: string): string | null {
  const detail = detailValue(bodyText);
  if (!detail) return null;
  return typeof detail === 'string' ? detail : JSON.stringify(detail);
}

/** The `detail` member of a JSON object body, as sent; undefined when there is none. */
export function detailValue(bodyText: string): unknown {
  let body: unknown;
  try {
    body = JSON.parse(bodyText);
  } catch {
    return undefined;
  }
  return typeof body === 'object' && body !== null ? (body as { detail?: unknown }).detail : undefined;
}

/** Reads a failed response's body and gives its message, or `fallback` when it carries none. */
export async function failureMessage(response: Response, fallback: string): Promise<string> {
  let text: string;
  try {
    text = await response.text();
  } catch {
    return fallback;
  }
  return detailMessage(text) ?? fallback;
}
