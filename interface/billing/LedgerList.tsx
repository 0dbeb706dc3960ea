// The allowance ledger of the account overview, newest first, with older pages appended on request.
import { ledgerDelta } from './accountOverview';
import { formatDateTime, ledgerKindLabel, type MembershipLedgerEntry } from './membership';

export interface LedgerListProps {
  entries: readonly MembershipLedgerEntry[];
  hasMore: boolean;
  loading: boolean;
  error: string | null;
  onMore: () => void;
}

export function LedgerList({ entries, hasMore, loading, error, onMore }: LedgerListProps) {
  return (
    <section className="account-section" aria-labelledby="account-ledger">
      <h3 id="account-ledger">额度明细</h3>
      {entries.length === 0 ? (
        <p className="account-empty">暂无额度记录</p>
      ) : (
        <table className="account-ledger">
          <thead>
            <tr>
              <th scope="col">时间</th>
              <th scope="col">变动</th>
              <th scope="col">额度</th>
              <th scope="col">说明</th>
            </tr>
          </thead>
          <tbody>
            {entries.map((entry) => (
              <tr key={entry.id} data-kind={entry.kind}>
                <td>{formatDateTime(entry.created_at)}</td>
                <td>{ledgerKindLabel(entry.kind)}</td>
                <td>{ledgerDelta(entry)}</td>
                <td data-no-localize="">{entry.task_id ?? entry.order_id ?? '—'}</td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
      {error !== null && (
        <p className="account-error" role="alert">
          {error}
        </p>
      )}
      {hasMore && (
        <button type="button" className="vm-button" disabled={loading} onClick={onMore}>
          {loading ? '正在读取…' : '加载更早明细'}
        </button>
      )}
    </section>
  );
}
