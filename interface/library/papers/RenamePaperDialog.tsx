// Renames a paper in the library. Only the name shown in the library changes, never the PDF; the
// name always ends in ".pdf", which the dialog shows as a fixed suffix.
import { library } from '../library';
import type { Paper } from '../records';
import { type FieldCheck, PaperFieldDialog } from './PaperFieldDialog';

const pdfSuffix = /\.pdf$/i;

/** Longest name the input takes, so that the name with ".pdf" fits in 255 characters. */
export const maxRenameLength = 251;

export const withoutPdfSuffix = (filename: string): string => filename.replace(pdfSuffix, '');

/** The file name a submitted text gives, or why it is refused. */
export function checkNewFilename(text: string): FieldCheck {
  const stem = withoutPdfSuffix(text.trim()).trim();
  if (stem === '') return { error: '请输入新的文件名' };
  if (/[/\\]/.test(stem)) return { error: '文件名不能包含 / 或 \\' };
  return { value: `${stem}.pdf` };
}

export interface RenamePaperDialogProps {
  paper: Paper;
  onRenamed: (paper: Paper) => void;
  onClose: () => void;
}

export function RenamePaperDialog({ paper, onRenamed, onClose }: RenamePaperDialogProps) {
  return (
    <PaperFieldDialog
      title="重命名文献"
      description={
        <span className="paper-name" data-no-localize="">
          {paper.filename}
        </span>
      }
      label="新文件名"
      placeholder="请输入新的文件名"
      initialValue={withoutPdfSuffix(paper.filename)}
      maxLength={maxRenameLength}
      suffix=".pdf"
      hint="仅修改资料库中显示的文件名，不会改动 PDF 内容。"
      saveLabel="保存名称"
      failureFallback="重命名失败，请重试"
      check={checkNewFilename}
      save={(filename) => library.renamePaper(paper.id, filename)}
      onSaved={onRenamed}
      onClose={onClose}
    />
  );
}
