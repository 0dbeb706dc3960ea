import { describe, expect, it } from 'vitest';
import {
  normaliseApiBase,
  readAccent,
  readAnnotationsOpen,
  readAnnotationsWidth,
  readChunkReloadAt,
  readExpandedGroups,
  readFontScale,
  readLanguage,
  readLastGroup,
  readMarkColour,
  readModePreference,
  readPaperColumns,
  readPaperColumnWidths,
  readPaperDrawerWidth,
  readPreviewWidth,
  readReaderPosition,
  readReaderSession,
  readReviewPreviewWidth,
  readReviewToolWidth,
  readSessionHintAllowsRenewal,
  readShareSecret,
  readSidebarPercent,
  readSmartSearchLayout,
  readStudyWidth,
  readThumbnailsOpen,
  readThumbnailsWidth,
  readTranslationAssist,
  readTranslationLayout,
  readTranslationSourceHidden,
  readUiTheme,
} from './readers';

type Case<T> = [raw: string | null, expected: T];

function table<T>(name: string, reader: (raw: string | null) => T, cases: Case<T>[]) {
  describe(name, () => {
    it.each(cases)('reads %j as %j', (raw, expected) => {
      expect(reader(raw)).toEqual(expected);
    });
  });
}

describe('numeric widths under the common rule (missing, zero or not a number gives the default)', () => {
  table('reader.thumbnailsWidth', readThumbnailsWidth, [
    [null, 122],
    ['0', 122],
    ['abc', 122],
    ['', 122],
    ['0x10', 122],
    ['12px', 122],
    ['Infinity', 122],
    ['999', 360],
    ['-5', 84],
    ['150.5', 150.5],
    [' 200 ', 200],
  ]);
  table('reader.annotationsWidth', readAnnotationsWidth, [
    [null, 260],
    ['100', 200],
    ['300', 300],
    ['500', 420],
  ]);
  table('ws.rightW', readPreviewWidth, [
    [null, 560],
    ['100', 320],
    ['2000', 980],
  ]);
  table('ws.studyW', readStudyWidth, [
    [null, 440],
    ['800', 760],
  ]);
});

describe('ws.papersW', () => {
  it.each<[string | null, number, number]>([
    [null, 1400, 300],
    ['700', 1400, 700],
    ['700', 600, 536], // window width − 64
    ['700', 300, 260], // never below 260, however narrow the window
    ['100', 1400, 260],
    ['5000', 1400, 720],
  ])('reads %j in a %i px window as %i', (raw, windowWidth, expected) => {
    expect(readPaperDrawerWidth(raw, windowWidth)).toBe(expected);
  });
});

describe('ws.sidebarPct with the legacy pixel width', () => {
  it.each<[string | null, string | null, number, number]>([
    [null, null, 1224, 20],
    ['30', '600', 1224, 30],
    ['50', null, 1224, 42],
    ['5', null, 1224, 14],
    ['0', '300', 1224, 25], // 300 / (1224 − 24) × 100
    ['-3', '300', 1224, 25],
    ['abc', '300', 1224, 25],
    [null, '3000', 1224, 42],
    [null, '10', 1224, 14],
    [null, '0', 1224, 20],
    [null, 'wide', 1224, 20],
    [null, '300', 10, 42], // a window narrower than the frame divides by 1
  ])('reads percent %j, pixels %j in a %i px window as %i', (percent, pixels, windowWidth, expected) => {
    expect(readSidebarPercent(percent, pixels, windowWidth)).toBeCloseTo(expected);
  });
});

describe('font scales clamp every number, zero included', () => {
  table('vmr.summaryFontScale / vmr.translationFontScale', readFontScale, [
    [null, 100],
    ['abc', 100],
    ['0', 80],
    ['120', 120],
    ['500', 160],
  ]);
});

table('vmr.review.tool-width', readReviewToolWidth, [
  [null, 370],
  ['0', 370],
  ['-400', 370],
  ['200', 300],
  ['400', 400],
  ['900', 520],
]);

table('vmr.review.preview-width', readReviewPreviewWidth, [
  [null, { mode: 'fit', percent: 100 }],
  ['not json', { mode: 'fit', percent: 100 }],
  ['{"mode":"fit","percent":70}', { mode: 'fit', percent: 100 }],
  ['{"mode":"zoom","percent":70}', { mode: 'fit', percent: 100 }],
  ['{"mode":"custom","percent":70}', { mode: 'custom', percent: 70 }],
  ['{"mode":"custom","percent":20}', { mode: 'custom', percent: 60 }],
  ['{"mode":"custom","percent":140}', { mode: 'custom', percent: 100 }],
  ['{"mode":"custom","percent":"70"}', { mode: 'custom', percent: 86 }],
  ['{"mode":"custom"}', { mode: 'custom', percent: 86 }],
]);

describe('choices fall back to their defaults', () => {
  table('vmr.mode', readModePreference, [
    ['dark', 'dark'],
    ['light', 'light'],
    ['Dark', 'system'],
    [null, 'system'],
  ]);
  table('vmr.accent', readAccent, [
    ['coral', 'coral'],
    ['red', 'green'],
    [null, 'green'],
  ]);
  table('vmr.uiTheme', readUiTheme, [
    ['aurum', 'aurum'],
    ['academic', 'paper'],
    [null, 'paper'],
  ]);
  table('vmr.language', readLanguage, [
    ['en', 'en'],
    ['EN', 'zh'],
    [null, 'zh'],
  ]);
  table('reader.markColor.v1', readMarkColour, [
    ['#c1121f', '#c1121f'],
    ['#0055da', '#0055DA'],
    ['#123456', '#FFD400'],
    [null, '#FFD400'],
  ]);
});

describe('flags compare the whole string', () => {
  table('reader.thumbnails (open unless "closed")', readThumbnailsOpen, [
    ['closed', false],
    ['closed ', true],
    [null, true],
  ]);
  table('reader.annotations (closed unless "open")', readAnnotationsOpen, [
    ['open', true],
    ['Open', false],
    [null, false],
  ]);
  table('vmr.translationAssist', readTranslationAssist, [
    ['on', true],
    ['true', false],
    [null, false],
  ]);
  table('vmr.translationLayout', readTranslationLayout, [
    ['stack', 'stack'],
    ['grid', 'split'],
    [null, 'split'],
  ]);
  table('vmr.translationSourceHidden', readTranslationSourceHidden, [
    ['true', true],
    ['1', false],
    [null, false],
  ]);
  table('vmr.sessionHint allows the silent renewal', readSessionHintAllowsRenewal, [
    ['0', false],
    ['1', true],
    [null, true],
  ]);
});

table('vmr.chunkReloadAt', readChunkReloadAt, [
  [null, 0],
  ['garbage', 0],
  ['1760000000000', 1760000000000],
]);

describe('desktop.apiBase is always the service origin', () => {
  const origin = 'https://service.example';
  it.each<[string | null, boolean]>([
    [null, false],
    [origin, false],
    [`  ${origin}// `, false],
    ['http://127.0.0.1:8000', true],
    [`${origin}/api`, true],
    ['', true],
  ])('stored %j: rewrite %s', (raw, rewrite) => {
    expect(normaliseApiBase(raw, origin)).toEqual({ base: origin, rewrite });
  });
});

describe('paper table columns', () => {
  table('ws.paperCols', readPaperColumns, [
    ['["filename_zh","bogus"]', ['title_zh']],
    ['[]', ['filename', 'title', 'year', 'status']],
    ['["bogus"]', ['filename', 'title', 'year', 'status']],
    [null, ['filename', 'title', 'year', 'status']],
    ['{"filename":true}', ['filename', 'title', 'year', 'status']],
    ['[not json', ['filename', 'title', 'year', 'status']],
    ['["status","doi","doi","authors"]', ['authors', 'doi', 'status']], // table order, once each
  ]);
  table('ws.paperColW', readPaperColumnWidths, [
    [null, {}],
    ['[120]', {}],
    ['{"filename":240,"title":"wide","year":-5}', { filename: 240 }],
    ['{"filename_zh":300}', { title_zh: 300 }],
    ['{"filename_zh":300,"title_zh":200}', { filename_zh: 300, title_zh: 200 }],
  ]);
});

table('ws.expandedGroups', (raw) => [...readExpandedGroups(raw)], [
  [null, []],
  ['{"1":true}', []],
  ['[3,1,"2",3,-4,1.5]', [3, 1]],
]);

table('vmr.workspace.lastGroup.v1.<user>', readLastGroup, [
  ['42', 42],
  ['042', null],
  ['0', null],
  ['-3', null],
  ['4.2', null],
  [' 42', null],
  ['9007199254740993', null],
  [null, null],
]);

describe('vmr.workspace.reader.v1.<user>', () => {
  const ids = (from: number, to: number) => Array.from({ length: to - from + 1 }, (_, i) => from + i);
  table('the open reader tabs', readReaderSession, [
    [null, null],
    ['{"activePaperId":0,"openPaperIds":[1,2]}', null],
    ['{"activePaperId":"3","openPaperIds":[3]}', null],
    ['{"activePaperId":3,"openPaperIds":[1,3,1,-2,"4",2.5]}', { activePaperId: 3, openPaperIds: [1, 3] }],
    ['{"activePaperId":3}', { activePaperId: 3, openPaperIds: [3] }],
    [JSON.stringify({ activePaperId: 20, openPaperIds: ids(1, 20) }), { activePaperId: 20, openPaperIds: ids(9, 20) }],
    [
      JSON.stringify({ activePaperId: 2, openPaperIds: ids(1, 20) }),
      { activePaperId: 2, openPaperIds: [...ids(10, 20), 2] },
    ],
  ]);
});

table('reader.paper.<id>.position', readReaderPosition, [
  [null, { page: 1, scrollTop: 0, scale: 1 }],
  ['garbage', { page: 1, scrollTop: 0, scale: 1 }],
  ['{"page":4,"scrollTop":830.5,"scale":1.25}', { page: 4, scrollTop: 830.5, scale: 1.25 }],
  ['{"page":-2,"scrollTop":-10,"scale":9}', { page: 1, scrollTop: 0, scale: 3 }],
  ['{"page":0,"scrollTop":"x","scale":0.1}', { page: 1, scrollTop: 0, scale: 0.5 }],
  ['{"page":3.7,"scale":0}', { page: 3, scrollTop: 0, scale: 1 }],
]);

table('vmr.share.secret.<public id>', readShareSecret, [
  ['a'.repeat(20), 'a'.repeat(20)],
  ['Az09-_'.repeat(4), 'Az09-_'.repeat(4)],
  ['a'.repeat(19), null],
  ['a'.repeat(256), 'a'.repeat(256)],
  ['a'.repeat(257), null],
  [`${'a'.repeat(20)}=`, null],
  [`${'a'.repeat(20)}\n`, null],
  [null, null],
]);

describe('smartSearch.layout.v1', () => {
  const builtIn = ['cnki', 'wanfang', 'scholar', 'arxiv'];
  const read = (raw: string | null) => readSmartSearchLayout(raw, builtIn);
  it.each<[string | null, { order: string[]; hidden: string[] }]>([
    [null, { order: builtIn, hidden: [] }],
    ['[1,2]', { order: builtIn, hidden: [] }],
    [
      '{"order":["arxiv","gone","cnki","arxiv"],"hidden":["wanfang","gone"]}',
      { order: ['arxiv', 'cnki', 'wanfang', 'scholar'], hidden: ['wanfang'] },
    ],
    ['{"order":"cnki","hidden":null}', { order: builtIn, hidden: [] }],
  ])('reads %j', (raw, expected) => {
    expect(read(raw)).toEqual(expected);
  });
});
