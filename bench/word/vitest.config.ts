import { fileURLToPath } from 'node:url';
import { defineConfig } from 'vitest/config';

// The Word task pane's benchmark: it prints figures and never fails on a time.
export default defineConfig({
  root: fileURLToPath(new URL('../..', import.meta.url)),
  test: { include: ['bench/word/*.bench.ts'], environment: 'jsdom', testTimeout: 600_000 },
});
