// Files dropped onto the page the way a user drags them in from the desktop.
import type { Locator } from '@playwright/test';

/** Drops PDF files on `target` (drag enter, drag over, drop). */
export async function dropFiles(target: Locator, files: { name: string; bytes: Buffer }[]): Promise<void> {
  const dataTransfer = await target.page().evaluateHandle((list) => {
    const transfer = new DataTransfer();
    for (const file of list) transfer.items.add(new File([new Uint8Array(file.bytes)], file.name, { type: 'application/pdf' }));
    return transfer;
  }, files.map((file) => ({ name: file.name, bytes: [...file.bytes] })));
  for (const type of ['dragenter', 'dragover', 'drop']) await target.dispatchEvent(type, { dataTransfer });
}
