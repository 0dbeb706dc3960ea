// What the website does on every navigation: count the page view and scroll. The desktop does neither:
// it reports no page views, and its screens keep their own scroll positions.

import { useEffect, useRef } from 'react';
import { useLocation } from 'react-router';
import { api } from '../api/client';
import { countsPageView, pageViewKey, scrollsOnNavigation } from './paths';

/**
 * Reports a page view at start and whenever the page key changes (moving within the workspace does
 * not change it). Failures are ignored: counting must never disturb the visitor.
 */
export function usePageViews(enabled: boolean): void {
  const key = pageViewKey(useLocation().pathname);
  const lastKey = useRef<string | null>(null);
  useEffect(() => {
    // The ref, not the effect, decides: a development double run of effects must not count twice.
    if (!enabled || lastKey.current === key) return;
    lastKey.current = key;
    if (countsPageView(key)) api.trackPageView().catch(() => undefined);
  }, [enabled, key]);
}

/** How long a fragment's target may take to appear (its page may still be loading) before giving up. */
const fragmentWaitFrames = 60;

function fragmentTarget(hash: string): Element | null {
  if (hash.length <= 1) return null;
  try {
    return document.getElementById(decodeURIComponent(hash.slice(1)));
  } catch {
    return null; // malformed percent-encoding: treated as no target
  }
}

/**
 * After every change of path or fragment, at the next frame: scroll the fragment's element into view,
 * else to the top left. A page that is still loading may not hold the element yet; then the page goes
 * to the top at once and to the element as soon as it appears (within about a second). The first
 * address of a visit is left to the browser, unless it names a section, which only appears once the
 * page's code has loaded.
 */
export function useScrollOnNavigation(enabled: boolean): void {
  const { pathname, hash } = useLocation();
  const first = useRef(true);
  useEffect(() => {
    const initial = first.current;
    first.current = false;
    if (!enabled || !scrollsOnNavigation(pathname) || (initial && hash.length <= 1)) return undefined;
    let frame = 0;
    let attempts = 0;
    const step = () => {
      const target = fragmentTarget(hash);
      if (target !== null) {
        target.scrollIntoView();
        return;
      }
      if (attempts === 0) window.scrollTo(0, 0);
      attempts += 1;
      if (hash.length > 1 && attempts < fragmentWaitFrames) frame = requestAnimationFrame(step);
    };
    frame = requestAnimationFrame(step);
    return () => cancelAnimationFrame(frame);
  }, [enabled, pathname, hash]);
}
