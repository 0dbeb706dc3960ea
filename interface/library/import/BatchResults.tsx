// Step 04 of the upload workbench: the rename job's progress, outcome, downloads and result table.
import { useState } from 'react';
import { downloadFile } from '../../foundation/api';
import { messageOf } from '../feedback';
import { batchProgress, isFailedItem, type RenameBatch } from './renameJob';

const downloads = [
  { label: '重命名 PDF', path: 'zip', name: 'renamed_papers.zip' },
  { label: 'BibTeX', path: 'bib', name: 'references.bib' },
  { label: 'RIS', path: 'ris', name: 'references.ris' },
] as const;

interface BatchResultsProps {
  job: RenameBatch;
  onViewList: () => void;
}

export function BatchResults({ job, onViewList }: BatchResultsProps) {
  const [downloadError, setDownloadError] = useState<string | null>(null);
  const failed = job.items.filter(isFailedItem).length + Math.max(0, job.file_count - job.items.length);
  const download = async (path: string, name: string) => {
    setDownloadError(null);
    try {
      await downloadFile(`/api/batch/${job.id}/${path}`, name);
    } catch (error) {
      setDownloadError(messageOf(error, '下载失败'));
    }
  };
  return (
    <div className="uw-results">
      {(job.status === 'pending' || job.status === 'running') && (
        <div className="uw-job" role="status">
          <span>正在识别并改名</span>
          <span className="uw-muted">
            {job.processed}/{job.file_count}
          </span>
          <div
            className="uw-bar"
            role="progressbar"
            aria-label="正在识别并改名"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={batchProgress(job)}
          >
            <span style={{ width: `${batchProgress(job)}%` }} />
          </div>
        </div>
      )}
      {job.status === 'error' && (
        <p className="uw-error" role="alert">
          {`处理失败：${job.error ?? ''}`}
        </p>
      )}
      {job.status === 'done' && (
        <>
          {failed === 0 ? (
            <p className="uw-done">{`已完成 ${job.file_count} 个文件`}</p>
          ) : (
            <p className="uw-done">
              {`${job.file_count - failed} 个改名成功，${failed} 个失败`}
              <span className="uw-muted">失败文件已保留原文件名，可在上方重试，无需重新上传。</span>
            </p>
          )}
          <div className="uw-actions">
            <button type="button" className="vm-button vm-button-primary" onClick={onViewList}>
              查看文献列表
            </button>
            {downloads.map((item) => (
              <button key={item.path} type="button" className="vm-button" onClick={() => void download(item.path, item.name)}>
                {item.label}
              </button>
            ))}
          </div>
          {downloadError !== null && (
            <p className="uw-error" role="alert">
              {downloadError}
            </p>
          )}
          <table className="uw-table">
            <thead>
              <tr>
                <th>原文件名</th>
                <th>新文件名</th>
                <th>年份</th>
                <th>状态</th>
              </tr>
            </thead>
            <tbody>
              {job.items.map((item, index) => (
                <tr key={index}>
                  <td data-no-localize="">{item.original_name}</td>
                  <td data-no-localize="">{item.new_name}</td>
                  <td>{item.year === '' ? '—' : item.year}</td>
                  <td title={item.source}>{isFailedItem(item) ? '改名失败，已保留原文件名' : '已改名'}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </>
      )}
    </div>
  );
}
