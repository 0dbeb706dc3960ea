// The Word task pane: its own small app, served by the service under /word-addin/. The build also
// writes version.json (the build identifier the running pane compares with its own) and the CSL
// styles and locales the service offers under /api/cite/.
import { createHash } from 'node:crypto';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';
import { cslDataFiles } from './tools/cslData.mjs';

const addinRoot = path.dirname(fileURLToPath(import.meta.url));
const repoRoot = path.dirname(addinRoot);
const version = '1.1.0';
const build = `${version}+${createHash('sha256').update(String(Date.now())).digest('hex').slice(0, 8)}`;

function paneData(): Plugin {
  return {
    name: 'vellumora-pane-data',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'version.json', source: `${JSON.stringify({ version, build })}\n` });
      for (const { fileName, source } of cslDataFiles(repoRoot)) this.emitFile({ type: 'asset', fileName, source });
    },
  };
}

export default defineConfig({
  root: addinRoot,
  base: '/word-addin/',
  publicDir: false,
  plugins: [react(), paneData()],
  define: { __PANE_BUILD__: JSON.stringify(build) },
  build: {
    outDir: path.join(repoRoot, 'build', 'interface', 'word-addin'),
    emptyOutDir: true,
    assetsDir: 'assets',
    rolldownOptions: { input: { taskpane: path.join(addinRoot, 'taskpane.html') } },
  },
});
