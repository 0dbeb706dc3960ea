// @vitest-environment node
// (Type-checked with the Node settings of tsconfig.node.json, as every *.node.test.ts file.)
// The check behind `npm run check:translations`.
import { mkdir, mkdtemp, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import {
  createCoverageCheck,
  extractTexts,
  findUntranslated,
  isScannedFile,
  tablePath,
} from '../../../scripts/check-translations.mjs';

const table = {
  exact: { 取消: 'Cancel', 完成: 'Done' },
  patterns: [
    { match: '^请求失败\\s*\\((\\d+)\\)$', template: 'Request failed ({1})' },
    { match: '^(.+)；(.+)$', template: '{1:t}; {2:t}' },
  ],
};

let root: string | undefined;
afterEach(async () => {
  if (root) await rm(root, { recursive: true, force: true });
  root = undefined;
});

describe('check-translations', () => {
  it('finds Chinese in string literals, templates, JSX text and attributes, not in imports or comments', () => {
    const source = [
      "import x from './中文.json';",
      '// 注释里的中文',
      "const a = '取消';",
      'const b = `请求失败 (${status})`;',
      'const c = <p title="完成">  没有\n   英文  </p>;',
      "type T = '类型';",
      "const d = 'plain';",
    ].join('\n');
    expect(extractTexts('page.tsx', source)).toEqual([
      { line: 3, text: '取消' },
      { line: 4, text: '请求失败 (1)' },
      { line: 5, text: '完成' },
      { line: 5, text: '没有 英文' },
    ]);
  });

  it.each([
    ['an exact row', '取消', true],
    ['a pattern', '请求失败 (500)', true],
    ['a split whose halves both have rows', '取消；完成', true],
    ['a split with a half that has none', '取消；没有', false],
    ['no row, no pattern', '没有', false],
  ])('covers %s: %j → %s', (_case, text, covered) => {
    expect(createCoverageCheck(table)(text)).toBe(covered);
  });

  it.each([
    ['interface/website/pages/HelpPage.tsx', true],
    ['interface/foundation/widgets/Icon.tsx', true],
    ['interface/foundation/widgets/widgets.test.tsx', false],
    ['interface/foundation/language/checkTranslations.node.test.ts', false],
    ['interface/testing/setup.ts', false],
    ['interface/foundation/generated/buildSettings.ts', false],
    ['interface/foundation/language/zh-en.json', false],
  ])('scans %s: %s', (file, scanned) => {
    expect(isScannedFile(file)).toBe(scanned);
  });

  it('reports every text without English, with its file and line', async () => {
    root = await mkdtemp(path.join(tmpdir(), 'vmr-translations-'));
    await mkdir(path.join(root, path.dirname(tablePath)), { recursive: true });
    await writeFile(path.join(root, tablePath), JSON.stringify(table));
    await mkdir(path.join(root, 'interface/pages'), { recursive: true });
    await writeFile(path.join(root, 'interface/pages/A.tsx'), "export const A = () => <p title='没有'>取消</p>;\n");
    await writeFile(path.join(root, 'interface/pages/A.test.tsx'), "const ignored = '测试里的文字';\n");
    expect(await findUntranslated({ root })).toEqual([{ file: 'interface/pages/A.tsx', line: 1, text: '没有' }]);
  });
});
