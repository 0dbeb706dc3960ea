// The upload-and-rename workbench: a modal over the paper list that queues up to 100 PDFs, uploads
// them two at a time with per-file progress, then starts a rename job on the service with the naming
// rule the user composed, follows it and offers its ZIP, BibTeX and RIS.
import { type DragEvent, useEffect, useRef, useState } from 'react';
import { api, maxUploadMegabytes } from '../../foundation/api';
import { Dialog, Icon } from '../../foundation/widgets';
import { cacheUploadedFiles } from '../../reader/files';
import { messageOf } from '../feedback';
import { parsePapers } from '../records';
import { useFileDrop } from '../useFileDrop';
import { useWorkspace } from '../workspace/context';
import { BatchResults } from './BatchResults';
import { initialRule, type NamingRule, patternOf } from './namingRule';
import { NamingRuleEditor } from './NamingRuleEditor';
import { finishedOutcome, isActive, parseBatch, pollMillis, type RenameBatch, renameIds } from './renameJob';
import { runWithWorkers } from './runUploads';
import { UploadQueueList } from './UploadQueueList';
import {
  addToQueue,
  formatFileSize,
  maxQueueFiles,
  queueFullMessage,
  queueNotice,
  type UploadQueueItem,
  workSet,
} from './uploadQueue';
import './workbench.css';

export const noRecordMessage = '文件已发送，但服务器未返回文献记录';
const uploadFailedFallback = '处理失败，请稍后重试';
const uploadWorkers = 2;
// Consecutive failed status requests after which the job is shown as failed, so the dialog can close.
const maxPollFailures = 5;

interface UploadWorkbenchProps {
  /** The group the workbench was opened for, preselected. */
  groupId: number | null;
  initialFiles?: readonly File[];
  onClose: () => void;
  /** The job's papers are in this group: the list shows it. */
  onComplete: (groupId: number) => void;
}

function initialQueue(files: readonly File[]): { queue: UploadQueueItem[]; notice: string } {
  const added = addToQueue([], files);
  return { queue: added.queue, notice: added.overflow > 0 ? queueFullMessage : '' };
}

export function UploadWorkbench({ groupId: openedFor, initialFiles = [], onClose, onComplete }: UploadWorkbenchProps) {
  const ws = useWorkspace();
  // Group names are never translated, so their option text follows the page's language itself.
  const english = document.documentElement.dataset.language === 'en';
  const [start] = useState(() => initialQueue(initialFiles));
  const [queue, setQueue] = useState<UploadQueueItem[]>(start.queue);
  const [notice, setNotice] = useState(start.notice);
  const [rule, setRule] = useState<NamingRule>(initialRule);
  const [groupId, setGroupId] = useState<number | null>(
    () => openedFor ?? ws.groups.find((group) => group.is_system)?.id ?? ws.groups[0]?.id ?? null,
  );
  const [lang, setLang] = useState<'en' | 'zh'>('en');
  const [useCrossref, setUseCrossref] = useState(true);
  const [uploading, setUploading] = useState(false);
  const [job, setJob] = useState<RenameBatch | null>(null);
  const [jobGroupId, setJobGroupId] = useState<number | null>(null);
  const [retrySet, setRetrySet] = useState<number[]>([]);
  const retryRef = useRef<number[]>([]);
  retryRef.current = retrySet;
  const picker = useRef<HTMLInputElement>(null);
  const mounted = useRef(true);

  const busy = uploading || isActive(job);

  useEffect(() => {
    mounted.current = true;
    const overflow = document.body.style.overflow;
    document.body.style.overflow = 'hidden';
    return () => {
      mounted.current = false;
      document.body.style.overflow = overflow;
    };
  }, []);

  // ---- Following the job -------------------------------------------------------------------------
  const jobId = job?.id;
  const jobActive = isActive(job);
  useEffect(() => {
    if (jobId === undefined || !jobActive) return;
    let stopped = false;
    let failures = 0;
    let timer: number | undefined;
    const poll = () => {
      timer = window.setTimeout(async () => {
        try {
          const next = parseBatch(await api.getBatch(jobId));
          if (stopped) return;
          failures = 0;
          if (next !== null) setJob(next);
          if (next === null || isActive(next)) poll();
        } catch {
          if (stopped) return;
          failures += 1;
          if (failures < maxPollFailures) poll();
          else setJob((current) => current && { ...current, status: 'error', error: '无法获取改名进度，请稍后在文献列表中查看' });
        }
      }, pollMillis);
    };
    poll();
    return () => {
      stopped = true;
      window.clearTimeout(timer);
    };
  }, [jobId, jobActive]);

  const finishedJob = job !== null && !isActive(job) ? job : null;
  useEffect(() => {
    if (finishedJob === null) return;
    if (finishedJob.status === 'done') {
      const outcome = finishedOutcome(finishedJob, retryRef.current);
      setRetrySet(outcome.retrySet);
      if (outcome.failures > 0) {
        setNotice(`${outcome.failures} 个文件未成功改名，已保留原文件名；可点击“重新开始改名”重试。`);
      }
      ws.bumpData();
      ws.refreshUsage();
      void ws.reloadGroups().catch(() => undefined);
    } else {
      ws.refreshUsage();
    }
    // Once per finished job.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [finishedJob?.id, finishedJob?.status]);

  // ---- Queue ---------------------------------------------------------------------------------------
  const addFiles = (files: readonly File[]) => {
    if (busy) return;
    const added = addToQueue(queue, files);
    setQueue(added.queue);
    setNotice(queueNotice(added));
  };
  const zone = useFileDrop(!busy, addFiles, { claim: true });
  const updateItem = (id: string, change: Partial<UploadQueueItem>) =>
    setQueue((current) => current.map((item) => (item.id === id ? { ...item, ...change } : item)));

  // ---- Start ---------------------------------------------------------------------------------------
  const work = workSet(queue);
  const pending = work.length > 0 ? work.length : retrySet.length;
  const pattern = patternOf(rule);

  const run = async () => {
    if (busy) return;
    if (groupId === null) return setNotice('请选择保存到的分组');
    if (rule.sequence.length === 0) return setNotice('请至少添加一个命名字段');
    if (work.length === 0 && retrySet.length === 0) return setNotice('请先选择至少一个可上传的 PDF');
    setNotice('');
    setUploading(true);
    const uploaded: number[] = [];
    let failed = 0;
    await runWithWorkers(work, uploadWorkers, async (item) => {
      updateItem(item.id, { status: 'uploading', progress: 0, error: undefined });
      try {
        const answer = await api.uploadPaperWithProgress(groupId, item.file, (progress) =>
          updateItem(item.id, { progress }),
        );
        const papers = parsePapers(answer);
        const paper = papers[0];
        if (paper === undefined) throw new Error(noRecordMessage);
        cacheUploadedFiles(papers, [item.file]).catch(() => undefined);
        uploaded.push(paper.id);
        updateItem(item.id, { status: 'success', progress: 100, paperId: paper.id });
      } catch (error) {
        failed += 1;
        updateItem(item.id, { status: 'failed', error: messageOf(error, uploadFailedFallback) });
      }
    });
    if (uploaded.length > 0) {
      ws.bumpData();
      void ws.reloadGroups().catch(() => undefined);
    }
    const ids = renameIds(retryRef.current, uploaded);
    if (ids.length === 0) {
      setNotice('文件上传失败，请查看队列中的失败原因后重试');
      setUploading(false);
      return;
    }
    try {
      const started = parseBatch(await api.renameGroupPapers(groupId, useCrossref, pattern, lang, ids));
      if (started === null) throw new Error('服务器返回了无法识别的改名任务');
      setJobGroupId(groupId);
      setRetrySet(ids);
      let first = started;
      try {
        first = parseBatch(await api.getBatch(started.id)) ?? started;
      } catch {
        // The poll that follows reads it again.
      }
      if (mounted.current) setJob(first);
      if (failed > 0) setNotice(`${failed} 个文件上传失败，其余文件已进入改名流程`);
    } catch (error) {
      setRetrySet(ids);
      setNotice(`文件已上传，但改名任务启动失败：${messageOf(error, uploadFailedFallback)}`);
    }
    setUploading(false);
  };

  const startLabel = uploading
    ? '正在上传…'
    : isActive(job)
      ? '正在改名…'
      : work.length === 0 && retrySet.length > 0
        ? '重新开始改名'
        : '上传并改名';
  const totalBytes = queue.reduce((sum, item) => sum + item.file.size, 0);

  // Drags that miss the drop zone stop here, so the list and the workspace behind never see them.
  const swallow = (event: DragEvent) => {
    event.preventDefault();
    event.stopPropagation();
  };

  return (
    <div onDragEnter={swallow} onDragOver={swallow} onDragLeave={swallow} onDrop={swallow}>
      <Dialog
        title="批量上传并改名"
        description="逐个查看上传进度，用可视化规则组合文件名；只处理本次上传的文献。"
        busy={busy}
        onDismiss={onClose}
        className="uw-dialog"
      >
        <div className="uw-head">
          <p className="uw-eyebrow">PDF WORKFLOW</p>
          <ol className="uw-steps">
            {['添加 PDF', '组合命名规则', '保存与识别', '处理结果'].map((step, index) => (
              <li key={step}>
                <span className="uw-step-number">0{index + 1}</span> {step}
              </li>
            ))}
          </ol>
          <span className="uw-limit" title="单个 PDF 的大小上限">
            单文件上限 <strong>{maxUploadMegabytes}</strong> MB
          </span>
          <button type="button" className="vm-icon-button uw-close" aria-label="关闭上传工作台" disabled={busy} onClick={onClose}>
            <Icon name="x" size={16} />
          </button>
        </div>

        <div className="uw-body">
          <section className="uw-step" aria-labelledby="uw-step-1">
            <h3 id="uw-step-1">
              <span className="uw-step-number">01</span> 添加 PDF
            </h3>
            <p className="uw-help">支持多选与拖放，上传后每个文件独立显示进度。</p>
            <p className="uw-muted">
              <span>{`${queue.length} 个文件`}</span> · <span>{formatFileSize(totalBytes)}</span>
            </p>
            <button
              type="button"
              className={`uw-drop${zone.hovering ? ' is-hovering' : ''}`}
              disabled={busy}
              onClick={() => picker.current?.click()}
              {...zone.handlers}
            >
              <Icon name="upload" size={22} />
              <span>{zone.hovering ? '松开即可加入队列' : '拖入 PDF，或点击选择文件'}</span>
              <span className="uw-muted">{`最多 ${maxQueueFiles} 个文件 · 单个不超过 ${maxUploadMegabytes}MB`}</span>
              <span className="vm-button">选择 PDF</span>
            </button>
            <input
              ref={picker}
              className="uw-file-input"
              type="file"
              accept="application/pdf,.pdf"
              multiple
              tabIndex={-1}
              aria-hidden="true"
              onChange={(event) => {
                addFiles(Array.from(event.target.files ?? []));
                event.target.value = '';
              }}
            />
            <UploadQueueList
              queue={queue}
              busy={busy}
              onRemove={(id) => setQueue((current) => current.filter((item) => item.id !== id))}
            />
          </section>

          <section className="uw-step" aria-labelledby="uw-step-2">
            <h3 id="uw-step-2">
              <span className="uw-step-number">02</span> 组合命名规则
            </h3>
            <p className="uw-help">按点击顺序添加，拖拽即可调整。</p>
            <NamingRuleEditor rule={rule} disabled={busy} onChange={setRule} />
          </section>

          <section className="uw-step" aria-labelledby="uw-step-3">
            <h3 id="uw-step-3">
              <span className="uw-step-number">03</span> 保存与识别
            </h3>
            <p className="uw-help">选择位置后开始上传和元数据提取。</p>
            <label className="uw-field-row">
              <span>保存到分组</span>
              <select
                value={groupId ?? ''}
                disabled={busy || retrySet.length > 0}
                onChange={(event) => setGroupId(Number(event.target.value))}
              >
                {ws.groups.map((group) => (
                  <option key={group.id} value={group.id} data-no-localize="">
                    {english ? `${group.name} (${group.paper_count})` : `${group.name}（${group.paper_count}）`}
                  </option>
                ))}
              </select>
            </label>
            <label className="uw-field-row">
              <span>命名结果语言</span>
              <select value={lang} disabled={busy} onChange={(event) => setLang(event.target.value === 'zh' ? 'zh' : 'en')}>
                <option value="en">保留论文原文</option>
                <option value="zh">标题转为中文</option>
              </select>
            </label>
            <label className="uw-switch">
              <input
                type="checkbox"
                role="switch"
                checked={useCrossref}
                disabled={busy}
                onChange={(event) => setUseCrossref(event.target.checked)}
              />
              <span>
                用 Crossref 校正元数据
                <span className="uw-muted">提高作者、期刊和出版年的准确度，处理时间会稍长。</span>
              </span>
            </label>
            <p className="uw-note">仅改名本次上传成功的 PDF，不会改动分组内已有文件。</p>
            <p className="uw-summary">
              <span>{`${pending} 个文件待处理`}</span>
              <span className="uw-muted">{pattern === '' ? '尚未设置命名规则' : `规则：${pattern}`}</span>
            </p>
            <button
              type="button"
              className="vm-button vm-button-primary uw-start"
              disabled={busy || rule.sequence.length === 0 || (work.length === 0 && retrySet.length === 0)}
              onClick={() => void run()}
            >
              {startLabel}
            </button>
            <p className="uw-notice" role="status">
              {notice}
            </p>
          </section>

          {job !== null && (
            <section className="uw-step" aria-labelledby="uw-step-4">
              <h3 id="uw-step-4">
                <span className="uw-step-number">04</span> 处理结果
              </h3>
              <p className="uw-help">元数据提取、文件改名与文献库导出。</p>
              <BatchResults job={job} onViewList={() => onComplete(jobGroupId ?? groupId ?? 0)} />
            </section>
          )}
        </div>
      </Dialog>
    </div>
  );
}
