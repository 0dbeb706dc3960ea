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
  isPaneFile,
  isScannedFile,
  isServiceMessageFile,
  tablePath,
} from '../../../scripts/check-translations.mjs';
import { extractCppMessages, sampleText } from '../../../scripts/cpp-messages.mjs';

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

  it.each([
    [
      'a message built with a number',
      'return http::bad_request("一次最多上传 " + std::to_string(kMaxFiles) + " 个文件");',
      ['一次最多上传 1 个文件'],
    ],
    ['a quoted name', 'refuse(http::bad_request(in_quotes(part.name) + "是空文件"));', ['「1」是空文件']],
    [
      'a word from the caller, inside braces',
      'return http::Problem{403, "系统分组不能" + std::string(what), {}, false};',
      ['系统分组不能1'],
    ],
    ['a named constant', 'constexpr std::string_view kWrong = "邮箱或密码错误";', ['邮箱或密码错误']],
    ['one message per branch of a choice', 'auto m = ok ? "甲" : "乙";', ['甲', '乙']],
    ['adjacent literals, an escape and a wrapped line', 'f("第一"\n  "行\\n第二" + std::string("行"));', ['第一行 第二行']],
    ['a raw string', 'f(R"x(原始 "文本")x");', ['原始 "文本"']],
    ['an object in a JSON answer', 'json({{"message", "验证码已发送"}, {"expires_in", 600}});', ['验证码已发送']],
    [
      'no comments, includes, character literals or digit separators',
      '#include "中文.h"\n// 注释\n/* 也是注释 */ int n = 1\'000; char q = \'"\'; f("真的");',
      ['真的'],
    ],
  ])('rebuilds service messages: %s', (_case, source, texts) => {
    expect(extractCppMessages(source).map(({ pieces }) => sampleText(pieces).replace(/\s+/g, ' '))).toEqual(texts);
  });

  it.each([
    ['word-addin/src/LibraryTab.tsx', true],
    ['word-addin/src/template.ts', false],
    ['word-addin/tests/wordRuntime.ts', false],
    ['word-addin/tools/cslData.mjs', false],
    ['interface/foundation/widgets/Icon.tsx', false],
  ])('scans the task pane source %s: %s', (file, scanned) => {
    expect(isPaneFile(file)).toBe(scanned);
  });

  it.each([
    ['service/src/api/auth.cpp', true],
    ['service/src/library/groups.h', true],
    ['service/src/library/title_translator.cpp', false],
    ['service/src/library/demo_library.cpp', false],
    ['service/src/mail/message_text.cpp', false],
    ['service/src/library/glossary.tsv', false],
  ])('scans the service source %s: %s', (file, scanned) => {
    expect(isServiceMessageFile(file)).toBe(scanned);
  });

  it('reports service messages without English; a word in a hole passes with exact rows for it', async () => {
    root = await mkdtemp(path.join(tmpdir(), 'vmr-translations-'));
    const withRows = {
      ...table,
      exact: { ...table.exact, 系统分组不能删除: 'System groups cannot be deleted' },
      patterns: [...table.patterns, { match: '^最多 (\\d+) 个$', template: 'At most {1}' }],
    };
    await mkdir(path.join(root, path.dirname(tablePath)), { recursive: true });
    await writeFile(path.join(root, tablePath), JSON.stringify(withRows));
    await mkdir(path.join(root, 'interface'), { recursive: true });
    await mkdir(path.join(root, 'service/src/library'), { recursive: true });
    await writeFile(
      path.join(root, 'service/src/library/groups.cpp'),
      [
        'auto a = "系统分组不能" + std::string(what);',
        'auto b = "最多 " + std::to_string(n) + " 个";',
        'auto c = "分组名称不能超过 " + std::to_string(n) + " 个字符";',
        'auto d = "取消";',
      ].join('\n'),
    );
    await writeFile(path.join(root, 'service/src/library/demo_library.cpp'), 'auto g = "机器学习";\n');
    expect(await findUntranslated({ root })).toEqual([
      { file: 'service/src/library/groups.cpp', line: 3, text: '分组名称不能超过 1 个字符' },
    ]);
  });

  it('reports every text without English, with its file and line', async () => {
    root = await mkdtemp(path.join(tmpdir(), 'vmr-translations-'));
    await mkdir(path.join(root, path.dirname(tablePath)), { recursive: true });
    await writeFile(path.join(root, tablePath), JSON.stringify(table));
    await mkdir(path.join(root, 'interface/pages'), { recursive: true });
    await mkdir(path.join(root, 'service/src'), { recursive: true });
    await writeFile(path.join(root, 'interface/pages/A.tsx'), "export const A = () => <p title='没有'>取消</p>;\n");
    await writeFile(path.join(root, 'interface/pages/A.test.tsx'), "const ignored = '测试里的文字';\n");
    expect(await findUntranslated({ root })).toEqual([{ file: 'interface/pages/A.tsx', line: 1, text: '没有' }]);
  });

  it("reports the task pane's texts without English, not its tests' or its template fields", async () => {
    root = await mkdtemp(path.join(tmpdir(), 'vmr-translations-'));
    await mkdir(path.join(root, path.dirname(tablePath)), { recursive: true });
    await writeFile(path.join(root, tablePath), JSON.stringify(table));
    for (const folder of ['interface', 'service/src', 'word-addin/src', 'word-addin/tests'])
      await mkdir(path.join(root, folder), { recursive: true });
    await writeFile(path.join(root, 'word-addin/src/Pane.tsx'), "export const P = () => <p>{`共 ${1} 处`}取消</p>;\n");
    await writeFile(path.join(root, 'word-addin/src/template.ts'), "export const t = '{作者}';\n");
    await writeFile(path.join(root, 'word-addin/tests/runtime.ts'), "const ignored = '测试里的文字';\n");
    expect(await findUntranslated({ root })).toEqual([{ file: 'word-addin/src/Pane.tsx', line: 1, text: '共 1 处' }]);
  });
});
