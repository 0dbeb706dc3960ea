// The combined table: figures recorded by the benchmarks come back as rows with their ratio, and a
// figure that could not be measured shows as n/a instead of breaking the table.
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';

import { figuresTable, parseFigures } from '../lib/figures.mjs';

describe('figures table', () => {
  it('prints each figure beside its reference with the ratio, skipping broken lines', () => {
    const text = [
      JSON.stringify({ figure: 'cold start', side: 'desktop host', value: 350, unit: 'ms', reference: 700, referenceName: 'Chromium app window', aim: 'ratio ≤ 0.5' }),
      '{"figure": "cut sh',
      JSON.stringify({ figure: 'heap growth', side: 'website (Chromium)', value: 1.1, unit: '×', reference: 1.2, referenceName: 'aim', aim: '< 1.2×' }),
      JSON.stringify({ figure: 'scroll', side: 'website (Chromium)', value: null, unit: 'ms', reference: 91, referenceName: 'pdf.js viewer', aim: '' }),
    ].join('\n');
    const figures = parseFigures(text);
    assert.equal(figures.length, 3);
    const rows = figuresTable(figures).split('\n');
    assert.match(rows[1] ?? '', /^cold start\s+desktop host\s+350 ms\s+700 ms Chromium app window\s+0\.50\s+ratio ≤ 0\.5$/);
    assert.match(rows[2] ?? '', /1\.10×\s+1\.20× aim\s+0\.92/);
    assert.match(rows[3] ?? '', /n\/a\s+91\.00 ms pdf\.js viewer\s+n\/a/);
  });
});
