// Gets the reader ready before the first paper is opened: the reader's code and the PDF engine loaded
// and the engine's worker started, while the page is idle. Opening a paper then parses at once.
let started = false;

/** Loads the engine and starts its worker, once; does nothing where workers do not exist. */
export function warmReaderEngine(): void {
  if (started || typeof Worker !== 'function') return;
  started = true;
  // The reader's own chunk, which the workspace loads on demand, comes along.
  import('./PdfReader').catch(() => undefined);
  import('./engine').then(
    (engine) => engine.startEngineWorker(),
    () => {
      // Opening a paper loads the engine again and reports the failure there.
      started = false;
    },
  );
}

/** `warmReaderEngine` once the page is idle; gives a function that cancels the wait. */
export function warmReaderEngineWhenIdle(): () => void {
  if (typeof requestIdleCallback === 'function') {
    const handle = requestIdleCallback(warmReaderEngine, { timeout: 4000 });
    return () => cancelIdleCallback(handle);
  }
  const timer = setTimeout(warmReaderEngine, 1500);
  return () => clearTimeout(timer);
}
