#!/usr/bin/env node
// Finds texts that would stay Chinese in English mode: the interface's own texts, and the messages of
// the local service (its `detail` texts reach the screen as they are). A text passes when it has an
// exact row, or when the first pattern rule that matches it is found and every part that rule
// translates again passes too.
//
// Interface: the string literals, template literals and JSX text of interface/**/*.{ts,tsx} (tests left
// out) that hold Chinese (U+3400..U+9FFF), and the same in the Word task pane's word-addin/src/**. A template literal is checked with each ${…} replaced by
// "1", which stands for the numbers and names that fill them.
// Service: the Chinese messages of service/src/**/*.{cpp,h}, each rebuilt from the `+` chain it is
// concatenated in (see scripts/cpp-messages.mjs); computed pieces are filled with samples in the same
// way. A message with computed pieces also passes when exact rows exist for its fixed pieces with
// anything in its holes (a word the code picks from a short list, such as "系统分组不能" + "删除").
// Left out: sources whose Chinese is content rather than messages, listed in `serviceContent` and
// `paneContent`.
//
//   node scripts/check-translations.mjs            report and exit 1 when any text has no English
//
// Exit codes: 0 all covered, 1 texts missing, 2 the table could not be read.

import { existsSync } from 'node:fs';
import { readdir, readFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import ts from 'typescript';
import { extractCppMessages, holePattern, sampleText } from './cpp-messages.mjs';

const defaultRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
export const tablePath = 'interface/foundation/language/zh-en.json';
const sourceRoot = 'interface';
const paneRoot = 'word-addin/src';
// Pane sources whose Chinese is content: the bibliography template's field names, which the user types.
export const paneContent = ['word-addin/src/template.ts'];
const serviceRoot = 'service/src';
// Service sources whose Chinese is content, not a message: the offline title translator's Chinese
// words, the demo library's group names and PDF text, the words a first page's layout is read by,
// the e-mails sent with codes, and AI output.
export const serviceContent = [
  'service/src/library/title_translator.cpp',
  'service/src/library/demo_library.cpp',
  'service/src/library/first_page.cpp',
  'service/src/cite/format_template.cpp',
  // The prompt asking a model for an entry template, and the template's field names.
  'service/src/cite/template_answer.cpp',
  'service/src/mail/',
  // The built-in AI engine's output and the cue words it looks for: AI content, shown untranslated.
  'service/src/ai/extractive_summary.cpp',
  'service/src/ai/extractive_summary.h',
  // The prompts sent to an AI provider: words for the model, never shown.
  'service/src/ai/chat_provider.cpp',
  // Paper chat: the built-in engine's answers and starter questions (AI content) and the section and
  // theme words it retrieves by.
  'service/src/ai/chat_answer.cpp',
  'service/src/ai/chat_evidence.cpp',
  // The words and expressions a page's layout is read by (captions, headings, references, keywords).
  'service/src/translation/text_patterns.cpp',
];

const chinese = /[\u3400-\u9fff]/;
const placeholder = /\{(\d+)(?::([a-z]+))?\}/g;
const templateSample = '1';

export const normalise = (text) => text.replace(/\s+/g, ' ').trim();

/** Whether `relativePath` is a source file to scan: .ts/.tsx, not a test, not generated. */
export function isScannedFile(relativePath) {
  const unix = relativePath.split(path.sep).join('/');
  if (!/\.(ts|tsx)$/.test(unix) || unix.endsWith('.d.ts')) return false;
  if (/\.test\.(ts|tsx)$/.test(unix)) return false;
  return !unix.includes('/testing/') && !unix.includes('/generated/');
}

/** Whether `relativePath` is a task pane source to scan: as `isScannedFile`, content left out. */
export function isPaneFile(relativePath) {
  const unix = relativePath.split(path.sep).join('/');
  return unix.startsWith(`${paneRoot}/`) && isScannedFile(unix) && !paneContent.includes(unix);
}

/** Whether `relativePath` is a service source to scan for messages. */
export function isServiceMessageFile(relativePath) {
  const unix = relativePath.split(path.sep).join('/');
  if (!/\.(cpp|h)$/.test(unix)) return false;
  return !serviceContent.some((excluded) => (excluded.endsWith('/') ? unix.startsWith(excluded) : unix === excluded));
}

/** A checker over `table` ({exact, patterns}); gives whether a text has an English rendering. */
export function createCoverageCheck(table) {
  const exact = new Set(Object.keys(table.exact));
  const rules = table.patterns.map(({ match, template }) => ({
    expression: new RegExp(match, 'u'),
    retranslated: [...template.matchAll(placeholder)].filter((m) => m[2] === 't').map((m) => Number(m[1])),
  }));
  const covered = (text) => {
    const normalised = normalise(text);
    if (normalised === '' || exact.has(normalised)) return true;
    for (const rule of rules) {
      const found = rule.expression.exec(normalised);
      if (found === null || found[0] !== normalised) continue;
      return rule.retranslated.every((index) => {
        const part = found[index] ?? '';
        return !chinese.test(part) || covered(part);
      });
    }
    return false;
  };
  return covered;
}

function isModuleSpecifier(node) {
  const parent = node.parent;
  return (
    parent !== undefined &&
    (ts.isImportDeclaration(parent) || ts.isExportDeclaration(parent) || ts.isExternalModuleReference(parent))
  );
}

/** The Chinese texts of one source file: [{line, text}] in source order. */
export function extractTexts(fileName, sourceText) {
  const kind = fileName.endsWith('.tsx') ? ts.ScriptKind.TSX : ts.ScriptKind.TS;
  const source = ts.createSourceFile(fileName, sourceText, ts.ScriptTarget.Latest, true, kind);
  const texts = [];
  const add = (node, text) => {
    if (!chinese.test(text)) return;
    const { line } = source.getLineAndCharacterOfPosition(node.getStart(source));
    texts.push({ line: line + 1, text: normalise(text) });
  };
  const visit = (node) => {
    if (ts.isStringLiteral(node) || ts.isNoSubstitutionTemplateLiteral(node)) {
      if (!isModuleSpecifier(node) && !ts.isLiteralTypeNode(node.parent)) add(node, node.text);
    } else if (ts.isTemplateExpression(node)) {
      add(node, node.head.text + node.templateSpans.map((span) => templateSample + span.literal.text).join(''));
    } else if (ts.isJsxText(node)) {
      add(node, node.text);
    }
    ts.forEachChild(node, visit);
  };
  visit(source);
  return texts;
}

async function listFiles(directory) {
  const entries = await readdir(directory, { withFileTypes: true });
  const files = [];
  for (const entry of entries) {
    const full = path.join(directory, entry.name);
    if (entry.isDirectory()) {
      if (entry.name !== 'node_modules') files.push(...(await listFiles(full)));
    } else if (entry.isFile()) {
      files.push(full);
    }
  }
  return files;
}

// The service's messages in `file` without English: [{file, line, text}].
function untranslatedServiceMessages(file, sourceText, table, covered) {
  const exactKeys = Object.keys(table.exact);
  const missing = [];
  for (const { line, pieces } of extractCppMessages(sourceText)) {
    const text = normalise(sampleText(pieces));
    if (covered(text)) continue;
    const holes = pieces.some((piece) => piece.hole !== undefined);
    if (holes && exactKeys.some((key) => holePattern(pieces, normalise).test(key))) continue;
    missing.push({ file, line, text });
  }
  return missing;
}

async function scannedFiles(root, directory, keep) {
  return (await listFiles(path.join(root, directory)))
    .map((file) => path.relative(root, file).split(path.sep).join('/'))
    .filter(keep)
    .sort();
}

/**
 * Every Chinese text under interface/ and word-addin/src/, and every service message, without English: [{file, line, text}],
 * sorted by file and line.
 */
export async function findUntranslated({ root = defaultRoot } = {}) {
  const table = JSON.parse(await readFile(path.join(root, tablePath), 'utf8'));
  const covered = createCoverageCheck(table);
  const missing = [];
  const interfaceFiles = await scannedFiles(root, sourceRoot, isScannedFile);
  const paneFiles = existsSync(path.join(root, paneRoot)) ? await scannedFiles(root, paneRoot, isPaneFile) : [];
  for (const file of [...interfaceFiles, ...paneFiles]) {
    const sourceText = await readFile(path.join(root, file), 'utf8');
    for (const { line, text } of extractTexts(file, sourceText)) {
      if (!covered(text)) missing.push({ file, line, text });
    }
  }
  for (const file of await scannedFiles(root, serviceRoot, isServiceMessageFile)) {
    const sourceText = await readFile(path.join(root, file), 'utf8');
    missing.push(...untranslatedServiceMessages(file, sourceText, table, covered));
  }
  return missing;
}

async function main() {
  let missing;
  try {
    missing = await findUntranslated();
  } catch (error) {
    console.error(`check-translations: ${error instanceof Error ? error.message : String(error)}`);
    process.exit(2);
  }
  for (const { file, line, text } of missing) console.log(`${file}:${line}: ${JSON.stringify(text)}`);
  if (missing.length > 0) {
    const distinct = new Set(missing.map((entry) => entry.text)).size;
    console.log(`\n${distinct} text(s) without English in ${tablePath}.`);
    process.exit(1);
  }
  console.log('Every interface and task pane text and service message has an English rendering.');
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  await main();
}
