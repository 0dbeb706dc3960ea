// The account overview's reads. On every load the membership, storage, credits, recent orders and the
// first ledger page are read side by side; each load takes a new number and answers of an older one
// (or of a page request made before it) are dropped. Only the membership read reports a failure.
import { useCallback, useEffect, useRef, useState } from 'react';
import { creditsApi, isAbortError, membershipApi } from '../foundation/api';
import { ledgerPageOf, ordersOf, type LedgerPage, type OrderSummary } from './accountOverview';
import type { MembershipLedgerEntry, MembershipState, StorageUsage } from './membership';

export const membershipUnavailable = '会员信息暂时无法读取，请稍后重试。';

export interface AccountOverviewData {
  state: MembershipState | null;
  stateError: string | null;
  storage: StorageUsage | null;
  points: unknown;
  orders: OrderSummary[];
  ledger: MembershipLedgerEntry[];
  ledgerCursor: string | null;
  ledgerLoading: boolean;
  ledgerError: string | null;
}

const empty: AccountOverviewData = {
  state: null,
  stateError: null,
  storage: null,
  points: undefined,
  orders: [],
  ledger: [],
  ledgerCursor: null,
  ledgerLoading: false,
  ledgerError: null,
};

const settle = <T>(promise: Promise<T>) =>
  promise.then(
    (value) => ({ ok: true as const, value }),
    (error: unknown) => ({ ok: false as const, error }),
  );

const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** Reads while `active`, again whenever `reloadKey` changes; `loadOlder` appends the next ledger page. */
export function useAccountOverview(active: boolean, reloadKey: number) {
  const [data, setData] = useState<AccountOverviewData>(empty);
  const generation = useRef(0);

  useEffect(() => {
    if (!active) return undefined;
    generation.current += 1;
    const mine = generation.current;
    const controller = new AbortController();
    const { signal } = controller;
    setData(empty);
    void Promise.all([
      settle(membershipApi.me<MembershipState>(signal)),
      settle(membershipApi.storage<StorageUsage>(signal)),
      settle(creditsApi.me<unknown>(signal)),
      settle(membershipApi.orders<unknown>(0, 5, signal)),
      settle(membershipApi.ledger<unknown>(undefined, signal)),
    ]).then(([me, storage, credits, orders, ledger]) => {
      if (generation.current !== mine) return;
      const page: LedgerPage = ledger.ok ? ledgerPageOf(ledger.value) : { items: [], nextCursor: null };
      setData({
        state: me.ok && isRecord(me.value) ? me.value : null,
        stateError: me.ok ? null : isAbortError(me.error) ? null : membershipUnavailable,
        storage: storage.ok && isRecord(storage.value) ? storage.value : null,
        points: credits.ok && isRecord(credits.value) ? credits.value.points : undefined,
        orders: orders.ok ? ordersOf(orders.value) : [],
        ledger: page.items,
        ledgerCursor: page.nextCursor,
        ledgerLoading: false,
        ledgerError: null,
      });
    });
    return () => {
      generation.current += 1;
      controller.abort();
    };
  }, [active, reloadKey]);

  const loadOlder = useCallback(() => {
    const cursor = data.ledgerCursor;
    if (cursor === null || data.ledgerLoading) return;
    const mine = generation.current;
    setData((current) => ({ ...current, ledgerLoading: true, ledgerError: null }));
    membershipApi.ledger<unknown>(cursor).then(
      (answer) => {
        if (generation.current !== mine) return;
        const page = ledgerPageOf(answer);
        setData((current) => ({
          ...current,
          ledger: [...current.ledger, ...page.items.filter((item) => !current.ledger.some((old) => old.id === item.id))],
          ledgerCursor: page.nextCursor,
          ledgerLoading: false,
        }));
      },
      (error: unknown) => {
        if (generation.current !== mine) return;
        const message = error instanceof Error && error.message !== '' ? error.message : '额度明细读取失败';
        setData((current) => ({ ...current, ledgerLoading: false, ledgerError: message }));
      },
    );
  }, [data.ledgerCursor, data.ledgerLoading]);

  return { data, loadOlder };
}
