// English renderings of the interface's Chinese texts, from the table in zh-en.json:
//   exact      normalised Chinese text → English text
//   patterns   tried in order; `match` is a regular expression over the whole normalised text and
//              `template` the English text, where {N} inserts capture group N as it is and {N:fn} passes
//              it through a function first: t (this translation again), month (1..12 → January..),
//              int (a decimal number without leading zeros). {N|one|other} agrees in number with the
//              count in group N: "one" when it is 1, "other" for any other count (0, 2, 1.5…), as in
//              "{1} {1|paper|papers}" → "1 paper", "2 papers".

import table from './zh-en.json';

export interface TranslationTable {
  exact: Readonly<Record<string, string>>;
  patterns: readonly { match: string; template: string }[];
}

interface CompiledRule {
  expression: RegExp;
  template: string;
}

const months = [
  'January',
  'February',
  'March',
  'April',
  'May',
  'June',
  'July',
  'August',
  'September',
  'October',
  'November',
  'December',
];

// {N}, {N:fn} or {N|one|other}.
const placeholder = /\{(\d+)(?::([a-z]+)|\|([^|{}]*)\|([^|{}]*))?\}/g;
const templateFunctions = new Set(['t', 'month', 'int']);

// English takes the singular for exactly one, written with any leading zeros.
const isOne = (count: string): boolean => /^0*1$/.test(count);

/** Collapses every run of white space to one space and trims. */
export function normaliseText(text: string): string {
  return text.replace(/\s+/g, ' ').trim();
}

export interface Translator {
  (text: string): string;
}

/**
 * A translator over `source`. Throws when a pattern is not a valid expression, or its template names a
 * function that does not exist or a group the expression lacks, so a broken table fails at load, not
 * on some later screen.
 */
export function createTranslator(source: TranslationTable): Translator {
  const exact = new Map(Object.entries(source.exact));
  const rules: CompiledRule[] = source.patterns.map(({ match, template }) => {
    const expression = new RegExp(match, 'u');
    // Matching the empty alternative gives an array with one entry per capture group, plus the whole.
    const groups = (new RegExp(`${match}|`, 'u').exec('') ?? ['']).length - 1;
    for (const [, index, fn] of template.matchAll(placeholder)) {
      if (fn !== undefined && !templateFunctions.has(fn)) throw new Error(`unknown function in ${template}`);
      if (Number(index) > groups) throw new Error(`no group ${index} in ${match} for ${template}`);
    }
    return { expression, template };
  });

  const fill = (template: string, groups: readonly (string | undefined)[]): string =>
    template.replace(placeholder, (_whole, index: string, fn?: string, one?: string, other?: string) => {
      const value = groups[Number(index)] ?? '';
      if (one !== undefined && other !== undefined) return isOne(value) ? one : other;
      if (fn === 't') return translate(value);
      if (fn === 'month') return months[Number(value) - 1] ?? value;
      if (fn === 'int') return /^\d+$/.test(value) ? String(Number(value)) : value;
      return value;
    });

  function translate(text: string): string {
    const normalised = normaliseText(text);
    if (normalised === '') return text;
    const row = exact.get(normalised);
    if (row !== undefined) return row;
    for (const rule of rules) {
      const found = rule.expression.exec(normalised);
      // The expressions carry their own anchors; the whole-text check guards a rule that forgot them.
      if (found !== null && found[0] === normalised) return fill(rule.template, found);
    }
    return text;
  }

  return translate;
}

export const translationTable: TranslationTable = table;

/** The English rendering of an interface text, or the text itself (unchanged, untrimmed) when none. */
export const translateText: Translator = createTranslator(translationTable);

/** Whether a text holds a character of the CJK ideograph blocks the interface writes in. */
export function hasChinese(text: string): boolean {
  return /[\u3400-\u9fff]/.test(text);
}
