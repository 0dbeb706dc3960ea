// Gives every table as many columns as its widest row (or its alignment list, if longer): short rows
// get empty cells and the alignment list entries that set no alignment. The column count travels to
// the rendered table as `data-columns`, which sizes its scroll region.
import type { Root, Table, TableCell } from 'mdast';
import { visit } from 'unist-util-visit';

export function tableColumns(table: Table): number {
  const widest = table.children.reduce((most, row) => Math.max(most, row.children.length), 0);
  return Math.max(widest, table.align?.length ?? 0);
}

export function normalizeTable(table: Table): void {
  const columns = tableColumns(table);
  for (const row of table.children) {
    while (row.children.length < columns) {
      const cell: TableCell = { type: 'tableCell', children: [] };
      row.children.push(cell);
    }
  }
  const align = table.align ?? [];
  while (align.length < columns) align.push(null);
  table.align = align;
  table.data = { ...table.data, hProperties: { ...table.data?.hProperties, dataColumns: columns } };
}

/** The remark plugin. */
export function TableNormalizer() {
  return (tree: Root) => {
    visit(tree, 'table', (table: Table) => normalizeTable(table));
  };
}
