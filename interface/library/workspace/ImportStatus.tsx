// What the workspace shows of a quick import: its error line, its progress while several files go up,
// the notice when all of them are in, and the report that names each file that failed.
import type { ImportProgress, ImportReport } from './quickImport';

export interface ImportStatusProps {
  message: string | null;
  notice: string | null;
  progress: ImportProgress | null;
  report: ImportReport | null;
  onCloseReport: () => void;
}

export function ImportStatus({ message, notice, progress, report, onCloseReport }: ImportStatusProps) {
  return (
    <>
      {progress !== null && (
        <div className="ws-import-progress" role="status">
          <span>{`正在导入 PDF（${progress.done}/${progress.total}）…`}</span>
          <progress value={progress.done} max={progress.total} aria-label="导入进度" />
        </div>
      )}
      {progress === null && notice !== null && (
        <div className="ws-import-progress" role="status">
          {notice}
        </div>
      )}
      {report !== null && (
        <section className="ws-import-report" role="alert" aria-label="导入结果">
          <header>
            <strong>{`已导入 ${report.imported} 个，${report.failures.length} 个失败`}</strong>
            <button type="button" className="vm-button" onClick={onCloseReport}>
              关闭
            </button>
          </header>
          <ul>
            {report.failures.map((failure, index) => (
              <li key={`${index}-${failure.name}`}>
                <span className="ws-import-report-name" data-no-localize="">
                  {failure.name}
                </span>
                <span>{failure.message}</span>
              </li>
            ))}
          </ul>
        </section>
      )}
      {message !== null && (
        <div className="ws-import-message" role="alert">
          {message}
        </div>
      )}
    </>
  );
}
