// Section numbering of AI text. A bold paragraph that reads as a numbered section title becomes a
// heading, then every top-level heading is renumbered so that the numbers follow the outline: the
// number the model wrote is dropped and a running counter (1, 1.1, 1.2, 2 ...) is put in front.
import type { Heading, Paragraph, PhrasingContent, Root, RootContent } from 'mdast';
import { toString } from 'mdast-util-to-string';

export interface SectionNumber {
  /** The number's parts, e.g. [4, 1, 2] for "4.1.2". */
  parts: number[];
  /** The number as matched, separator and following blanks included. */
  matched: string;
}

const arabicNumber = /^(\d+(?:\.\d+)*)(?:[.、．)）][ \t]*|[ \t]+|$)/;
const chapterNumber = /^第([一二三四五六七八九十]+)章[ \t]*/;
const listedChineseNumber = /^([一二三四五六七八九十]+)[、．.][ \t]*/;
// 一 to 九 and 十, by code point: numerals are not interface texts.
const chineseDigits = String.fromCodePoint(0x4e00, 0x4e8c, 0x4e09, 0x56db, 0x4e94, 0x516d, 0x4e03, 0x516b, 0x4e5d);
const ten = String.fromCodePoint(0x5341);

/** The value of a Chinese numeral from 1 to 99 (一, 十, 十五, 二十, 二十五), else null. */
export function chineseNumeralValue(text: string): number | null {
  const digit = (c: string | undefined) => (c === undefined ? -1 : chineseDigits.indexOf(c) + 1);
  if (text.length === 1) return text === ten ? 10 : digit(text) > 0 ? digit(text) : null;
  const at = text.indexOf(ten);
  if (at < 0 || text.indexOf(ten, at + 1) >= 0 || text.length > 3) return null;
  const before = text.slice(0, at);
  const after = text.slice(at + 1);
  const tens = before === '' ? 1 : digit(before);
  const units = after === '' ? 0 : digit(after);
  if (tens <= 0 || units < 0 || before.length > 1 || after.length > 1) return null;
  return tens * 10 + units;
}

/** The section number a title begins with, or null. */
export function sectionNumberOf(text: string): SectionNumber | null {
  const arabic = arabicNumber.exec(text);
  if (arabic !== null) {
    const parts = (arabic[1] ?? '').split('.').map(Number);
    return { parts, matched: arabic[0] };
  }
  for (const pattern of [chapterNumber, listedChineseNumber]) {
    const chinese = pattern.exec(text);
    const value = chinese === null ? null : chineseNumeralValue(chinese[1] ?? '');
    if (chinese !== null && value !== null) return { parts: [value], matched: chinese[0] };
  }
  return null;
}

const sentenceEnd = /[。！？.!?;；]$/;
const maxTitleLength = 90;
const maxDepth = 6;

type Depth = Heading['depth'];
const asDepth = (n: number): Depth => Math.min(maxDepth, Math.max(1, n)) as Depth;

/** The heading a top-level paragraph of bold text stands for, or null when it is ordinary text. */
export function boldParagraphHeading(paragraph: Paragraph): Heading | null {
  const only = paragraph.children.length === 1 ? paragraph.children[0] : undefined;
  if (only?.type !== 'strong') return null;
  const text = toString(only).trim();
  if (text === '' || [...text].length > maxTitleLength || /[\r\n]/.test(text) || sentenceEnd.test(text)) return null;
  const number = sectionNumberOf(text);
  if (number === null) return null;
  return { type: 'heading', depth: asDepth(number.parts.length), children: only.children, position: paragraph.position };
}

/** Removes `count` characters from the start of the inline text (leading blanks first). */
function dropLeadingText(children: PhrasingContent[], count: number): number {
  let left = count;
  for (const child of children) {
    if (left <= 0) break;
    if (child.type === 'text' || child.type === 'inlineCode') {
      const taken = Math.min(left, child.value.length);
      child.value = child.value.slice(taken);
      left -= taken;
    } else if ('children' in child) {
      left = dropLeadingText(child.children as PhrasingContent[], left);
    } else {
      break;
    }
  }
  return left;
}

function leadingBlanks(text: string): number {
  return text.length - text.trimStart().length;
}

/** The counter after a heading at `level` with the section number `own` (or none). */
export function nextCounter(counter: number[], level: number, own: number[] | null): number[] {
  if (own !== null && own.length > 1) return [...own];
  if (own !== null) {
    const head = Array.from({ length: level - 1 }, (_, i) => Math.max(1, counter[i] ?? 1));
    return [...head, own[0] ?? 1];
  }
  const next = Array.from({ length: level }, (_, i) => counter[i] ?? 0);
  for (let i = 0; i < next.length - 1; i += 1) if (next[i] === 0) next[i] = 1;
  next[next.length - 1] = (next[next.length - 1] ?? 0) + 1;
  return next;
}

/** Where the numbering stands after some headings: the enclosing headings and the running counter. */
export interface NumberingState {
  stack: readonly { depth: number; level: number }[];
  counter: readonly number[];
}

export const startOfNumbering: NumberingState = { stack: [], counter: [] };

/**
 * Renumbers the top-level headings in place (bold section titles first become headings), going on
 * from `start` (where the text before this tree left the numbering); gives where this tree leaves it.
 */
export function numberHeadings(tree: Root, start: NumberingState = startOfNumbering): NumberingState {
  tree.children = tree.children.map(
    (node): RootContent => (node.type === 'paragraph' ? (boldParagraphHeading(node) ?? node) : node),
  );
  const stack = [...start.stack];
  let counter = [...start.counter];
  for (const node of tree.children) {
    if (node.type !== 'heading') continue;
    const text = toString(node);
    if (text.trim() === '') continue;
    while (stack.length > 0 && (stack[stack.length - 1]?.depth ?? 0) >= node.depth) stack.pop();
    const parentLevel = stack[stack.length - 1]?.level ?? 0;
    const own = sectionNumberOf(text.trimStart());
    const level = Math.min(maxDepth, own !== null && own.parts.length > 1 ? own.parts.length : parentLevel + 1);
    stack.push({ depth: node.depth, level });
    counter = nextCounter(counter, level, own?.parts ?? null);
    if (own !== null) dropLeadingText(node.children, leadingBlanks(text) + own.matched.length);
    node.depth = asDepth(level);
    node.children.unshift({ type: 'text', value: `${counter.join('.')} ` });
  }
  return { stack, counter };
}

/** The remark plugin; `start` carries the numbering on from the text before. */
export function HeadingNumbering(options?: { start?: NumberingState }) {
  return (tree: Root) => {
    numberHeadings(tree, options?.start);
  };
}
