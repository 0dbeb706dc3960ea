// @vitest-environment node
// (Type-checked with the Node settings of tsconfig.node.json, as every *.node.test.ts file.)
// The generator behind interface/foundation/generated/buildSettings.ts and the rendered Word add-in manifest.
import { mkdir, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { afterEach, describe, expect, it } from 'vitest';
import {
  generate,
  renderWordAddinManifest,
  validateBuildSettings,
  wordAddinOutputPath,
  wordAddinTemplatePath,
} from '../../scripts/gen-build-settings.mjs';

const settingsFile = path.join(import.meta.dirname, '../../config/build-settings.json');
const readSettings = async () => JSON.parse(await readFile(settingsFile, 'utf8')) as Record<string, unknown>;

let root: string | undefined;
afterEach(async () => {
  if (root) await rm(root, { recursive: true, force: true });
  root = undefined;
});

describe('build settings', () => {
  it('accepts the committed settings file', async () => {
    expect(validateBuildSettings(await readSettings())).toMatchObject({
      serviceOrigin: expect.stringMatching(/^https?:\/\/[^/]+$/),
    });
  });

  it.each<[string, (settings: Record<string, unknown>) => void, RegExp]>([
    ['a missing field', (s) => delete s.wordAddinId, /^wordAddinId is missing$/],
    ['an origin with a trailing slash', (s) => (s.serviceOrigin = 'https://a.test/'), /^serviceOrigin must be an http/],
    ['an origin with a path', (s) => (s.serviceOrigin = 'https://a.test/api'), /^serviceOrigin must be/],
    ['a non-http origin', (s) => (s.serviceOrigin = 'ftp://a.test'), /^serviceOrigin must be/],
    ['a malformed add-in id', (s) => (s.wordAddinId = 'x"/><Evil'), /^wordAddinId must be a GUID/],
    ['a nested bad origin', (s) => ((s.paymentProvider as Record<string, unknown>).staticAssetOrigins = ['x']),
      /^paymentProvider\.staticAssetOrigins\[0\] must be/],
    ['a plain-http store address', (s) => ((s.extensionStores as Record<string, unknown>).edge = 'http://e.test'),
      /^extensionStores\.edge must be an https address/],
  ])('rejects %s, naming the field', async (_name, spoil, message) => {
    const settings = await readSettings();
    spoil(settings);
    expect(() => validateBuildSettings(settings)).toThrow(message);
  });

  it('fills the add-in manifest placeholders literally, everywhere, and nothing else', () => {
    const settings = { serviceOrigin: 'https://a.test', wordAddinId: '$&-$1' };
    const template = '<Id>@VMR_WORD_ADDIN_ID@</Id><A>@VMR_SERVICE_ORIGIN@/x</A><B>@VMR_SERVICE_ORIGIN@</B>@OTHER@';
    expect(renderWordAddinManifest(template, settings)).toBe(
      '<Id>$&-$1</Id><A>https://a.test/x</A><B>https://a.test</B>@OTHER@',
    );
  });

  it('writes a frozen typed module, and drops a stale manifest once the template is gone', async () => {
    root = await mkdtemp(path.join(tmpdir(), 'vmr-settings-'));
    await mkdir(path.join(root, 'config'));
    await mkdir(path.join(root, path.dirname(wordAddinTemplatePath)), { recursive: true });
    await writeFile(path.join(root, 'config/build-settings.json'), JSON.stringify(await readSettings()));
    await writeFile(path.join(root, wordAddinTemplatePath), '<Id>@VMR_WORD_ADDIN_ID@</Id>');

    const first = await generate({ root });
    expect(first).toContain(wordAddinOutputPath);
    expect(await generate({ root })).toEqual([]); // unchanged content is not rewritten

    const module = await readFile(path.join(root, 'interface/foundation/generated/buildSettings.ts'), 'utf8');
    expect(module).toContain('export const buildSettings: BuildSettings = Object.freeze({');
    expect(module).toContain('staticAssetOrigins: Object.freeze([');

    await rm(path.join(root, wordAddinTemplatePath));
    await generate({ root });
    await expect(readFile(path.join(root, wordAddinOutputPath), 'utf8')).rejects.toThrow(/ENOENT/);
  });
});

describe('the generated module', () => {
  it('is deeply frozen', async () => {
    const { buildSettings } = await import('./generated/buildSettings');
    expect(Object.isFrozen(buildSettings)).toBe(true);
    expect(Object.isFrozen(buildSettings.paymentProvider.staticAssetOrigins)).toBe(true);
  });
});
