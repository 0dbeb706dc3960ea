import { afterEach, describe, expect, it } from 'vitest';
import { storageKeys, storageKeyTemplates } from './keys';
import * as readers from './readers';
import { readLocal, readSession, removeLocal, removeSession, writeLocal, writeSession } from './safeStorage';

const areas = ['localStorage', 'sessionStorage'] as const;
const original = Object.fromEntries(areas.map((area) => [area, Object.getOwnPropertyDescriptor(window, area)!]));

afterEach(() => {
  for (const area of areas) Object.defineProperty(window, area, original[area]!);
  localStorage.clear();
  sessionStorage.clear();
});

function breakStorage(how: 'getter throws' | 'methods throw') {
  for (const area of areas) {
    if (how === 'getter throws') {
      Object.defineProperty(window, area, {
        configurable: true,
        get() {
          throw new DOMException('The operation is insecure.', 'SecurityError');
        },
      });
    } else {
      const fail = () => {
        throw new DOMException('The quota has been exceeded.', 'QuotaExceededError');
      };
      Object.defineProperty(window, area, {
        configurable: true,
        value: { getItem: fail, setItem: fail, removeItem: fail },
      });
    }
  }
}

describe('the safe storage helpers', () => {
  it('read, write and remove in their own store', () => {
    writeLocal(storageKeys.mode, 'dark');
    writeSession(storageKeys.accessToken, 't1');
    expect([readLocal(storageKeys.mode), readSession(storageKeys.mode)]).toEqual(['dark', null]);
    expect([readSession(storageKeys.accessToken), readLocal(storageKeys.accessToken)]).toEqual(['t1', null]);
    removeLocal(storageKeys.mode);
    removeSession(storageKeys.accessToken);
    expect([readLocal(storageKeys.mode), readSession(storageKeys.accessToken)]).toEqual([null, null]);
  });

  it.each(['getter throws', 'methods throw'] as const)('never raise when storage is disabled (%s)', (how) => {
    breakStorage(how);
    expect(() => {
      writeLocal('k', 'v');
      writeSession('k', 'v');
      removeLocal('k');
      removeSession('k');
    }).not.toThrow();
    expect([readLocal('k'), readSession('k')]).toEqual([null, null]);
  });
});

describe('with storage disabled every reader gives its default', () => {
  const k = storageKeys;
  const r = readers;
  const t = storageKeyTemplates;
  const local = (key: string) => () => readLocal(key);
  const session = (key: string) => () => readSession(key);
  const legacyWidth = () => readLocal(k.legacySidebarWidth);
  // [key, how it is read, reader, default]
  const rows: [string, () => string | null, (raw: string | null) => unknown, unknown][] = [
    ['mode', local(k.mode), r.readModePreference, 'system'],
    ['accent', local(k.accent), r.readAccent, 'green'],
    ['uiTheme', local(k.uiTheme), r.readUiTheme, 'paper'],
    ['language', local(k.language), r.readLanguage, 'zh'],
    ['sessionHint', local(k.sessionHint), r.readSessionHintAllowsRenewal, true],
    ['chunkReloadAt', session(k.chunkReloadAt), r.readChunkReloadAt, 0],
    ['sidebarPercent', local(k.sidebarPercent), (raw) => r.readSidebarPercent(raw, legacyWidth(), 1200), 20],
    ['previewWidth', local(k.previewWidth), r.readPreviewWidth, 560],
    ['studyWidth', local(k.studyWidth), r.readStudyWidth, 440],
    ['paperDrawerWidth', local(k.paperDrawerWidth), (raw) => r.readPaperDrawerWidth(raw, 1200), 300],
    ['expandedGroups', local(k.expandedGroups), (raw) => r.readExpandedGroups(raw).size, 0],
    ['paperColumns', local(k.paperColumns), r.readPaperColumns, ['filename', 'title', 'year', 'status']],
    ['paperColumnWidths', local(k.paperColumnWidths), r.readPaperColumnWidths, {}],
    ['readerThumbnails', local(k.readerThumbnails), r.readThumbnailsOpen, true],
    ['readerAnnotations', local(k.readerAnnotations), r.readAnnotationsOpen, false],
    ['readerThumbnailsWidth', local(k.readerThumbnailsWidth), r.readThumbnailsWidth, 122],
    ['readerAnnotationsWidth', local(k.readerAnnotationsWidth), r.readAnnotationsWidth, 260],
    ['readerMarkColor', local(k.readerMarkColor), r.readMarkColour, '#FFD400'],
    ['smartSearchLayout', local(k.smartSearchLayout), (raw) => r.readSmartSearchLayout(raw, ['a']).order, ['a']],
    ['translationAssist', local(k.translationAssist), r.readTranslationAssist, false],
    ['translationFontScale', local(k.translationFontScale), r.readFontScale, 100],
    ['summaryFontScale', local(k.summaryFontScale), r.readFontScale, 100],
    ['translationLayout', local(k.translationLayout), r.readTranslationLayout, 'split'],
    ['translationSourceHidden', local(k.translationSourceHidden), r.readTranslationSourceHidden, false],
    ['reviewPreviewWidth', local(k.reviewPreviewWidth), r.readReviewPreviewWidth, { mode: 'fit', percent: 100 }],
    ['reviewToolWidth', local(k.reviewToolWidth), r.readReviewToolWidth, 370],
    ['lastGroup', local(t.lastGroup(5)), r.readLastGroup, null],
    ['readerSession', session(t.readerSession(5)), r.readReaderSession, null],
    ['readerPosition', session(t.readerPosition(9)), r.readReaderPosition, { page: 1, scrollTop: 0, scale: 1 }],
    ['shareSecret', session(t.shareSecret('p1')), r.readShareSecret, null],
  ];

  it.each(rows)('%s', (_key, read, reader, fallback) => {
    breakStorage('getter throws');
    expect(reader(read())).toEqual(fallback);
  });
});

describe('key templates', () => {
  it.each([
    [storageKeyTemplates.lastGroup(17), 'vmr.workspace.lastGroup.v1.17'],
    [storageKeyTemplates.readerSession(17), 'vmr.workspace.reader.v1.17'],
    [storageKeyTemplates.readerPosition(42), 'reader.paper.42.position'],
    [storageKeyTemplates.shareSecret('Ab3_x'), 'vmr.share.secret.Ab3_x'],
  ])('build %s', (key, expected) => {
    expect(key).toBe(expected);
  });
});
