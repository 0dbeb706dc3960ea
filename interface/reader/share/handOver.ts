// The landing page's hand-over to the desktop client: the page goes to the share deep link, and if it
// is still in front 4200 ms later (nothing took the link) the browser moves on to the downloads page.
// Hiding, unloading or losing focus is taken as the sign that the desktop client opened.

import { isSharePublicId } from '../../foundation/deepLink/shareLink';

export const handOverWaitMs = 4200;

/** "/downloads?from=share&share=<public id>", the share parameter only for a valid public id. */
export function downloadsAfterShare(publicId: string): string {
  return isSharePublicId(publicId) ? `/downloads?from=share&share=${encodeURIComponent(publicId)}` : '/downloads?from=share';
}

export interface HandOverEnvironment {
  goTo: (url: string) => void;
  fallback: () => void;
  target: Window;
}

/** Starts one hand-over; gives the function that cancels its timer. */
export function handOver(deepLink: string, env: HandOverEnvironment): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const cancel = () => {
    clearTimeout(timer);
    env.target.removeEventListener('blur', cancel);
    env.target.removeEventListener('pagehide', cancel);
    env.target.removeEventListener('beforeunload', cancel);
    env.target.document.removeEventListener('visibilitychange', onVisibility);
  };
  const onVisibility = () => {
    if (env.target.document.visibilityState === 'hidden') cancel();
  };
  env.target.addEventListener('blur', cancel);
  env.target.addEventListener('pagehide', cancel);
  env.target.addEventListener('beforeunload', cancel);
  env.target.document.addEventListener('visibilitychange', onVisibility);
  env.goTo(deepLink);
  timer = setTimeout(() => {
    cancel();
    env.fallback();
  }, handOverWaitMs);
  return cancel;
}
