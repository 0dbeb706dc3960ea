// Bibliography entries built from a one-line template with Chinese field placeholders.
import type { CitationItem } from './store';

export const defaultTemplate = '{序号} {作者}. {标题}[{类型}]. {期刊}, {年份}, {卷}({期}): {页码}.';
export const templateFields = ['{序号}', '{作者}', '{标题}', '{类型}', '{期刊}', '{年份}', '{卷}', '{期}', '{页码}', '{DOI}', '{URL}'];

const typeCodes: Record<string, string> = {
  'article-journal': 'J',
  'paper-conference': 'C',
  book: 'M',
  thesis: 'D',
  report: 'R',
  webpage: 'EB/OL',
};

export const typeCode = (type: unknown) => (typeof type === 'string' ? (typeCodes[type] ?? 'J') : 'J');

const plain = (value: unknown) => (typeof value === 'string' ? value : typeof value === 'number' ? String(value) : '');

function authors(item: CitationItem): string {
  const names = (Array.isArray(item.author) ? item.author : []).map((name) => {
    if (plain(name?.literal) !== '') return plain(name.literal);
    return [plain(name?.given), plain(name?.family)].filter((part) => part !== '').join(' ');
  });
  const chinese = plain(item.language).toLowerCase().startsWith('zh');
  return names.filter((name) => name !== '').join(chinese ? '，' : ', ');
}

function year(item: CitationItem): string {
  const parts = item.issued?.['date-parts'];
  const first = Array.isArray(parts) && Array.isArray(parts[0]) ? parts[0][0] : undefined;
  return plain(first) !== '' ? plain(first) : plain(item.issued?.literal);
}

/** Removes what empty fields leave behind: empty brackets, stray separators and blanks. */
export function tidy(entry: string): string {
  return entry
    .replace(/\[\s*\]|\(\s*\)|（\s*）/g, '')
    .replace(/\s+([,，.。:：;；])/g, '$1')
    .replace(/([,，:：;；])(?:\s*[,，:：;；])+/g, '$1')
    .replace(/([.。])[,，:：;；]+/g, '$1')
    // a field missing at the end would otherwise leave its separator before the closing full stop
    .replace(/[,，:：;；]+([.。])/g, '$1')
    .replace(/(^|\s)[,，:：;；]+/g, '$1')
    .replace(/\s{2,}/g, ' ')
    .trim();
}

/** The entry of `item` at `position` (from 1) of the bibliography. */
export function fillTemplate(template: string, item: CitationItem, position: number): string {
  const values: Record<string, string> = {
    '{序号}': `[${position}]`,
    '{作者}': authors(item),
    '{标题}': plain(item.title),
    '{类型}': typeCode(item.type),
    '{期刊}': plain(item['container-title']),
    '{年份}': year(item),
    '{卷}': plain(item.volume),
    '{期}': plain(item.issue),
    '{页码}': plain(item.page),
    '{DOI}': plain(item.DOI),
    '{URL}': plain(item.URL),
  };
  return tidy(template.replace(/\{(序号|作者|标题|类型|期刊|年份|卷|期|页码|DOI|URL)\}/g, (field) => values[field] ?? ''));
}

/** Entries in the processor's order, so that the numbers match the markers; unknown ids give none. */
export function templateEntries(template: string, itemIds: readonly string[], items: Record<string, CitationItem>): string[] {
  const entries: string[] = [];
  itemIds.forEach((id, index) => {
    const item = items[id];
    if (item !== undefined) entries.push(fillTemplate(template, item, index + 1));
  });
  return entries;
}
