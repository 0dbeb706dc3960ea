import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../api/client';
import { readSession, storageKeys, writeSession } from '../storage';
import { type Announcement, hasNotice, parseAnnouncement } from './announcement';

/** How often the announcement is asked for again. */
export const announcementPollMs = 60_000;

export interface AnnouncementState {
  /** The last good announcement; null until one has arrived. */
  announcement: Announcement | null;
  /** The notice text this window closed, or null. */
  dismissed: string | null;
  /** Closes the notice with this text for the rest of the window's life. */
  dismiss: (text: string) => void;
}

/**
 * The current announcement: asked for on mount and every minute after. A failed or unusable answer
 * keeps the last good one (none at first); an answer overtaken by a later request is dropped.
 *
 * The closed notice text is read from session storage once, when the first notice arrives, so a notice
 * closed earlier in this window (before a navigation or a reload) stays closed, and a new window, whose
 * session storage starts empty, shows it again.
 */
export function useAnnouncement(): AnnouncementState {
  const [announcement, setAnnouncement] = useState<Announcement | null>(null);
  const [dismissed, setDismissed] = useState<string | null>(null);
  const dismissedRead = useRef(false);

  useEffect(() => {
    const controller = new AbortController();
    let issued = 0;
    let applied = 0;
    const poll = () => {
      issued += 1;
      const number = issued;
      api.getAnnouncement(controller.signal).then(
        (body) => {
          const parsed = parseAnnouncement(body);
          if (controller.signal.aborted || parsed === null || number < applied) return;
          applied = number;
          if (!dismissedRead.current && hasNotice(parsed)) {
            dismissedRead.current = true;
            setDismissed(readSession(storageKeys.dismissedAnnouncement));
          }
          setAnnouncement(parsed);
        },
        () => undefined, // the last good announcement stays; the interface never waits on this
      );
    };
    poll();
    const timer = setInterval(poll, announcementPollMs);
    return () => {
      clearInterval(timer);
      controller.abort();
    };
  }, []);

  const dismiss = useCallback((text: string) => {
    dismissedRead.current = true;
    writeSession(storageKeys.dismissedAnnouncement, text);
    setDismissed(text);
  }, []);

  return { announcement, dismissed, dismiss };
}
