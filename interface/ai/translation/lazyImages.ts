// Images of the translated document load only near the visible part of the panel: a block asks for its
// image once its placeholder comes within 500 pixels of the scrolled area, and gives the request and the
// image memory back once it leaves that zone again. One observer serves the whole document.
import { createContext, useContext, useEffect, useState } from 'react';
import { isAbortError, translationDocumentApi } from '../../foundation/api';

export const lookAheadPx = 500;

type Listener = (near: boolean) => void;

/** Tells each watched element whether it is within the look-ahead of the scroll root. */
export class NearbyWatcher {
  private readonly listeners = new Map<Element, Listener>();
  private readonly observer: IntersectionObserver | null;

  constructor(root: Element | null) {
    this.observer =
      typeof IntersectionObserver === 'function'
        ? new IntersectionObserver((entries) => entries.forEach((entry) => this.listeners.get(entry.target)?.(entry.isIntersecting)), {
            root,
            rootMargin: `${lookAheadPx}px 0px`,
          })
        : null;
  }

  /** Starts watching; where visibility cannot be observed the element counts as near at once. */
  watch(element: Element, listener: Listener): () => void {
    if (this.observer === null) {
      listener(true);
      return () => undefined;
    }
    this.listeners.set(element, listener);
    this.observer.observe(element);
    return () => {
      this.listeners.delete(element);
      this.observer?.unobserve(element);
    };
  }

  disconnect(): void {
    this.observer?.disconnect();
    this.listeners.clear();
  }
}

export const NearbyContext = createContext<NearbyWatcher | null>(null);

export interface AssetSource {
  paperId: number;
  jobId: string;
}
export const AssetSourceContext = createContext<AssetSource | null>(null);

export type AssetState = { kind: 'waiting' } | { kind: 'loading' } | { kind: 'ready'; url: string } | { kind: 'failed' };

/** Whether `element` is near the visible part of the document. */
export function useNearby(element: Element | null): boolean {
  const watcher = useContext(NearbyContext);
  const [near, setNear] = useState(false);
  useEffect(() => {
    if (element === null) return;
    if (watcher === null) {
      setNear(true);
      return;
    }
    return watcher.watch(element, setNear);
  }, [element, watcher]);
  return near;
}

/** The image `asset` of the shown job while `near`; a failure can be retried. */
export function useAssetImage(asset: string, near: boolean): { state: AssetState; retry: () => void } {
  const source = useContext(AssetSourceContext);
  const [state, setState] = useState<AssetState>({ kind: 'waiting' });
  const [attempt, setAttempt] = useState(0);

  useEffect(() => {
    if (!near || source === null) {
      setState({ kind: 'waiting' });
      return;
    }
    const controller = new AbortController();
    let url: string | null = null;
    setState({ kind: 'loading' });
    translationDocumentApi.asset(source.paperId, source.jobId, asset, controller.signal).then(
      (blob) => {
        if (controller.signal.aborted) return;
        url = URL.createObjectURL(blob);
        setState({ kind: 'ready', url });
      },
      (failure: unknown) => {
        if (!controller.signal.aborted && !isAbortError(failure)) setState({ kind: 'failed' });
      },
    );
    return () => {
      controller.abort();
      if (url !== null) URL.revokeObjectURL(url);
    };
  }, [near, source, asset, attempt]);

  return { state, retry: () => setAttempt((count) => count + 1) };
}
