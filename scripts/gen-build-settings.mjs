#!/usr/bin/env node
// Turns config/build-settings.json, the one place for build settings, into what the interface build needs:
//   interface/foundation/generated/buildSettings.ts   a typed, deeply frozen `buildSettings` object;
//   interface/public-generated/vellumora-word-addin.xml   the Word add-in manifest, rendered from
//     src/resources/vellumora-word-addin.xml.in when that template exists (served at /vellumora-word-addin.xml);
//   interface/public-generated/sitemap.xml   the website's sitemap, whose addresses are absolute.
// Files in interface/public-generated/ are published at the site root by the Vite build.
// Both outputs are build products (gitignored) and are rewritten only when their content changes, so a
// running dev server does not reload for nothing. A setting that is missing or malformed stops the build
// with a message naming the field: a wrong origin here would send every request of the client astray.

import { mkdir, readFile, rm, writeFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const defaultRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

export const settingsPath = 'config/build-settings.json';
export const moduleOutputPath = 'interface/foundation/generated/buildSettings.ts';
export const wordAddinTemplatePath = 'src/resources/vellumora-word-addin.xml.in';
export const wordAddinOutputPath = 'interface/public-generated/vellumora-word-addin.xml';
export const sitemapOutputPath = 'interface/public-generated/sitemap.xml';

/** Public pages listed in the sitemap, as paths below the service origin. */
export const sitemapPaths = ['/'];

const guidPattern = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;
const identifierPattern = /^[A-Za-z0-9-]+(\.[A-Za-z0-9-]+)+$/;
const versionPattern = /^\d+\.\d+\.\d+(?:[-+][0-9A-Za-z.-]+)?$/;

const text = { type: 'string', check: (v) => v.trim() !== '', expect: 'a non-empty string' };
const origin = {
  type: 'string',
  check: isOrigin,
  expect: 'an http(s) origin such as "https://example.com" (no path, no trailing slash)',
};
const httpsAddress = { type: 'string', check: isHttpsAddress, expect: 'an https address' };
const pattern = (re, expect) => ({ type: 'string', check: (v) => re.test(v), expect });

/** Every setting the interface receives, in output order. Nested objects are listed as sub-schemas. */
export const settingsSchema = {
  productName: text,
  packageName: text,
  packageDescription: text,
  identifier: pattern(identifierPattern, 'a reverse-DNS identifier such as "com.example.app"'),
  version: pattern(versionPattern, 'a version such as "1.2.3"'),
  serviceOrigin: origin,
  updatePublicKey: text,
  extensionStores: { chrome: httpsAddress, edge: httpsAddress },
  wordAddinId: pattern(guidPattern, 'a GUID such as "01234567-89ab-cdef-0123-456789abcdef"'),
  paymentProvider: {
    tradeGatewayOrigin: origin,
    openApiGatewayOrigin: origin,
    cashierOrigin: origin,
    staticAssetOrigins: { type: 'array', items: origin },
  },
  devServerOrigin: origin,
  localServiceOrigin: origin,
};

function isOrigin(value) {
  try {
    const url = new URL(value);
    return (url.protocol === 'http:' || url.protocol === 'https:') && url.origin === value;
  } catch {
    return false;
  }
}

function isHttpsAddress(value) {
  try {
    const url = new URL(value);
    return url.protocol === 'https:' && url.username === '' && url.password === '';
  } catch {
    return false;
  }
}

function isLeaf(rule) {
  return typeof rule.type === 'string';
}

function checkLeaf(rule, value, where) {
  if (rule.type === 'array') {
    if (!Array.isArray(value)) throw new Error(`${where} must be an array`);
    return Object.freeze(value.map((item, index) => checkLeaf(rule.items, item, `${where}[${index}]`)));
  }
  if (typeof value !== 'string' || !rule.check(value)) {
    throw new Error(`${where} must be ${rule.expect}; found ${JSON.stringify(value)}`);
  }
  return value;
}

function checkObject(schema, value, where) {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) {
    throw new Error(`${where || 'the settings file'} must be a JSON object`);
  }
  const result = {};
  for (const [key, rule] of Object.entries(schema)) {
    const name = where ? `${where}.${key}` : key;
    if (!(key in value)) throw new Error(`${name} is missing`);
    result[key] = isLeaf(rule) ? checkLeaf(rule, value[key], name) : checkObject(rule, value[key], name);
  }
  return Object.freeze(result);
}

/**
 * Validates parsed settings against `settingsSchema` and returns a frozen copy holding only the known
 * fields. Throws an Error naming the first bad field. Unknown fields are ignored (other builds read them).
 */
export function validateBuildSettings(raw) {
  return checkObject(settingsSchema, raw, '');
}

function typeOf(rule, indent) {
  if (isLeaf(rule)) return rule.type === 'array' ? 'readonly string[]' : 'string';
  const pad = '  '.repeat(indent + 1);
  const members = Object.entries(rule).map(([key, sub]) => `${pad}readonly ${key}: ${typeOf(sub, indent + 1)};`);
  return `{\n${members.join('\n')}\n${'  '.repeat(indent)}}`;
}

function literalOf(value, indent) {
  if (typeof value === 'string') return JSON.stringify(value);
  const pad = '  '.repeat(indent + 1);
  const close = '  '.repeat(indent);
  if (Array.isArray(value)) {
    return `Object.freeze([\n${value.map((item) => `${pad}${literalOf(item, indent + 1)},`).join('\n')}\n${close}])`;
  }
  const members = Object.entries(value).map(([key, item]) => `${pad}${key}: ${literalOf(item, indent + 1)},`);
  return `Object.freeze({\n${members.join('\n')}\n${close}})`;
}

/** The TypeScript module text for validated settings. */
export function renderBuildSettingsModule(settings) {
  return [
    `// Generated by scripts/gen-build-settings.mjs from ${settingsPath}; edit that file, not this one.`,
    '',
    `export interface BuildSettings ${typeOf(settingsSchema, 0)}`,
    '',
    `export const buildSettings: BuildSettings = ${literalOf(settings, 0)};`,
    '',
  ].join('\n');
}

/**
 * Fills the two placeholders of the add-in manifest template. The values are inserted literally
 * (split/join, so "$&"-style sequences in a value are not replacement patterns); nothing else changes.
 */
export function renderWordAddinManifest(template, settings) {
  return template
    .split('@VMR_SERVICE_ORIGIN@')
    .join(settings.serviceOrigin)
    .split('@VMR_WORD_ADDIN_ID@')
    .join(settings.wordAddinId);
}

/** The sitemap of the public pages at the service origin. */
export function renderSitemap(settings) {
  const urls = sitemapPaths.map((page) => `  <url><loc>${new URL(page, settings.serviceOrigin).href}</loc></url>`);
  return [
    '<?xml version="1.0" encoding="UTF-8"?>',
    '<urlset xmlns="http://www.sitemaps.org/schemas/sitemap/0.9">',
    ...urls,
    '</urlset>',
    '',
  ].join('\n');
}

async function readOptional(file) {
  try {
    return await readFile(file, 'utf8');
  } catch (error) {
    if (error && error.code === 'ENOENT') return null;
    throw error;
  }
}

async function writeIfChanged(file, content) {
  if ((await readOptional(file)) === content) return false;
  await mkdir(path.dirname(file), { recursive: true });
  await writeFile(file, content);
  return true;
}

/**
 * Reads the settings under `root` and writes both outputs. Resolves to the list of files rewritten.
 * Without the add-in template, a stale rendered manifest is removed so no build ships an outdated one.
 */
export async function generate({ root = defaultRoot } = {}) {
  const source = path.join(root, settingsPath);
  let parsed;
  try {
    parsed = JSON.parse(await readFile(source, 'utf8'));
  } catch (error) {
    throw new Error(`cannot read ${settingsPath}: ${error instanceof Error ? error.message : String(error)}`);
  }
  const settings = validateBuildSettings(parsed);
  const written = [];
  if (await writeIfChanged(path.join(root, moduleOutputPath), renderBuildSettingsModule(settings))) {
    written.push(moduleOutputPath);
  }
  if (await writeIfChanged(path.join(root, sitemapOutputPath), renderSitemap(settings))) {
    written.push(sitemapOutputPath);
  }
  const template = await readOptional(path.join(root, wordAddinTemplatePath));
  const manifest = path.join(root, wordAddinOutputPath);
  if (template === null) {
    await rm(manifest, { force: true });
  } else if (await writeIfChanged(manifest, renderWordAddinManifest(template, settings))) {
    written.push(wordAddinOutputPath);
  }
  return written;
}

if (process.argv[1] && import.meta.url === pathToFileURL(path.resolve(process.argv[1])).href) {
  generate().then(
    (written) => {
      for (const file of written) console.log(`gen-build-settings: wrote ${file}`);
    },
    (error) => {
      console.error(`gen-build-settings: ${error instanceof Error ? error.message : String(error)}`);
      process.exitCode = 1;
    },
  );
}
