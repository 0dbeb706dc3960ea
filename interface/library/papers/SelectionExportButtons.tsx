// Exports of the selected papers from the paper list: their PDFs as a ZIP, their references as BibTeX
// or RIS, under the file names the service gives.
import { downloadFile } from '../../foundation/api';
import { ExportFormatButtons } from '../ExportFormatButtons';

export const selectionExportFormats = [
  { path: 'zip', label: 'ZIP', name: 'renamed_papers.zip' },
  { path: 'bib', label: 'BibTeX', name: 'references.bib' },
  { path: 'ris', label: 'RIS', name: 'references.ris' },
] as const;

export type SelectionExportFormat = (typeof selectionExportFormats)[number];

/** Downloads the export of `ids` in `format`; the answer's file name wins over the default one. */
export const exportSelection = (ids: readonly number[], format: SelectionExportFormat) =>
  downloadFile(`/api/papers/export/${format.path}`, format.name, { paper_ids: ids });

export function SelectionExportButtons({ ids, disabled }: { ids: readonly number[]; disabled: boolean }) {
  return (
    <span className="pl-export" role="group" aria-label="导出所选文献">
      <span className="pl-export-label">导出所选</span>
      <ExportFormatButtons
        formats={selectionExportFormats}
        disabled={disabled || ids.length === 0}
        download={(format) => exportSelection(ids, format)}
      />
    </span>
  );
}
