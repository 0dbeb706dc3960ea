// Client objects of membership, payments and purchased credits. Their JSON POSTs carry only a
// Content-Type (no CSRF header); identifiers chosen by the service (order ids) are percent-encoded.

import { apiRequest, jsonBody } from './request';

type Signal = AbortSignal | undefined;
type Cursor = number | string | null | undefined;

const get = <T>(path: string, signal?: Signal) => apiRequest<T>(path, { signal });
const post = <T>(path: string, value: unknown) => apiRequest<T>(path, jsonBody('POST', value));
const order = (orderId: string | number) => `/api/payments/orders/${encodeURIComponent(String(orderId))}`;
const ledgerPath = (path: string, before: Cursor) =>
  before === null || before === undefined || before === ''
    ? `${path}?limit=30`
    : `${path}?limit=30&before_id=${encodeURIComponent(String(before))}`;

export interface OrderRequest {
  quoteId: string | number;
  channel: string;
  idempotencyKey: string;
}

const createOrder = <T = unknown>({ quoteId, channel, idempotencyKey }: OrderRequest) =>
  post<T>('/api/payments/orders', { quote_id: quoteId, channel, idempotency_key: idempotencyKey });

export const membershipApi = {
  plans: <T = unknown>(signal?: Signal) => get<T>('/api/membership/plans', signal),
  me: <T = unknown>(signal?: Signal) => get<T>('/api/membership/me', signal),
  storage: <T = unknown>(signal?: Signal) => get<T>('/api/membership/storage', signal),
  ledger: <T = unknown>(before?: Cursor, signal?: Signal) =>
    get<T>(ledgerPath('/api/membership/ledger', before), signal),
  quote: <T = unknown>(planCode: string, billingInterval: string) =>
    post<T>('/api/membership/quotes', { plan_code: planCode, billing_interval: billingInterval }),
  channels: <T = unknown>(signal?: Signal) => get<T>('/api/payments/channels', signal),
  createOrder,
  orders: <T = unknown>(offset = 0, limit = 20, signal?: Signal) =>
    get<T>(`/api/payments/orders?offset=${offset}&limit=${limit}`, signal),
  order: <T = unknown>(orderId: string | number, signal?: Signal) => get<T>(order(orderId), signal),
  queryOrder: <T = unknown>(orderId: string | number) => post<T>(`${order(orderId)}/query`, {}),
  alipayQr: <T = unknown>(orderId: string | number, signal?: Signal) => get<T>(`${order(orderId)}/alipay-qr`, signal),
  cancelOrder: <T = unknown>(orderId: string | number) => post<T>(`${order(orderId)}/cancel`, {}),
};

export const creditsApi = {
  catalog: <T = unknown>(signal?: Signal) => get<T>('/api/credits/catalog', signal),
  me: <T = unknown>(signal?: Signal) => get<T>('/api/credits/me', signal),
  ledger: <T = unknown>(before?: Cursor, signal?: Signal) => get<T>(ledgerPath('/api/credits/ledger', before), signal),
  quote: <T = unknown>(sku: string) => post<T>('/api/credits/quotes', { sku }),
  createOrder,
};
