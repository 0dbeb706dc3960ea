// The page of bench/ai_content.mjs: AiContentView alone, driven from the bench through window.vmrBench.
// `stream` feeds a text in deltas at a fixed rate as the summary stream does; `renderOnce` renders the
// same text in one go. Both resolve once the view has settled; the bench reads the browser's
// own figures (main-thread time, long tasks) around them.
import { useEffect, useState } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { AiContentView } from '../../interface/ai/content/AiContentView';

type Feed = { setText: (text: string) => void };

function Streamed({ onReady }: { onReady: (feed: Feed) => void }) {
  const [text, setText] = useState('');
  useEffect(() => onReady({ setText }), [onReady]);
  return <AiContentView text={text} />;
}

const host = document.getElementById('root') as HTMLElement;
let root: Root | null = null;

const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/**
 * Resolves once the view has not changed for 300 ms (longer than the view waits between updates of a
 * growing text): the last text is on screen.
 */
async function settled() {
  let last = '';
  let since = performance.now();
  for (let i = 0; i < 3000 && performance.now() - since < 300; i += 1) {
    await nextFrame();
    const now = host.textContent ?? '';
    if (now !== last) since = performance.now();
    last = now;
  }
}

function reset() {
  root?.unmount();
  host.replaceChildren();
  root = createRoot(host);
  return root;
}

/** Empties the page (unmounting what was rendered costs time of its own, outside the figures). */
async function clear() {
  reset();
  await settled();
}

async function renderOnce(text: string) {
  (root ?? reset()).render(<AiContentView text={text} />);
  await settled();
}

let feed: Promise<Feed> | null = null;

/** Mounts an empty view for `stream`. */
async function prepareStream() {
  feed = new Promise<Feed>((resolve) => reset().render(<Streamed onReady={resolve} />));
  await feed;
  await settled();
}

async function stream(text: string, deltaChars: number, deltasPerSecond: number) {
  if (feed === null) throw new Error('prepareStream() first');
  const { setText } = await feed;
  let sent = 0;
  await new Promise<void>((resolve) => {
    const timer = setInterval(() => {
      sent = Math.min(text.length, sent + deltaChars);
      setText(text.slice(0, sent));
      if (sent >= text.length) {
        clearInterval(timer);
        resolve();
      }
    }, 1000 / deltasPerSecond);
  });
  await settled();
}

declare global {
  interface Window {
    vmrBench: {
      clear: typeof clear;
      renderOnce: typeof renderOnce;
      prepareStream: typeof prepareStream;
      stream: typeof stream;
      html: () => string;
    };
  }
}
// React leaves an emptied style attribute behind where an earlier render had one: not a difference.
const html = () => host.innerHTML.replaceAll(' style=""', '');
window.vmrBench = { clear, renderOnce, prepareStream, stream, html };
