// Exports of a whole group from the paper list: its PDFs as a ZIP, its references as BibTeX or RIS.
import { useState } from 'react';
import { downloadFile } from '../../foundation/api';
import { messageOf } from '../feedback';

const formats = [
  { path: 'bib', label: 'BibTeX', name: 'references.bib' },
  { path: 'ris', label: 'RIS', name: 'references.ris' },
  { path: 'zip', label: 'ZIP', name: 'papers.zip' },
] as const;

export function GroupExportButtons({ groupId }: { groupId: number }) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const download = async (path: string, name: string) => {
    setBusy(true);
    setError(null);
    try {
      await downloadFile(`/api/groups/${groupId}/export/${path}`, name);
    } catch (failure) {
      setError(messageOf(failure, '下载失败'));
    } finally {
      setBusy(false);
    }
  };
  return (
    <div className="pl-export" role="group" aria-label="导出本分组">
      <span className="pl-export-label">导出</span>
      {formats.map((format) => (
        <button
          key={format.path}
          type="button"
          className="vm-button pl-export-button"
          disabled={busy}
          onClick={() => void download(format.path, format.name)}
        >
          {format.label}
        </button>
      ))}
      {error !== null && (
        <span className="pl-export-error" role="alert">
          {error}
        </span>
      )}
    </div>
  );
}
