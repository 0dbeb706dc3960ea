// The share link as a QR Code (ISO/IEC 18004, model 2), made on the device so that the link's secret
// never leaves it. Always the same symbol: version 9 (53 × 53 modules), error correction level L,
// byte mode with the text's UTF-8 bytes, mask pattern 0.

export const qrSize = 53;
/** The most UTF-8 bytes one symbol carries here. */
export const qrMaxBytes = 230;
export const linkTooLongMessage = '链接过长，请复制链接发送';

const version = 9;
const dataCodewords = 232;
const blockDataCodewords = 116;
const blockEccCodewords = 30;
const alignmentCentres = [6, 26, 46];
const formatMask = 21522;
const formatLevelL = 0b01;
const maskPattern = 0;

export class QrEncodeError extends Error {}

/** Multiplication in GF(256) with the primitive polynomial 285 (x^8 + x^4 + x^3 + x^2 + 1). */
function gfMultiply(x: number, y: number): number {
  let z = 0;
  for (let i = 7; i >= 0; i--) {
    z = (z << 1) ^ ((z >>> 7) * 0x11d);
    z ^= ((y >>> i) & 1) * x;
  }
  return z & 0xff;
}

/** The generator polynomial of degree `degree` (leading 1 left out), highest power first. */
function reedSolomonDivisor(degree: number): number[] {
  const result = new Array<number>(degree).fill(0);
  result[degree - 1] = 1;
  let root = 1;
  for (let i = 0; i < degree; i++) {
    for (let j = 0; j < result.length; j++) {
      result[j] = gfMultiply(result[j]!, root);
      if (j + 1 < result.length) result[j]! ^= result[j + 1]!;
    }
    root = gfMultiply(root, 0x02);
  }
  return result;
}

function reedSolomonRemainder(data: readonly number[], divisor: readonly number[]): number[] {
  const result = new Array<number>(divisor.length).fill(0);
  for (const byte of data) {
    const factor = byte ^ (result.shift() ?? 0);
    result.push(0);
    divisor.forEach((coefficient, i) => {
      result[i]! ^= gfMultiply(coefficient, factor);
    });
  }
  return result;
}

/** Mode 0100, an 8-bit count, the bytes, up to four terminator bits, then the pad bytes 236 and 17. */
function dataCodewordsFor(bytes: Uint8Array): number[] {
  const bits: number[] = [];
  const append = (value: number, length: number) => {
    for (let i = length - 1; i >= 0; i--) bits.push((value >>> i) & 1);
  };
  append(0b0100, 4);
  append(bytes.length, 8);
  bytes.forEach((byte) => append(byte, 8));
  const capacity = dataCodewords * 8;
  append(0, Math.min(4, capacity - bits.length));
  append(0, (8 - (bits.length % 8)) % 8);
  const codewords: number[] = [];
  for (let i = 0; i < bits.length; i += 8) codewords.push(bits.slice(i, i + 8).reduce((a, b) => (a << 1) | b, 0));
  for (let pad = 0xec; codewords.length < dataCodewords; pad ^= 0xec ^ 0x11) codewords.push(pad);
  return codewords;
}

/** Two blocks, each with its error correction, interleaved codeword by codeword. */
function interleavedCodewords(data: readonly number[]): number[] {
  const divisor = reedSolomonDivisor(blockEccCodewords);
  const blocks = [data.slice(0, blockDataCodewords), data.slice(blockDataCodewords)];
  const ecc = blocks.map((block) => reedSolomonRemainder(block, divisor));
  const result: number[] = [];
  for (let i = 0; i < blockDataCodewords; i++) blocks.forEach((block) => result.push(block[i]!));
  for (let i = 0; i < blockEccCodewords; i++) ecc.forEach((block) => result.push(block[i]!));
  return result;
}

const bit = (value: number, index: number): boolean => ((value >>> index) & 1) !== 0;

class Matrix {
  readonly dark = Array.from({ length: qrSize }, () => new Array<boolean>(qrSize).fill(false));
  readonly reserved = Array.from({ length: qrSize }, () => new Array<boolean>(qrSize).fill(false));

  setFunction(x: number, y: number, dark: boolean): void {
    this.dark[y]![x] = dark;
    this.reserved[y]![x] = true;
  }

  drawFunctionPatterns(): void {
    for (let i = 0; i < qrSize; i++) {
      this.setFunction(6, i, i % 2 === 0);
      this.setFunction(i, 6, i % 2 === 0);
    }
    this.drawFinder(3, 3);
    this.drawFinder(qrSize - 4, 3);
    this.drawFinder(3, qrSize - 4);
    const last = alignmentCentres.length - 1;
    alignmentCentres.forEach((x, i) =>
      alignmentCentres.forEach((y, j) => {
        const onFinder = (i === 0 && j === 0) || (i === 0 && j === last) || (i === last && j === 0);
        if (!onFinder) this.drawAlignment(x, y);
      }),
    );
    this.drawFormatBits();
    this.drawVersionBits();
  }

  private drawFinder(cx: number, cy: number): void {
    for (let dy = -4; dy <= 4; dy++) {
      for (let dx = -4; dx <= 4; dx++) {
        const x = cx + dx;
        const y = cy + dy;
        const distance = Math.max(Math.abs(dx), Math.abs(dy));
        if (x >= 0 && x < qrSize && y >= 0 && y < qrSize) this.setFunction(x, y, distance !== 2 && distance !== 4);
      }
    }
  }

  private drawAlignment(cx: number, cy: number): void {
    for (let dy = -2; dy <= 2; dy++) {
      for (let dx = -2; dx <= 2; dx++) this.setFunction(cx + dx, cy + dy, Math.max(Math.abs(dx), Math.abs(dy)) !== 1);
    }
  }

  private drawFormatBits(): void {
    const data = (formatLevelL << 3) | maskPattern;
    let remainder = data;
    for (let i = 0; i < 10; i++) remainder = (remainder << 1) ^ ((remainder >>> 9) * 0x537);
    const bits = ((data << 10) | remainder) ^ formatMask;
    for (let i = 0; i <= 5; i++) this.setFunction(8, i, bit(bits, i));
    this.setFunction(8, 7, bit(bits, 6));
    this.setFunction(8, 8, bit(bits, 7));
    this.setFunction(7, 8, bit(bits, 8));
    for (let i = 9; i < 15; i++) this.setFunction(14 - i, 8, bit(bits, i));
    for (let i = 0; i < 8; i++) this.setFunction(qrSize - 1 - i, 8, bit(bits, i));
    for (let i = 8; i < 15; i++) this.setFunction(8, qrSize - 15 + i, bit(bits, i));
    this.setFunction(8, qrSize - 8, true); // the dark module
  }

  private drawVersionBits(): void {
    let remainder = version;
    for (let i = 0; i < 12; i++) remainder = (remainder << 1) ^ ((remainder >>> 11) * 0x1f25);
    const bits = (version << 12) | remainder;
    for (let i = 0; i < 18; i++) {
      const a = qrSize - 11 + (i % 3);
      const b = Math.floor(i / 3);
      this.setFunction(a, b, bit(bits, i));
      this.setFunction(b, a, bit(bits, i));
    }
  }

  /** Places the codewords in the two-column zigzag, skipping function modules, and applies mask 0. */
  drawCodewords(codewords: readonly number[]): void {
    let i = 0;
    for (let right = qrSize - 1; right >= 1; right -= 2) {
      if (right === 6) right = 5;
      for (let vertical = 0; vertical < qrSize; vertical++) {
        for (let j = 0; j < 2; j++) {
          const x = right - j;
          const upward = ((right + 1) & 2) === 0;
          const y = upward ? qrSize - 1 - vertical : vertical;
          if (this.reserved[y]![x]) continue;
          const dark = i < codewords.length * 8 && bit(codewords[i >>> 3]!, 7 - (i & 7));
          i++;
          this.dark[y]![x] = dark !== ((x + y) % 2 === 0);
        }
      }
    }
  }
}

/**
 * The symbol for `text`: rows of modules, true for dark. Throws QrEncodeError with
 * `linkTooLongMessage` when the text has more than `qrMaxBytes` UTF-8 bytes.
 */
export function encodeQrCode(text: string): boolean[][] {
  const bytes = new TextEncoder().encode(text);
  if (bytes.length > qrMaxBytes) throw new QrEncodeError(linkTooLongMessage);
  const matrix = new Matrix();
  matrix.drawFunctionPatterns();
  matrix.drawCodewords(interleavedCodewords(dataCodewordsFor(bytes)));
  return matrix.dark;
}
