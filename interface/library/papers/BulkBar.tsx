// The paper table's selection bar: a hint (or the number of search results) while nothing is selected,
// otherwise the number selected with moving them to a group, deleting them and exporting them.
import { useMemo, useState } from 'react';
import { useWorkspace } from '../workspace/context';
import { SelectionExportButtons } from './SelectionExportButtons';

export interface BulkBarProps {
  selection: ReadonlySet<number>;
  hasQuery: boolean;
  /** Rows matching the search. */
  resultCount: number;
  busy: boolean;
  /** A group list offers every group but its own; favourites offer all. */
  listKind: 'favorites' | 'group';
  groupId: number | null;
  onMove: (ids: number[], target: number) => void;
  onDelete: (ids: number[]) => void;
}

export function BulkBar({ selection, hasQuery, resultCount, busy, listKind, groupId, onMove, onDelete }: BulkBarProps) {
  const ws = useWorkspace();
  const [moveTarget, setMoveTarget] = useState('');
  const moveTargets = useMemo(
    () => ws.groups.filter((group) => listKind === 'favorites' || group.id !== groupId),
    [ws.groups, listKind, groupId],
  );
  const targetChosen = moveTargets.some((group) => String(group.id) === moveTarget);

  const move = () => {
    const target = Number(moveTarget);
    if (moveTargets.some((group) => group.id === target)) onMove([...selection], target);
  };

  return (
    <div className="pl-bulk">
      {selection.size === 0 ? (
        <span className="pl-bulk-hint">{hasQuery ? `${resultCount} 条结果` : '选择文献后可批量整理'}</span>
      ) : (
        <>
          <span className="pl-bulk-count">{`已选择 ${selection.size} 篇`}</span>
          <select
            className="pl-select"
            aria-label="移动到…"
            value={targetChosen ? moveTarget : ''}
            disabled={busy || moveTargets.length === 0}
            onChange={(event) => setMoveTarget(event.target.value)}
          >
            <option value="">移动到…</option>
            {moveTargets.map((group) => (
              <option key={group.id} value={String(group.id)} data-no-localize="">
                {group.name}
              </option>
            ))}
          </select>
          <button type="button" className="vm-button" disabled={busy || !targetChosen} onClick={move}>
            移动
          </button>
          <button
            type="button"
            className="vm-button pl-danger-button"
            disabled={busy}
            onClick={() => onDelete([...selection])}
          >
            删除
          </button>
          <SelectionExportButtons ids={[...selection]} disabled={busy} />
        </>
      )}
    </div>
  );
}
