// The membership state behind the sidebar's plan badge: read when the user changes and on every
// "membership:refresh" event (a completed purchase). Failures keep the last state; answers of an
// older read are dropped.
import { useEffect, useState } from 'react';
import { membershipApi } from '../foundation/api';
import type { MembershipState } from './membership';

export const membershipRefreshEvent = 'membership:refresh';

export function usePlanBadge(userId: number | null): MembershipState | null {
  const [state, setState] = useState<MembershipState | null>(null);
  useEffect(() => {
    setState(null);
    if (userId === null) return undefined;
    let latest = 0;
    let controller: AbortController | null = null;
    const read = () => {
      latest += 1;
      const mine = latest;
      controller?.abort();
      controller = new AbortController();
      membershipApi.me<MembershipState>(controller.signal).then(
        (answer) => {
          if (mine === latest && typeof answer === 'object' && answer !== null) setState(answer);
        },
        () => undefined,
      );
    };
    read();
    window.addEventListener(membershipRefreshEvent, read);
    return () => {
      latest += 1;
      controller?.abort();
      window.removeEventListener(membershipRefreshEvent, read);
    };
  }, [userId]);
  return state;
}
