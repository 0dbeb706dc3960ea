// The paper table's header row: select-all over the filtered rows, the star column, the column titles
// with their width grips, and the actions column. It scrolls sideways with the body.
import { type CSSProperties, type PointerEvent as ReactPointerEvent, type Ref, useCallback } from 'react';
import { Icon } from '../../foundation/widgets';
import { type PaperColumnKey, paperColumns, type TableLayout } from './columns';

export interface PaperTableHeadProps {
  ref: Ref<HTMLDivElement>;
  tableStyle: CSSProperties;
  columns: TableLayout['columns'];
  allSelected: boolean;
  someSelected: boolean;
  /** No rows to select. */
  empty: boolean;
  onToggleAll: () => void;
  onStartResize: (key: PaperColumnKey, event: ReactPointerEvent<HTMLElement>) => void;
}

export function PaperTableHead(props: PaperTableHeadProps) {
  const { allSelected, someSelected } = props;
  const selectAllRef = useCallback(
    (input: HTMLInputElement | null) => {
      if (input !== null) input.indeterminate = someSelected;
    },
    [someSelected],
  );

  return (
    <div className="pl-head" ref={props.ref}>
      <table className="pl-head-table" style={props.tableStyle}>
        <thead>
          <tr>
            <th className="pl-cell-select" scope="col">
              <input
                ref={selectAllRef}
                type="checkbox"
                checked={allSelected}
                disabled={props.empty}
                aria-label={allSelected ? '全不选' : '全选'}
                onChange={props.onToggleAll}
              />
            </th>
            <th className="pl-cell-fav" scope="col">
              <Icon name="star" size={15} />
            </th>
            {props.columns.map(({ key }) => {
              const column = paperColumns.find((candidate) => candidate.key === key);
              return (
                <th
                  key={key}
                  scope="col"
                  className="pl-head-cell"
                  title={key === 'status' ? '已生成总结或译文的文献会显示对应标签' : undefined}
                >
                  <span className="pl-head-label">{column?.header}</span>
                  <span
                    className="pl-grip"
                    role="separator"
                    aria-orientation="vertical"
                    aria-label="拖动调整列宽"
                    title="拖动调整列宽"
                    tabIndex={-1}
                    onPointerDown={(event) => props.onStartResize(key, event)}
                  />
                </th>
              );
            })}
            <th className="pl-cell-actions" scope="col" />
          </tr>
        </thead>
      </table>
    </div>
  );
}
