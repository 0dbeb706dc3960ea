// The only doors to local and session storage. Stores can be missing, disabled by the user, full, or
// refuse access (a throwing getter on window.localStorage itself): none of that may break a screen, so
// every failure is swallowed here. A failed read gives null, a failed write or removal does nothing.
// Callers that parse a value guard the parse and fall back to the key's default (see readers.ts).

type Area = 'localStorage' | 'sessionStorage';

function read(area: Area, key: string): string | null {
  try {
    return globalThis[area].getItem(key);
  } catch {
    return null;
  }
}

function write(area: Area, key: string, value: string): void {
  try {
    globalThis[area].setItem(key, value);
  } catch {
    // Quota exceeded or storage disabled: the setting is simply not kept.
  }
}

function remove(area: Area, key: string): void {
  try {
    globalThis[area].removeItem(key);
  } catch {
    // Storage disabled: there is nothing to remove.
  }
}

export const readLocal = (key: string): string | null => read('localStorage', key);
export const writeLocal = (key: string, value: string): void => write('localStorage', key, value);
export const removeLocal = (key: string): void => remove('localStorage', key);
export const readSession = (key: string): string | null => read('sessionStorage', key);
export const writeSession = (key: string, value: string): void => write('sessionStorage', key, value);
export const removeSession = (key: string): void => remove('sessionStorage', key);
