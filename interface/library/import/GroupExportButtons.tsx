// Exports of a whole group from the paper list: its PDFs as a ZIP, its references as BibTeX or RIS.
import { downloadFile } from '../../foundation/api';
import { ExportFormatButtons } from '../ExportFormatButtons';

const formats = [
  { path: 'bib', label: 'BibTeX', name: 'references.bib' },
  { path: 'ris', label: 'RIS', name: 'references.ris' },
  { path: 'zip', label: 'ZIP', name: 'papers.zip' },
] as const;

export function GroupExportButtons({ groupId }: { groupId: number }) {
  return (
    <div className="pl-export" role="group" aria-label="导出本分组">
      <span className="pl-export-label">导出</span>
      <ExportFormatButtons
        formats={formats}
        disabled={false}
        errorLifetimeMs={null}
        download={(format) => downloadFile(`/api/groups/${groupId}/export/${format.path}`, format.name)}
      />
    </div>
  );
}
