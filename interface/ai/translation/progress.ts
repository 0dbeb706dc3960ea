// What the translation tab says about a job: the stage label, the share done, the lines under the
// progress bar, the notes about an unfinished job and about an older saved translation.
import type { TranslationDocumentState, TranslationJob, TranslationManifest } from './records';

const stageLabels: Record<string, string> = {
  queued: '等待翻译',
  extracting: '识别正文与论文图片',
  extract: '识别正文与论文图片',
  translating: '正在翻译正文',
  translate: '正在翻译正文',
  checking: '检查译文完整性',
  verifying: '检查译文完整性',
  layout: '整理图文排版',
  formatting: '整理图文排版',
  rendering: '整理图文排版',
  export: '整理图文排版',
  saving: '保存全文译文',
};

export const translationTexts = {
  anyStage: '正在翻译全文',
  stopping: '正在停止…',
  progressLabel: '当前阶段进度',
  continuesWithEarlier: '完成后自动更新下方译文，当前版本仍可阅读。',
  continuesFirst: '完成后直接在这里阅读。可以切换论文，翻译会在后台继续。',
  stoppedByUser: '本次翻译已停止，可点击上方按钮重新翻译。',
  interrupted: '本次翻译已中断，可以重新尝试。',
  unfinished: '全文翻译未完成，请重试。',
  resumable: '已完成的有效段落已保存，再次翻译时会自动复用。',
  earlierKept: '上次完整译文已保留。',
  statusFailed: '暂时无法读取翻译状态。',
  startFailed: '翻译启动失败，请重试。',
  stopFailed: '停止失败，请重试。',
  documentUnreadable: '暂时无法读取全文译文，请重试。',
  documentFailed: '无法加载全文译文。',
  olderLayout:
    '这是此前保存的译文。点击上方「重新翻译」，文末参考文献会保留原文；图题、表题继续翻译，图表内容保留原图。当前译文会保留到新版完成。',
  authorPolicy:
    '旧译文中有作者信息和正文混排的区域，现已剥离作者信息，该区域的正文暂按原文显示。点击上方「重新翻译」，可恢复该区域的正文译文，作者信息继续忽略。',
  referencePolicy:
    '旧译文中有正文和文末参考文献混排的区域，现按原文显示。点击上方「重新翻译」，可恢复该区域正文的译文，文末参考文献仍保留原文。',
} as const;

export const stageLabel = (stage: string): string => stageLabels[stage] ?? translationTexts.anyStage;

/** The share done in percent, rounded and within 0..100, or null when the stage has no known size. */
export function progressPercent(job: Pick<TranslationJob, 'current' | 'total'>): number | null {
  if (!(job.total > 0)) return null;
  return Math.min(100, Math.max(0, Math.round((job.current / job.total) * 100)));
}

export const reusedText = (count: number) => `已复用 ${count} 段有效译文，仅处理剩余内容。`;

/** The heading line of an active job: stopping, or the stage's label. */
export const activeJobLabel = (job: TranslationJob): string =>
  job.status === 'cancelling' ? translationTexts.stopping : stageLabel(job.stage);

/**
 * The notes about the latest job when it ended without a translation and nothing is running;
 * `translate` puts the service's own error text into the interface language.
 */
export function unfinishedNotes(state: TranslationDocumentState, translate: (text: string) => string = (t) => t): string[] {
  const job = state.latest_job;
  if (state.active_job !== null && ['queued', 'processing', 'cancelling'].includes(state.active_job.status)) return [];
  if (job === null || !['failed', 'cancelled', 'interrupted'].includes(job.status)) return [];
  if (state.last_ready !== null && state.last_ready.id === job.id) return [];
  const head =
    job.status === 'cancelled'
      ? translationTexts.stoppedByUser
      : job.status === 'interrupted'
        ? translationTexts.interrupted
        : job.error.trim() !== ''
          ? translate(job.error)
          : translationTexts.unfinished;
  const notes = [head];
  if (job.resume_available) notes.push(translationTexts.resumable);
  if (state.last_ready !== null) notes.push(translationTexts.earlierKept);
  return notes;
}

/** The notes above a saved document about how it was made. */
export function manifestNotes(manifest: TranslationManifest): string[] {
  const notes: string[] = [];
  const author = manifest.author_policy_needs_regeneration;
  const reference = manifest.reference_policy_needs_regeneration;
  if (!author && !reference && (manifest.version < 2 || manifest.layout_version < 10)) notes.push(translationTexts.olderLayout);
  if (author) notes.push(translationTexts.authorPolicy);
  if (reference) notes.push(translationTexts.referencePolicy);
  return notes;
}

export const warningsTitle = (count: number) => `原文排版说明 · ${count}`;
