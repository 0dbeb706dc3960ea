// The records of full-text translation as the service sends them, read defensively: a field of the wrong
// type is left out rather than trusted, so the panel never renders from a malformed answer.

export type JobStatus = 'queued' | 'processing' | 'cancelling' | 'ready' | 'failed' | 'cancelled' | 'interrupted';

export interface CellAsset {
  row: number;
  column: number;
  asset: string;
  width_em?: number;
}

export interface TranslationBlock {
  id: string;
  type: string;
  role: string;
  text: string;
  source_text?: string;
  level?: number;
  source_page?: number;
  asset?: string;
  width?: number;
  height?: number;
  width_em?: number;
  figure_label?: string;
  caption_for?: string;
  caption_in_image?: boolean;
  note?: string;
  equation_label?: string;
  rows?: string[][];
  cell_assets?: CellAsset[];
}

export interface TranslationManifest {
  blocks: TranslationBlock[];
  version: number;
  layout_version: number;
  author_policy_needs_regeneration: boolean;
  reference_policy_needs_regeneration: boolean;
  warnings: string[];
  preserved_from_page: number | null;
}

export interface TranslationJob {
  id: string;
  mode: string;
  status: string;
  stage: string;
  current: number;
  total: number;
  reused_blocks: number;
  error: string;
  resume_available: boolean;
  manifest: TranslationManifest | null;
}

export interface TranslationDocumentState {
  active_job: TranslationJob | null;
  last_ready: TranslationJob | null;
  latest_job: TranslationJob | null;
}

const activeStatuses: ReadonlySet<string> = new Set(['queued', 'processing', 'cancelling']);

export const isActiveJob = (job: TranslationJob | null): job is TranslationJob => job !== null && activeStatuses.has(job.status);

type Fields = Record<string, unknown>;

const asObject = (value: unknown): Fields | null =>
  typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Fields) : null;
const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);
const num = (value: unknown): number | undefined => (typeof value === 'number' && Number.isFinite(value) ? value : undefined);
const idText = (value: unknown): string | undefined =>
  typeof value === 'string' ? value : typeof value === 'number' && Number.isFinite(value) ? String(value) : undefined;

/** Copies the named fields of `raw` that have the reader's type; absent or mistyped fields stay out. */
function pick<T>(raw: Fields, readers: { [K in keyof T]?: (value: unknown) => T[K] | undefined }): Partial<T> {
  const out: Partial<T> = {};
  for (const key of Object.keys(readers) as (keyof T)[]) {
    const value = readers[key]?.(raw[key as string]);
    if (value !== undefined) out[key] = value;
  }
  return out;
}

function readRows(value: unknown): string[][] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.map((row) => (Array.isArray(row) ? row.map((cell) => (typeof cell === 'string' ? cell : String(cell ?? ''))) : []));
}

function readCellAssets(value: unknown): CellAsset[] | undefined {
  if (!Array.isArray(value)) return undefined;
  return value.flatMap((entry) => {
    const raw = asObject(entry);
    const row = num(raw?.row);
    const column = num(raw?.column);
    const asset = text(raw?.asset);
    if (raw === null || row === undefined || column === undefined || !asset) return [];
    const width = num(raw.width_em);
    return [{ row, column, asset, ...(width !== undefined ? { width_em: width } : {}) }];
  });
}

export function parseBlock(value: unknown, index: number): TranslationBlock | null {
  const raw = asObject(value);
  if (raw === null) return null;
  const optional = pick<TranslationBlock>(raw, {
    source_text: text,
    level: num,
    source_page: num,
    asset: text,
    width: num,
    height: num,
    width_em: num,
    figure_label: text,
    caption_for: idText,
    caption_in_image: (v) => (typeof v === 'boolean' ? v : undefined),
    note: text,
    equation_label: text,
    rows: readRows,
    cell_assets: readCellAssets,
  });
  return {
    ...optional,
    id: idText(raw.id) ?? `block-${index}`,
    type: text(raw.type) ?? 'text',
    role: text(raw.role) ?? '',
    text: text(raw.text) ?? '',
  };
}

export function parseManifest(value: unknown): TranslationManifest | null {
  const raw = asObject(value);
  if (raw === null) return null;
  const blocks = Array.isArray(raw.blocks)
    ? raw.blocks.flatMap((entry, index) => {
        const block = parseBlock(entry, index);
        return block === null ? [] : [block];
      })
    : [];
  const stats = asObject(raw.stats);
  const page = num(stats?.preserved_from_page);
  return {
    blocks,
    version: num(raw.version) ?? 0,
    layout_version: num(raw.layout_version) ?? 0,
    author_policy_needs_regeneration: raw.author_policy_needs_regeneration === true,
    reference_policy_needs_regeneration: raw.reference_policy_needs_regeneration === true,
    warnings: Array.isArray(raw.warnings) ? raw.warnings.filter((entry): entry is string => typeof entry === 'string') : [],
    preserved_from_page: page !== undefined && page > 0 ? page : null,
  };
}

export function parseJob(value: unknown): TranslationJob | null {
  const raw = asObject(value);
  const id = idText(raw?.id);
  if (raw === null || id === undefined) return null;
  return {
    id,
    mode: text(raw.mode) ?? '',
    status: text(raw.status) ?? '',
    stage: text(raw.stage) ?? '',
    current: num(raw.current) ?? 0,
    total: num(raw.total) ?? 0,
    reused_blocks: num(raw.reused_blocks) ?? 0,
    error: text(raw.error) ?? '',
    resume_available: raw.resume_available === true,
    manifest: raw.manifest === undefined || raw.manifest === null ? null : parseManifest(raw.manifest),
  };
}

/** The status answer; finished and latest jobs of another mode are dropped. */
export function parseDocumentState(value: unknown, mode: string): TranslationDocumentState {
  const raw = asObject(value) ?? {};
  const ofMode = (job: TranslationJob | null) => (job !== null && job.mode === mode ? job : null);
  return {
    active_job: parseJob(raw.active_job),
    last_ready: ofMode(parseJob(raw.last_ready)),
    latest_job: ofMode(parseJob(raw.latest_job)),
  };
}

export const emptyDocumentState: TranslationDocumentState = { active_job: null, last_ready: null, latest_job: null };

/** The state after a start answered with `job`. */
export function afterStart(state: TranslationDocumentState, job: TranslationJob, mode: string): TranslationDocumentState {
  return {
    active_job: isActiveJob(job) ? job : state.active_job,
    last_ready: job.status === 'ready' && job.mode === mode ? job : state.last_ready,
    latest_job: job.mode === mode ? job : state.latest_job,
  };
}

/** The state after a stop answered with `job`. */
export function afterStop(state: TranslationDocumentState, job: TranslationJob): TranslationDocumentState {
  return { ...state, active_job: isActiveJob(job) ? job : null, latest_job: job };
}

/** The message a failure carries for the screen, or '' when it has none. */
export const failureText = (failure: unknown): string => (failure instanceof Error ? failure.message.trim() : '');
