import { describe, expect, it } from 'vitest';
import { decodeBase64, encodeBase64 } from './base64';

const bytes = (length: number) => Uint8Array.from({ length }, (_, i) => (i * 31 + 7) % 256);

describe('base64 for host bodies', () => {
  it.each([0, 1, 2, 3, 255, 0x8000, 0x8000 + 1, 3 * 0x8000 + 2])('round-trips %i bytes', (length) => {
    const original = bytes(length);
    const text = encodeBase64(original);
    expect(text).toBe(btoa(String.fromCharCode(...original)));
    expect(decodeBase64(text)).toEqual(original);
  });

  it('refuses text outside the alphabet', () => {
    expect(() => decodeBase64('ab$d')).toThrow();
  });
});
