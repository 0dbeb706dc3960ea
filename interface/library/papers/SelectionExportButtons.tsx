// Exports of the selected papers from the paper list: their PDFs as a ZIP, their references as BibTeX
// or RIS, under the file names the service gives.
import { useState } from 'react';
import { downloadFile } from '../../foundation/api';
import { messageOf, useTimedValue } from '../feedback';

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
  const [busy, setBusy] = useState(false);
  const [error, setError] = useTimedValue<string>();
  const download = async (format: SelectionExportFormat) => {
    setBusy(true);
    setError(null);
    try {
      await exportSelection(ids, format);
    } catch (failure) {
      setError(messageOf(failure, '下载失败'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <span className="pl-export" role="group" aria-label="导出所选文献">
      <span className="pl-export-label">导出所选</span>
      {selectionExportFormats.map((format) => (
        <button
          key={format.path}
          type="button"
          className="vm-button pl-export-button"
          disabled={disabled || busy || ids.length === 0}
          onClick={() => void download(format)}
        >
          {format.label}
        </button>
      ))}
      {error !== null && (
        <span className="pl-export-error" role="alert">
          {error}
        </span>
      )}
    </span>
  );
}
