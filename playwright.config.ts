import { defineConfig } from '@playwright/test';

// Website end-to-end tests: the built interface (build/interface) served by the real local service,
// driven in Debian's Chromium. The global setup starts the service on a free port and publishes its
// address in VMR_WEB_BASE_URL before the workers start. Only tests/e2e/web/*.test.ts are Playwright's;
// Vitest takes interface/**/*.test.{ts,tsx} (vitest.config.ts), so neither runner picks up the other's files.
export default defineConfig({
  testDir: 'tests/e2e/web',
  testMatch: '*.test.ts',
  globalSetup: './tests/e2e/web/global-setup.ts',
  outputDir: 'test-results/web',
  fullyParallel: false,
  workers: 1,
  forbidOnly: Boolean(process.env.CI),
  retries: 0,
  timeout: 30_000,
  reporter: [['list']],
  use: {
    baseURL: process.env.VMR_WEB_BASE_URL,
    browserName: 'chromium',
    headless: true,
    trace: 'retain-on-failure',
    launchOptions: {
      executablePath: process.env.VMR_CHROMIUM ?? '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-quic',
        '--no-first-run',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
      ],
    },
  },
});
