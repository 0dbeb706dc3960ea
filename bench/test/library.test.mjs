// The library bench's own logic: its options, the seed tool's report, the listed papers, the filter
// rule it predicts the rows with, the keystrokes it types, and the percentiles it prints.

import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { parseOptions } from '../library.mjs';
import { filterKeystrokes, filterPapers, parseListedPapers, parseSeedOutput, rowLabel } from '../lib/library_data.mjs';
import { percentile, summarizeTimes } from '../lib/stats.mjs';

/**
 * @param {number} id
 * @param {Partial<import('../lib/library_data.mjs').ListedPaper>} fields
 * @returns {import('../lib/library_data.mjs').ListedPaper}
 */
const paper = (id, fields = {}) => ({
  id,
  filename: `paper-${id}.pdf`,
  title: null,
  title_zh: null,
  authors: [],
  year: null,
  journal: null,
  doi: null,
  source: null,
  ...fields,
});

describe('options', () => {
  it('takes the known options in range and refuses anything else', () => {
    assert.deepEqual(parseOptions([]), { runs: 7, papers: 10000, keystrokes: 20, httpRuns: 20, timeoutMs: 60000 });
    assert.deepEqual(parseOptions(['--runs', '3', '--papers', '500']), {
      runs: 3,
      papers: 500,
      keystrokes: 20,
      httpRuns: 20,
      timeoutMs: 60000,
    });
    const bad = [['--runs', '0'], ['--papers', '10'], ['--keystrokes', '2.5'], ['--runs'], ['--x', '1']];
    for (const args of bad)
      assert.throws(() => parseOptions(args), /needs a whole number|unknown argument/, args.join(' '));
  });
});

describe('seed report', () => {
  it('reads the user and the groups the seed tool made', () => {
    const text =
      '{"groups":[{"id":2,"name":"Bench 10k","papers":10000},{"id":3,"name":"Bench small","papers":24}],"user_id":1}\n';
    assert.deepEqual(parseSeedOutput(text), {
      userId: 1,
      groups: [
        { id: 2, name: 'Bench 10k', papers: 10000 },
        { id: 3, name: 'Bench small', papers: 24 },
      ],
    });
  });

  it('refuses output that is not a complete report', () => {
    /** @type {Array<[string, RegExp]>} */
    const cases = [
      ['', /printed no JSON/],
      ['vmr_seed_library: failed', /printed no JSON/],
      ['null', /no user_id and groups/],
      ['{"user_id":0,"groups":[]}', /no user_id and groups/],
      ['{"user_id":1,"groups":[{"id":2,"name":"a","papers":1}]}', /fewer than two groups/],
      ['{"user_id":1,"groups":[{"id":"2","name":"a","papers":1},{"id":3,"name":"b","papers":1}]}', /malformed group/],
      ['{"user_id":1,"groups":[{"id":2,"name":"a","papers":-1},{"id":3,"name":"b","papers":1}]}', /malformed group/],
    ];
    for (const [text, error] of cases) assert.throws(() => parseSeedOutput(text), error, text);
  });
});

describe('listed papers', () => {
  it('keeps the fields the filter reads and treats missing ones as absent', () => {
    const answer = [
      {
        id: 5,
        filename: 'a.pdf',
        title: 'T',
        title_zh: '标题',
        authors: ['Lin Wang', 7],
        year: 2020,
        journal: 'J',
        doi: 'd',
        source: 's',
        size: 1,
      },
      { id: 4, filename: 'b.pdf', authors: null, year: 'x' },
    ];
    assert.deepEqual(parseListedPapers(answer), [
      paper(5, {
        filename: 'a.pdf',
        title: 'T',
        title_zh: '标题',
        authors: ['Lin Wang'],
        year: 2020,
        journal: 'J',
        doi: 'd',
        source: 's',
      }),
      paper(4, { filename: 'b.pdf' }),
    ]);
  });

  it('refuses an answer that is not a list of papers', () => {
    assert.throws(() => parseListedPapers({ detail: 'x' }), /not an array/);
    assert.throws(() => parseListedPapers([{ id: 1 }]), /no id or file name/);
    assert.throws(() => parseListedPapers([null]), /no id or file name/);
  });
});

describe('filter rule', () => {
  const rows = [
    paper(6, { filename: 'Wang_2019_Attention.pdf', title: 'Attention Mechanisms' }),
    paper(5, { title_zh: '稀疏注意力', journal: 'Nature Machine Intelligence' }),
    paper(4, { authors: ['Maria Garcia', 'Kenji Sato'], doi: '10.1038/abc.2021.1' }),
    paper(3, { year: 2019, source: 'PDF 元数据' }),
  ];
  const ids = (/** @type {string} */ query) => filterPapers(rows, query).map((row) => row.id);

  it('matches any one field, case-insensitively, with the query trimmed', () => {
    /** @type {Array<[string, number[]]>} */
    const cases = [
      ['', [6, 5, 4, 3]],
      ['   ', [6, 5, 4, 3]],
      ['attention', [6]],
      ['  ATTENTION ', [6]],
      ['注意力', [5]],
      ['nature', [5]],
      ['sato', [4]],
      ['10.1038', [4]],
      ['2019', [6, 3]], // in a file name and as a year
      ['元数据', [3]],
      ['paper-', [5, 4, 3]],
      ['garcia, kenji', []], // authors are matched one at a time, never joined
      ['zzz', []],
    ];
    for (const [query, expected] of cases) assert.deepEqual(ids(query), expected, JSON.stringify(query));
  });

  it('labels rows as the list does', () => {
    assert.equal(rowLabel('a b.pdf'), '打开「a b.pdf」阅读');
  });
});

describe('filter keystrokes', () => {
  const rows = [
    paper(9, { filename: 'first.pdf' }),
    paper(8, { filename: 'quartz.pdf' }),
    paper(7, { filename: 'zebra.pdf' }),
    paper(6, { filename: 'zq.pdf' }),
    paper(5, { filename: 'fix.pdf' }), // shares "f" with the first row, and also the first match for "x"
  ];

  it('alternates a character with Backspace, and every keystroke changes the first row', () => {
    const keystrokes = filterKeystrokes(rows, 6);
    assert.equal(keystrokes.length, 6);
    let previous = 'first.pdf';
    keystrokes.forEach((keystroke, index) => {
      if (index % 2 === 1) {
        assert.deepEqual(keystroke, { key: 'Backspace', query: '', firstFilename: 'first.pdf', matching: 5 });
      } else {
        assert.equal(keystroke.query, keystroke.key);
        const expected = filterPapers(rows, keystroke.key);
        assert.equal(keystroke.matching, expected.length);
        assert.equal(keystroke.firstFilename, expected[0]?.filename);
      }
      assert.notEqual(keystroke.firstFilename, previous, `keystroke ${index}`);
      previous = keystroke.firstFilename;
    });
  });

  it('spreads the characters from the rarest to the most common', () => {
    const typed = filterKeystrokes(rows, 4).filter((k) => k.key !== 'Backspace');
    assert.ok((typed[0]?.matching ?? 0) <= (typed[1]?.matching ?? 0));
    assert.notEqual(typed[0]?.key, typed[1]?.key);
  });

  it('gives nothing when no character can change the first row', () => {
    assert.deepEqual(filterKeystrokes([], 4), []);
    assert.deepEqual(filterKeystrokes([paper(1, { filename: 'x.pdf' })], 4), []);
    // Every candidate that matches at all matches the first row too.
    assert.deepEqual(filterKeystrokes([paper(2, { filename: 'abc' }), paper(1, { filename: 'abc' })], 4), []);
  });
});

describe('time summaries', () => {
  it('takes the nearest-rank percentile', () => {
    const twenty = Array.from({ length: 20 }, (_, i) => 20 - i); // 20 … 1, unsorted on purpose
    /** @type {Array<[number[], number, number]>} */
    const cases = [
      [[5], 95, 5],
      [[3, 1, 2], 50, 2],
      [[3, 1, 2], 95, 3],
      [twenty, 95, 19],
      [twenty, 100, 20],
      [twenty, 5, 1],
      [[1, 2, 3, 4, 5, 6, 7], 95, 7],
    ];
    for (const [values, p, expected] of cases) assert.equal(percentile(values, p), expected, `p${p} of ${values}`);
    assert.throws(() => percentile([], 95), /no values/);
    assert.throws(() => percentile([1], 0), /out of range/);
    assert.throws(() => percentile([1], 101), /out of range/);
  });

  it('summarizes runs without reordering the caller’s values', () => {
    const values = [30, 10, 20, 40];
    assert.deepEqual(summarizeTimes(values), { runs: 4, median: 25, p95: 40, min: 10, max: 40 });
    assert.deepEqual(values, [30, 10, 20, 40]);
  });
});
