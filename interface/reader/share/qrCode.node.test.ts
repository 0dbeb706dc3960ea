// @vitest-environment node
// The symbols are read back by zbarimg (Debian's zbar-tools), a decoder no one here wrote.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import { afterAll, describe, expect, it } from 'vitest';
import { encodeQrCode, linkTooLongMessage, qrSize } from './qrCode';

const crcTable = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});
function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff]! ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
function chunk(type: string, data: Buffer): Buffer {
  const length = Buffer.alloc(4);
  length.writeUInt32BE(data.length);
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(body));
  return Buffer.concat([length, body, crc]);
}

/** An 8-bit grey PNG of the symbol with a four-module quiet zone, `scale` pixels per module. */
function symbolPng(modules: boolean[][], scale = 4): Buffer {
  const side = (qrSize + 8) * scale;
  const rows: Buffer[] = [];
  for (let y = 0; y < side; y++) {
    const row = Buffer.alloc(side + 1, 255);
    row[0] = 0;
    const my = Math.floor(y / scale) - 4;
    for (let x = 0; x < side; x++) {
      const mx = Math.floor(x / scale) - 4;
      if (my >= 0 && my < qrSize && mx >= 0 && mx < qrSize && modules[my]![mx]) row[x + 1] = 0;
    }
    rows.push(row);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(side, 0);
  header.writeUInt32BE(side, 4);
  header[8] = 8; // bit depth
  header[9] = 0; // grey
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', header),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

const dir = mkdtempSync(join(tmpdir(), 'vmr-qr-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

function decode(modules: boolean[][]): string {
  const file = join(dir, 'symbol.png');
  writeFileSync(file, symbolPng(modules));
  const out = execFileSync('zbarimg', ['--raw', '-q', '-Sbinary', file]);
  return out.toString('utf8').replace(/\n$/, '');
}

const origin = 'http://127.0.0.1:8000';
const secret = 'k'.repeat(43);
const links: Array<[string, string]> = [
  ['a short text', 'A'],
  ['a share link as the dialog makes it', `${origin}/share/Ab0_-Ab0_-Ab0_-Ab0_-Ab#k=${secret}`],
  ['non-ASCII text', `${origin}/share/${encodeURIComponent('论文')}?名=文献—é#k=${secret}`],
  ['229 bytes', `${origin}/share/${'x'.repeat(229 - origin.length - 7)}`],
  ['230 bytes, the most one symbol takes', `${origin}/share/${'y'.repeat(230 - origin.length - 7)}`],
  ['230 bytes ending in a multi-byte character', `${origin}/${'z'.repeat(230 - origin.length - 1 - 3)}文`],
];

describe('encodeQrCode', () => {
  it.each(links)('is read back exactly by zbarimg: %s', (_name, link) => {
    if (_name.includes('230')) expect(new TextEncoder().encode(link).length).toBe(230);
    const modules = encodeQrCode(link);
    expect(modules).toHaveLength(qrSize);
    expect(decode(modules)).toBe(link);
  });

  it('refuses 231 bytes with the message the dialog shows', () => {
    const link = `${origin}/share/${'w'.repeat(231 - origin.length - 7)}`;
    expect(() => encodeQrCode(link)).toThrow(linkTooLongMessage);
  });
});
