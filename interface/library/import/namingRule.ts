// The naming rule of the upload workbench: a sequence of metadata fields and a separator, edited
// through the palette, drags, arrow keys and presets, and sent to the service as a pattern.

export type NameToken = 'author' | 'journal' | 'title' | 'year';
export type Separator = ' ' | '_' | '-';

export interface NamingField {
  token: NameToken;
  label: string;
  description: string;
  sample: string;
}

export const namingFields: readonly NamingField[] = [
  { token: 'author', label: '作者', description: '第一作者姓氏', sample: 'Wang' },
  { token: 'journal', label: '期刊', description: '期刊或会议名称', sample: 'Nature' },
  { token: 'title', label: '标题', description: '完整论文标题', sample: '可解释人工智能' },
  { token: 'year', label: '出版年', description: '四位出版年份', sample: '2026' },
];

export const separators: readonly { value: Separator; label: string; example: string }[] = [
  { value: ' ', label: '空格', example: 'A B' },
  { value: '_', label: '下划线', example: 'A_B' },
  { value: '-', label: '短横线', example: 'A-B' },
];

export interface NamingRule {
  sequence: NameToken[];
  separator: Separator;
}

export const namingPresets: readonly ({ label: string } & NamingRule)[] = [
  { label: '作者-标题-年', sequence: ['author', 'title', 'year'], separator: '-' },
  { label: '期刊 年 标题', sequence: ['journal', 'year', 'title'], separator: ' ' },
  { label: '标题_作者_年', sequence: ['title', 'author', 'year'], separator: '_' },
];

export const initialRule = (): NamingRule => ({ sequence: ['author', 'title', 'year'], separator: '-' });

const fieldByToken = new Map(namingFields.map((field) => [field.token, field]));
export const fieldOf = (token: NameToken): NamingField => fieldByToken.get(token) as NamingField;

/** Adds the field at the end; a field already in the sequence is left where it is. */
export const addField = (rule: NamingRule, token: NameToken): NamingRule =>
  rule.sequence.includes(token) ? rule : { ...rule, sequence: [...rule.sequence, token] };

export const removeField = (rule: NamingRule, token: NameToken): NamingRule => ({
  ...rule,
  sequence: rule.sequence.filter((other) => other !== token),
});

/** The dragged token is taken out and inserted at the target token's former index. */
export function dropField(rule: NamingRule, dragged: NameToken, target: NameToken): NamingRule {
  const from = rule.sequence.indexOf(dragged);
  const to = rule.sequence.indexOf(target);
  if (from < 0 || to < 0 || from === to) return rule;
  const sequence = rule.sequence.filter((token) => token !== dragged);
  sequence.splice(to, 0, dragged);
  return { ...rule, sequence };
}

/** Left/Up swap with the predecessor, Right/Down with the successor; nothing at the ends or for other keys. */
export function moveFieldByKey(rule: NamingRule, index: number, key: string): NamingRule {
  const step = key === 'ArrowLeft' || key === 'ArrowUp' ? -1 : key === 'ArrowRight' || key === 'ArrowDown' ? 1 : 0;
  const here = rule.sequence[index];
  const there = rule.sequence[index + step];
  if (step === 0 || here === undefined || there === undefined) return rule;
  const sequence = [...rule.sequence];
  sequence[index] = there;
  sequence[index + step] = here;
  return { ...rule, sequence };
}

export const applyPreset = (preset: NamingRule): NamingRule => ({
  sequence: [...preset.sequence],
  separator: preset.separator,
});

export const emptyPreviewText = '请选择命名字段';

/** The samples joined by the separator with ".pdf", or the prompt when the sequence is empty. */
export const previewName = (rule: NamingRule): string =>
  rule.sequence.length === 0
    ? emptyPreviewText
    : `${rule.sequence.map((token) => fieldOf(token).sample).join(rule.separator)}.pdf`;

/** Each token in braces, joined by the separator: "{author}-{title}-{year}". */
export const patternOf = (rule: NamingRule): string => rule.sequence.map((token) => `{${token}}`).join(rule.separator);
