// The summary records of the service and the panel's rules over them: which model a mode runs with,
// when a mode cannot run, and how each run state is labelled.

export interface SummaryMode {
  key: string;
  title: string;
  description: string;
}

export interface ModelEntry {
  model: string;
  supports_vision: boolean;
}

export interface Summary {
  id: number;
  summary_type?: string | null;
  summary_title?: string | null;
  content?: string | null;
  summary_text?: string | null;
  created_at?: string | null;
  filename?: string | null;
  paper_title?: string | null;
}

export type RunStatus = 'idle' | 'generating' | 'complete' | 'stopped' | 'error';

export interface SummaryRunState {
  summary: Summary | null;
  streamText: string;
  progress: string;
  status: RunStatus;
  error: string;
}

export const defaultMode = 'academic_summary';
export const figureMode = 'figure_summary';
export const retiredMode = 'literature_comparison';

export const statusLabels: Record<RunStatus, string> = {
  idle: '未生成',
  generating: '生成中',
  complete: '已生成',
  stopped: '已终止',
  error: '失败',
};
export const unavailableLabel = '暂不可用';

export const summaryTexts = {
  preparing: '正在准备生成…',
  generating: '正在生成总结…',
  stopped: '已终止，已保留当前内容',
  stoppedMeta: '已终止，当前生成内容已保留',
  failed: '生成总结失败',
  visionUnavailable: '当前暂无支持识图的 AI 服务，Figure总结暂不可用；请联系管理员启用识图能力。',
  modelsFailed: '暂时无法读取 AI 服务状态，请刷新页面后重试。',
  modelsEmpty: 'AI 服务暂不可用，请稍后再试；如持续出现，请联系管理员。',
  retiredTitle: '文献对比',
  retiredDescription: '历史文献对比结果，可继续查看、复制和下载；新分析请选择「批判性精读」。',
} as const;

export const idleRun = (): SummaryRunState => ({ summary: null, streamText: '', progress: '', status: 'idle', error: '' });

/** The body of a stored summary: `content`, else the older `summary_text`. */
export const summaryBody = (summary: Summary | null | undefined): string =>
  summary?.content || summary?.summary_text || '';

export const summaryModeOf = (summary: Summary): string => summary.summary_type || defaultMode;

/** The model a mode runs with, or null without models. */
export function chooseModel(mode: string, models: readonly ModelEntry[], preferred: string | null | undefined): ModelEntry | null {
  const wanted = models.find((entry) => preferred && entry.model === preferred);
  if (mode === figureMode) {
    if (wanted?.supports_vision) return wanted;
    return models.find((entry) => entry.supports_vision) ?? wanted ?? models[0] ?? null;
  }
  return wanted ?? models[0] ?? null;
}

/** The models as read: failed, or the list. */
export type ModelsState = { kind: 'loading' } | { kind: 'failed' } | { kind: 'ready'; models: ModelEntry[] };

/** Why a mode cannot run with the models at hand (the start button's tooltip), or null. */
export function unavailability(mode: string, models: ModelsState, preferred: string | null | undefined): string | null {
  if (models.kind === 'failed') return summaryTexts.modelsFailed;
  if (models.kind === 'loading') return null;
  if (models.models.length === 0) return summaryTexts.modelsEmpty;
  return modeUnavailable(mode, models.models, preferred);
}

/** The vision message when the figure mode's model cannot read images, else null. */
export function modeUnavailable(mode: string, models: readonly ModelEntry[], preferred: string | null | undefined): string | null {
  if (mode !== figureMode || models.length === 0) return null;
  return chooseModel(mode, models, preferred)?.supports_vision ? null : summaryTexts.visionUnavailable;
}

/** Reads a list answer, keeping the entries of the expected shape. */
export function readModes(value: unknown): SummaryMode[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry: unknown) => {
    if (typeof entry !== 'object' || entry === null) return [];
    const { key, title, description } = entry as Record<string, unknown>;
    if (typeof key !== 'string' || key === '') return [];
    return [{ key, title: typeof title === 'string' ? title : key, description: typeof description === 'string' ? description : '' }];
  });
}

export function readModels(value: unknown): ModelEntry[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry: unknown) => {
    if (typeof entry !== 'object' || entry === null) return [];
    const { model, supports_vision: vision } = entry as Record<string, unknown>;
    return typeof model === 'string' && model !== '' ? [{ model, supports_vision: vision === true }] : [];
  });
}

/** The modes shown: the service's list, plus the retired mode while it holds a summary. */
export function shownModes(modes: readonly SummaryMode[], runs: Readonly<Record<string, SummaryRunState>>): SummaryMode[] {
  const retired = runs[retiredMode]?.summary;
  if (!retired || modes.some((mode) => mode.key === retiredMode)) return [...modes];
  return [
    ...modes,
    { key: retiredMode, title: retired.summary_title || summaryTexts.retiredTitle, description: summaryTexts.retiredDescription },
  ];
}
