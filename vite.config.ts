import { readdirSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig, type Plugin } from 'vite';

const repoRoot = path.dirname(fileURLToPath(import.meta.url));
const interfaceRoot = path.join(repoRoot, 'interface');
const generatedPublicDir = path.join(interfaceRoot, 'public-generated');

function generatedPublicFiles(): string[] {
  try {
    return readdirSync(generatedPublicDir).filter(
      (name) => !name.startsWith('.') && statSync(path.join(generatedPublicDir, name)).isFile(),
    );
  } catch {
    return []; // not generated yet: nothing to publish
  }
}

/**
 * Publishes the files that scripts/gen-build-settings.mjs renders from the build settings (the Word
 * add-in manifest, the sitemap) at the site root, beside the static files of interface/public/. Vite
 * has a single public directory, and generated files must stay out of the committed one.
 */
function generatedPublic(): Plugin {
  return {
    name: 'vellumora-generated-public',
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const name = decodeURIComponent((request.url ?? '').split('?')[0] ?? '').replace(/^\//, '');
        if (!generatedPublicFiles().includes(name)) return next();
        response.setHeader('Content-Type', name.endsWith('.xml') ? 'application/xml' : 'application/octet-stream');
        response.end(readFileSync(path.join(generatedPublicDir, name)));
      });
    },
    generateBundle() {
      for (const name of generatedPublicFiles()) {
        this.emitFile({ type: 'asset', fileName: name, source: readFileSync(path.join(generatedPublicDir, name)) });
      }
    },
  };
}

const pdfEngineRoot = path.join(repoRoot, 'node_modules', 'pdfjs-dist');
// The PDF engine's data folders, published under /pdfjs/: character maps for CJK and other non-embedded
// encodings, and the standard fonts for documents that do not embed them.
const pdfEngineFolders = ['cmaps', 'standard_fonts'] as const;

function pdfEngineFiles(): { name: string; file: string }[] {
  const files: { name: string; file: string }[] = [];
  for (const folder of pdfEngineFolders) {
    const dir = path.join(pdfEngineRoot, folder);
    for (const name of readdirSync(dir)) {
      const file = path.join(dir, name);
      if (statSync(file).isFile()) files.push({ name: `pdfjs/${folder}/${name}`, file });
    }
  }
  return files;
}

/** Serves (dev) and emits (build) the PDF engine's data files under /pdfjs/. */
function pdfEngineAssets(): Plugin {
  return {
    name: 'vellumora-pdf-engine-assets',
    configureServer(server) {
      server.middlewares.use((request, response, next) => {
        const name = decodeURIComponent((request.url ?? '').split('?')[0] ?? '').replace(/^\//, '');
        if (!name.startsWith('pdfjs/')) return next();
        const found = pdfEngineFiles().find((entry) => entry.name === name);
        if (found === undefined) return next();
        response.setHeader('Content-Type', 'application/octet-stream');
        response.end(readFileSync(found.file));
      });
    },
    generateBundle() {
      for (const { name, file } of pdfEngineFiles()) {
        this.emitFile({ type: 'asset', fileName: name, source: readFileSync(file) });
      }
    },
  };
}

export default defineConfig({
  root: interfaceRoot,
  base: '/',
  publicDir: path.join(interfaceRoot, 'public'),
  plugins: [react(), generatedPublic(), pdfEngineAssets()],
  // The PDF engine's worker is a module worker; module format keeps any chunk it splits off loadable.
  worker: { format: 'es' },
  build: {
    outDir: '../build/interface',
    emptyOutDir: true,
    assetsDir: 'assets',
    // The manifest maps source modules to their hashed chunks; the web end-to-end tests use it to load
    // the shipped platform module into the page.
    manifest: true,
    rolldownOptions: {
      input: {
        main: path.join(interfaceRoot, 'index.html'),
        platform: path.join(interfaceRoot, 'foundation/platform/index.ts'),
      },
      // Keeps the platform chunk's export names, so the module loaded on its own is usable.
      preserveEntrySignatures: 'exports-only',
    },
  },
  server: {
    host: '127.0.0.1',
    port: 5173,
    strictPort: true,
  },
});
