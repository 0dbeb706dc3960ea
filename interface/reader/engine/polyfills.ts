// Language features the PDF engine's modern build calls without checking for them, added where the web
// view lacks them (older WebKitGTK and Chromium releases). Loaded before the engine, in the page and in
// its worker. Each one is installed only when missing.

type Upsert<K, V> = {
  has(key: K): boolean;
  get(key: K): V | undefined;
  set(key: K, value: V): unknown;
};

function addUpsert(proto: object): void {
  const target = proto as Record<string, unknown>;
  if (typeof target.getOrInsert !== 'function') {
    Object.defineProperty(proto, 'getOrInsert', {
      configurable: true,
      writable: true,
      value<K, V>(this: Upsert<K, V>, key: K, value: V): V {
        if (!this.has(key)) this.set(key, value);
        return this.get(key) as V;
      },
    });
  }
  if (typeof target.getOrInsertComputed !== 'function') {
    Object.defineProperty(proto, 'getOrInsertComputed', {
      configurable: true,
      writable: true,
      value<K, V>(this: Upsert<K, V>, key: K, compute: (key: K) => V): V {
        if (!this.has(key)) this.set(key, compute(key));
        return this.get(key) as V;
      },
    });
  }
}

addUpsert(Map.prototype);
addUpsert(WeakMap.prototype);

const bytesProto = Uint8Array.prototype as unknown as Record<string, unknown>;
const bytesCtor = Uint8Array as unknown as Record<string, unknown>;

if (typeof bytesProto.toBase64 !== 'function') {
  Object.defineProperty(Uint8Array.prototype, 'toBase64', {
    configurable: true,
    writable: true,
    value(this: Uint8Array): string {
      let binary = '';
      for (let i = 0; i < this.length; i += 0x8000) {
        binary += String.fromCharCode(...this.subarray(i, i + 0x8000));
      }
      return btoa(binary);
    },
  });
}

if (typeof bytesCtor.fromBase64 !== 'function') {
  Object.defineProperty(Uint8Array, 'fromBase64', {
    configurable: true,
    writable: true,
    value(text: string): Uint8Array {
      const binary = atob(text.replace(/\s+/g, ''));
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
      return bytes;
    },
  });
}

if (typeof bytesProto.toHex !== 'function') {
  Object.defineProperty(Uint8Array.prototype, 'toHex', {
    configurable: true,
    writable: true,
    value(this: Uint8Array): string {
      let hex = '';
      for (const byte of this) hex += byte.toString(16).padStart(2, '0');
      return hex;
    },
  });
}

const promiseCtor = Promise as unknown as Record<string, unknown>;
if (typeof promiseCtor.try !== 'function') {
  Object.defineProperty(Promise, 'try', {
    configurable: true,
    writable: true,
    value<T>(action: (...args: unknown[]) => T | PromiseLike<T>, ...args: unknown[]): Promise<T> {
      return new Promise<T>((resolve) => resolve(action(...args)));
    },
  });
}

const urlCtor = URL as unknown as Record<string, unknown>;
if (typeof urlCtor.parse !== 'function') {
  Object.defineProperty(URL, 'parse', {
    configurable: true,
    writable: true,
    value(url: string | URL, base?: string | URL): URL | null {
      try {
        return new URL(url, base);
      } catch {
        return null;
      }
    },
  });
}

export {};
