// Step 01's queue: each file with its size, progress, status and error.
import { canRemove, formatFileSize, statusLabels, type UploadQueueItem } from './uploadQueue';

interface UploadQueueListProps {
  queue: readonly UploadQueueItem[];
  busy: boolean;
  onRemove: (id: string) => void;
}

export function UploadQueueList({ queue, busy, onRemove }: UploadQueueListProps) {
  const succeeded = queue.filter((item) => item.status === 'success').length;
  const failed = queue.filter((item) => item.status === 'failed').length;
  const counts = [succeeded > 0 ? `${succeeded} 个成功` : '', failed > 0 ? `${failed} 个失败` : '']
    .filter((part) => part !== '')
    .join(' · ');
  return (
    <div className="uw-queue">
      <div className="uw-queue-head">
        <span>上传队列</span>
        {counts !== '' && <span className="uw-muted">{counts}</span>}
      </div>
      {queue.length === 0 ? (
        <p className="uw-muted uw-queue-empty">选择文件后，队列会立即显示在这里</p>
      ) : (
        <ul className="uw-queue-list">
          {queue.map((item) => (
            <li key={item.id} className={`uw-item is-${item.status}`} data-status={item.status}>
              <div className="uw-item-head">
                <span className="uw-item-name" data-no-localize="" title={item.file.name}>
                  {item.file.name}
                </span>
                <span className="uw-muted">{formatFileSize(item.file.size)}</span>
                <span className={`uw-tag is-${item.status}`}>{statusLabels[item.status]}</span>
                <span className="uw-percent">{item.progress}%</span>
                {canRemove(item) && (
                  <button
                    type="button"
                    className="vm-button uw-remove"
                    title="从队列移除"
                    disabled={busy}
                    onClick={() => onRemove(item.id)}
                  >
                    移除
                  </button>
                )}
              </div>
              <div
                className="uw-bar"
                role="progressbar"
                aria-label={item.file.name}
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={item.progress}
              >
                <span style={{ width: `${item.progress}%` }} />
              </div>
              {item.error !== undefined && <p className="uw-item-error">{item.error}</p>}
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}
