// Sets a paper's Chinese title by hand. It is stored apart from the title read from the PDF.
import { library } from '../library';
import type { Paper } from '../records';
import { type FieldCheck, PaperFieldDialog } from './PaperFieldDialog';

export const maxChineseTitleLength = 1024;

export function checkChineseTitle(text: string): FieldCheck {
  const title = text.trim();
  return title === '' ? { error: '请输入中文标题' } : { value: title };
}

export interface ChineseTitleDialogProps {
  paper: Paper;
  onSaved: (paper: Paper) => void;
  onClose: () => void;
}

export function ChineseTitleDialog({ paper, onSaved, onClose }: ChineseTitleDialogProps) {
  return (
    <PaperFieldDialog
      title="编辑中文标题"
      description={
        <span className="paper-name" data-no-localize="">
          {paper.filename}
        </span>
      }
      label="标题(中文)"
      placeholder="请输入中文标题"
      initialValue={paper.title_zh ?? ''}
      maxLength={maxChineseTitleLength}
      hint="中文标题单独保存，原标题、文件名和 PDF 内容保持不变。"
      saveLabel="保存标题"
      failureFallback="中文标题保存失败，请重试"
      check={checkChineseTitle}
      save={(title) => library.editChineseTitle(paper.id, title)}
      onSaved={onSaved}
      onClose={onClose}
    />
  );
}
