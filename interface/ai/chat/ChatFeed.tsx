// The scrolling feed: the welcome or the messages, the follow-up suggestions, and the scrolling rules.
// The feed follows new content while the reader is within 90 px of its end; otherwise a button offers
// the way back. The header condenses once the feed is scrolled and much taller than its view.
import { type ReactNode, useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { Icon } from '../../foundation/widgets';

const followDistance = 90;
const condenseScroll = 28;
const condenseExtra = 140;

export interface ChatFeedProps {
  /** Changes whenever the feed's content grows or changes. */
  contentKey: string;
  /** Bumped to bring the feed to its end (a question was sent). */
  jumpKey: number;
  onCondensed: (condensed: boolean) => void;
  children: ReactNode;
}

export function ChatFeed({ contentKey, jumpKey, onCondensed, children }: ChatFeedProps) {
  const feed = useRef<HTMLDivElement>(null);
  const following = useRef(true);
  const [behind, setBehind] = useState(false);

  const toEnd = useCallback(() => {
    const element = feed.current;
    if (element === null) return;
    element.scrollTop = element.scrollHeight;
    following.current = true;
    setBehind(false);
  }, []);

  const onScroll = () => {
    const element = feed.current;
    if (element === null) return;
    const fromEnd = element.scrollHeight - element.scrollTop - element.clientHeight;
    following.current = fromEnd <= followDistance;
    if (following.current) setBehind(false);
    if (element.scrollTop <= 0) onCondensed(false);
    else if (element.scrollTop > condenseScroll && element.scrollHeight - element.clientHeight >= condenseExtra) onCondensed(true);
  };

  useLayoutEffect(() => {
    if (following.current) toEnd();
    else setBehind(true);
  }, [contentKey, toEnd]);

  useEffect(() => {
    if (jumpKey > 0) toEnd();
  }, [jumpKey, toEnd]);

  return (
    <div className="chat-feed-wrap">
      <div ref={feed} className="chat-feed" onScroll={onScroll} role="log">
        {children}
      </div>
      {behind && (
        <button type="button" className="vm-button chat-latest" onClick={toEnd}>
          <Icon name="chevronDown" size={14} />
          <span>回到最新回答</span>
        </button>
      )}
    </div>
  );
}
