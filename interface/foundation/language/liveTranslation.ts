// Shows the live page in English. The interface writes Chinese; while English is chosen, every text node
// and the attributes below are swapped for their English rendering, and the Chinese is remembered so that
// switching back restores it exactly. One observer on the whole document keeps up with what the page adds
// or changes afterwards.

import { translateText as defaultTranslate, hasChinese, type Translator } from './translateText';

export const translatedAttributes = ['aria-label', 'title', 'placeholder', 'alt'] as const;

/** Elements whose contents are user data (paper names, summaries, PDF text) or code: never translated. */
export const excludedSelector = [
  '[data-no-localize]',
  'script',
  'style',
  'noscript',
  'code',
  'pre',
  '.pdf-text-layer',
  '.textLayer',
  '.pdf-canvas-wrap',
  '.summary-text',
  '.translation-content',
  '.paper-name',
  '.cell-ellipsis',
  '.sidebar-account-copy small',
  '.pdf-annotation-text',
  '.pdf-annotation-comment',
].join(',');

/** What a unit showed in Chinese, and the English this module put there in its place. */
interface Memory {
  original: string;
  applied: string;
}

// Keyed by node, so memories go with the nodes the page drops.
const textMemory = new WeakMap<Text, Memory>();
const attributeMemory = new WeakMap<Element, Map<string, Memory>>();

function isExcluded(element: Element | null): boolean {
  return element !== null && element.closest(excludedSelector) !== null;
}

/** Keeps the original's outer white space, so that neighbouring nodes do not run together. */
function withOuterSpace(original: string, english: string): string {
  if (english === original) return english;
  const leading = /^\s*/.exec(original)?.[0] ?? '';
  const trailing = /\s*$/.exec(original)?.[0] ?? '';
  return leading + english.trim() + trailing;
}

/**
 * The remembered original of a unit whose value is now `current`. A value this module did not write is
 * the page's own: when it holds Chinese it becomes the new original; when it does not, the page replaced
 * the text with something else (a number, a name) and the old memory no longer applies.
 */
function settleMemory(memory: Memory | undefined, current: string): Memory | undefined {
  if (memory !== undefined && current === memory.applied) return memory;
  if (hasChinese(current)) return { original: current, applied: current };
  return undefined;
}

function englishFor(memory: Memory, translate: Translator): string {
  return withOuterSpace(memory.original, translate(memory.original));
}

function translateTextNode(node: Text, translate: Translator): void {
  const current = node.data;
  const memory = settleMemory(textMemory.get(node), current);
  if (memory === undefined) {
    textMemory.delete(node);
    return;
  }
  memory.applied = englishFor(memory, translate);
  textMemory.set(node, memory);
  if (memory.applied !== current) node.data = memory.applied;
}

function translateAttribute(element: Element, name: string, translate: Translator): void {
  const current = element.getAttribute(name);
  const memories = attributeMemory.get(element);
  if (current === null) {
    memories?.delete(name);
    return;
  }
  const memory = settleMemory(memories?.get(name), current);
  if (memory === undefined) {
    memories?.delete(name);
    return;
  }
  memory.applied = englishFor(memory, translate);
  const map = memories ?? new Map<string, Memory>();
  map.set(name, memory);
  attributeMemory.set(element, map);
  if (memory.applied !== current) element.setAttribute(name, memory.applied);
}

function translateElementAttributes(element: Element, translate: Translator): void {
  for (const name of translatedAttributes) {
    if (element.hasAttribute(name) || attributeMemory.get(element)?.has(name)) {
      translateAttribute(element, name, translate);
    }
  }
}

function restoreTextNode(node: Text): void {
  const memory = textMemory.get(node);
  if (memory === undefined) return;
  textMemory.delete(node);
  if (node.data === memory.applied && node.data !== memory.original) node.data = memory.original;
}

function restoreElementAttributes(element: Element): void {
  const memories = attributeMemory.get(element);
  if (memories === undefined) return;
  attributeMemory.delete(element);
  for (const [name, memory] of memories) {
    if (element.getAttribute(name) === memory.applied && memory.applied !== memory.original) {
      element.setAttribute(name, memory.original);
    }
  }
}

const skipExcluded: NodeFilter = {
  acceptNode: (node) =>
    node.nodeType === Node.ELEMENT_NODE && (node as Element).matches(excludedSelector)
      ? NodeFilter.FILTER_REJECT
      : NodeFilter.FILTER_ACCEPT,
};

/** Calls the visitors for `root` and everything below it, leaving out excluded subtrees. */
function walk(root: Node, onText: (node: Text) => void, onElement: (element: Element) => void): void {
  if (root.nodeType === Node.TEXT_NODE) {
    if (!isExcluded(root.parentElement)) onText(root as Text);
    return;
  }
  if (root.nodeType === Node.ELEMENT_NODE) {
    if (isExcluded(root as Element)) return;
    onElement(root as Element);
  } else if (root.nodeType !== Node.DOCUMENT_NODE && root.nodeType !== Node.DOCUMENT_FRAGMENT_NODE) {
    return;
  }
  const document = root.ownerDocument ?? (root as Document);
  const walker = document.createTreeWalker(root, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, skipExcluded);
  for (let node = walker.nextNode(); node !== null; node = walker.nextNode()) {
    if (node.nodeType === Node.TEXT_NODE) onText(node as Text);
    else onElement(node as Element);
  }
}

/** Puts English into every unit below `root`. */
export function translateTree(root: Node, translate: Translator = defaultTranslate): void {
  walk(
    root,
    (node) => translateTextNode(node, translate),
    (element) => translateElementAttributes(element, translate),
  );
}

/** Gives every unit below `root` that holds English of this module its Chinese back. */
export function restoreTree(root: Node): void {
  walk(root, restoreTextNode, restoreElementAttributes);
}

function handleRecords(records: readonly MutationRecord[], translate: Translator): void {
  for (const record of records) {
    if (record.type === 'characterData' && record.target.nodeType === Node.TEXT_NODE) {
      const node = record.target as Text;
      if (node.isConnected && !isExcluded(node.parentElement)) translateTextNode(node, translate);
    } else if (record.type === 'attributes' && record.attributeName !== null) {
      const element = record.target as Element;
      if (!isExcluded(element)) translateAttribute(element, record.attributeName, translate);
    } else if (record.type === 'childList') {
      for (const node of record.addedNodes) {
        if (node.isConnected) translateTree(node, translate);
      }
    }
  }
}

const observerOptions: MutationObserverInit = {
  subtree: true,
  childList: true,
  characterData: true,
  attributes: true,
  attributeFilter: [...translatedAttributes],
};

/**
 * Applies `language` to the whole of `document` and returns the function that stops following it.
 * English: translates every unit now and, through one observer, every unit the page adds or changes
 * later; the observer disconnects while it writes, so its own writes never wake it again.
 * Chinese: puts back every remembered original; nothing needs watching afterwards.
 */
export function startLiveTranslation(
  document: Document,
  language: 'zh' | 'en',
  translate: Translator = defaultTranslate,
): () => void {
  if (language === 'zh') {
    restoreTree(document);
    return () => {};
  }
  translateTree(document, translate);
  const observer = new MutationObserver((records) => {
    observer.disconnect();
    try {
      handleRecords(records, translate);
    } finally {
      observer.observe(document, observerOptions);
    }
  });
  observer.observe(document, observerOptions);
  return () => observer.disconnect();
}
