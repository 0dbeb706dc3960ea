// Base64 for the host's HTTP facility, which carries request and response bodies as base64 text.

interface NativeBase64 {
  toBase64?: (this: Uint8Array) => string;
}
interface NativeBase64Static {
  fromBase64?: (text: string) => Uint8Array;
}

// Web views that have the native codec (Uint8Array.prototype.toBase64 / Uint8Array.fromBase64) use it;
// the fallback goes through a binary string in slices, because String.fromCharCode(...bytes) on a whole
// upload would exceed the engine's argument limit.
const sliceLength = 0x8000;

export function encodeBase64(bytes: Uint8Array): string {
  const native = (Uint8Array.prototype as NativeBase64).toBase64;
  if (typeof native === 'function') return native.call(bytes);
  let binary = '';
  for (let start = 0; start < bytes.length; start += sliceLength) {
    binary += String.fromCharCode(...bytes.subarray(start, start + sliceLength));
  }
  return btoa(binary);
}

/** Decodes standard base64 (padding optional). Throws on any character outside the alphabet. */
export function decodeBase64(text: string): Uint8Array {
  const native = (Uint8Array as NativeBase64Static).fromBase64;
  if (typeof native === 'function') return native(text);
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}
