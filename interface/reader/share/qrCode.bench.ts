// QR encoding of a 230-byte share link, the longest one symbol carries (aim: under 2 ms, in V8 as in
// the browser). Run by `make bench`; prints figures, never fails on a time.
import { bench, describe } from 'vitest';
import { encodeQrCode } from './qrCode';

const link = `http://127.0.0.1:8000/share/${'A'.repeat(22)}#k=${'k'.repeat(230 - 53)}`;

describe('QR code of a 230-byte link', () => {
  bench('encodeQrCode', () => {
    encodeQrCode(link);
  });
});
