import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

export default defineConfig({
  root: fileURLToPath(new URL('.', import.meta.url)),
  plugins: [react()],
  test: {
    include: ['interface/**/*.test.{ts,tsx}', 'word-addin/tests/**/*.test.ts'],
    environment: 'jsdom',
    setupFiles: ['interface/testing/setup.ts'],
    restoreMocks: true,
    unstubGlobals: true,
  },
});
