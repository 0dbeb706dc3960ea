// The pane's request layer: JSON requests to the service with the bearer token, one shared token
// renewal on 401, and errors that carry the service's detail.
import { ApiError, failureMessage, requestFailedMessage } from '../../interface/foundation/api/errors';
import { buildSettings } from '../../interface/foundation/generated/buildSettings';

export { ApiError };

/** The service origin: the origin the pane is served from, else the build setting. */
export const serviceOrigin = (): string =>
  typeof window !== 'undefined' && /^https?:$/.test(window.location.protocol) ? window.location.origin : buildSettings.serviceOrigin;

const tokenKeys = { access: 'vmr.accessToken', refresh: 'vmr.refreshToken' } as const;
// Used when the storage refuses (private modes, storage turned off).
const memoryTokens: Record<string, string | null> = {};

function readToken(kind: keyof typeof tokenKeys): string | null {
  try {
    return window.localStorage.getItem(tokenKeys[kind]) ?? memoryTokens[kind] ?? null;
  } catch {
    return memoryTokens[kind] ?? null;
  }
}
function writeToken(kind: keyof typeof tokenKeys, value: string | null) {
  memoryTokens[kind] = value;
  try {
    if (value === null) window.localStorage.removeItem(tokenKeys[kind]);
    else window.localStorage.setItem(tokenKeys[kind], value);
  } catch {
    // the in-memory copy stands in
  }
}
export const tokens = {
  access: () => readToken('access'),
  refresh: () => readToken('refresh'),
  set(access: string, refresh: string | undefined) {
    writeToken('access', access);
    if (refresh !== undefined && refresh !== '') writeToken('refresh', refresh);
  },
  clear() {
    writeToken('access', null);
    writeToken('refresh', null);
  },
};

let inFlight = 0;
export const requestsInFlight = () => inFlight;

async function parse(response: Response): Promise<unknown> {
  if (!response.ok) throw new ApiError(response.status, await failureMessage(response, requestFailedMessage(response.status)));
  if (response.status === 204) return undefined;
  return (response.headers.get('Content-Type') ?? '').includes('json') ? response.json() : response.text();
}

let renewal: Promise<boolean> | null = null;
/** Renews the tokens once for every request that met a 401 meanwhile; false when it failed. */
function renewTokens(): Promise<boolean> {
  renewal ??= (async () => {
    const refresh = tokens.refresh();
    if (refresh === null) return false;
    try {
      const response = await fetch(`${serviceOrigin()}/api/auth/refresh`, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify({ refresh_token: refresh }),
      });
      if (!response.ok) throw new Error('renewal refused');
      const body = (await response.json()) as { access_token: string; refresh_token?: string };
      tokens.set(body.access_token, body.refresh_token);
      return true;
    } catch {
      tokens.clear();
      return false;
    }
  })().finally(() => {
    renewal = null;
  });
  return renewal;
}

async function send(path: string, init: RequestInit, anonymous: boolean): Promise<unknown> {
  const attempt = () => {
    const headers = new Headers(init.headers);
    const access = tokens.access();
    if (!anonymous && access !== null) headers.set('Authorization', `Bearer ${access}`);
    return fetch(`${serviceOrigin()}${path}`, { ...init, headers });
  };
  inFlight += 1;
  try {
    let response = await attempt();
    if (response.status === 401 && !anonymous && (await renewTokens())) response = await attempt();
    return await parse(response);
  } finally {
    inFlight -= 1;
  }
}

export const get = <T>(path: string, anonymous = false) => send(path, { method: 'GET' }, anonymous) as Promise<T>;
export const post = <T>(path: string, body: unknown, anonymous = false, signal?: AbortSignal) =>
  send(
    path,
    { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body ?? {}), signal },
    anonymous,
  ) as Promise<T>;

async function plainText(path: string, failure: (status: number) => string): Promise<string> {
  const response = await fetch(`${serviceOrigin()}${path}`);
  if (!response.ok) throw new ApiError(response.status, failure(response.status));
  return response.text();
}
export const loadStyleXml = (id: string) =>
  plainText(`/api/cite/styles/${encodeURIComponent(id)}.csl`, (status) => `无法加载样式 ${id} (${status})`);
export const loadLocaleXml = (lang: string) =>
  plainText(`/api/cite/locales/${encodeURIComponent(lang)}.xml`, (status) => `无法加载语言包 ${lang} (${status})`);

export type User = { email: string; full_name?: string };
export type GroupRecord = { id: number; parent_id: number | null; name: string; paper_count: number };
export type PaperCard = { id: number; title: string | null; filename: string; authors: string[] | null; year: number | null; journal: string | null };
export type CslAnswer = { id: string; paper_id: number; csl: Record<string, unknown> };
export type StyleEntry = { id: string; title: string };

export const citeApi = {
  login: (email: string, password: string) =>
    post<{ access_token: string; refresh_token?: string }>('/api/auth/login', { email, password, client: 'word-addin' }, true),
  logout: (refresh: string) => post<void>('/api/auth/logout', { refresh_token: refresh }, true),
  me: () => get<User>('/api/auth/me'),
  groups: () => get<GroupRecord[]>('/api/groups'),
  search: (query: string, groupId: number | null, page: number, size = 20) => {
    const params = new URLSearchParams();
    if (query !== '') params.set('q', query);
    if (groupId !== null) params.set('group_id', String(groupId));
    params.set('page', String(page));
    params.set('size', String(size));
    return get<{ items: PaperCard[]; total: number }>(`/api/library/search?${params.toString()}`);
  },
  fileTicket: (paperId: number) => post<{ ticket: string }>(`/api/papers/${paperId}/file-ticket`, {}),
  styles: () => get<StyleEntry[]>('/api/cite/styles', true),
  batchCsl: (ids: string[]) => post<CslAnswer[]>('/api/cite/csl', { ids }),
  paperCsl: (id: string) => get<CslAnswer>(`/api/cite/papers/${encodeURIComponent(id)}/csl`),
  formatTemplate: (description: string) => post<{ template: string }>('/api/cite/format-template', { description }),
  latest: () =>
    get<{ version: string; requires_reinstall: boolean; notes?: string; downloads?: { macos?: string; windows?: string } }>(
      '/api/word-addin/latest',
      true,
    ),
  deployedVersion: async () => {
    const response = await fetch(`${serviceOrigin()}/word-addin/version.json?t=${Date.now()}`, { cache: 'no-store' });
    return (await parse(response)) as { version: string; build: string };
  },
};
