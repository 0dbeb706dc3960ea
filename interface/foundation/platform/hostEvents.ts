// Host events: the host's bridge lets the page subscribe to an event by name and delivers each event's
// payload to the handler until the subscription ends.

import { desktopUnavailableMessage } from './bridge';

type Listen = (event: string, handler: (payload: unknown) => void) => () => void;

function readListen(): Listen | null {
  const host: unknown = (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__;
  if (typeof host !== 'object' || host === null) return null;
  const { listen } = host as { listen?: unknown };
  return typeof listen === 'function' ? (listen.bind(host) as Listen) : null;
}

/** Subscribes `handler` to the host event `event`; resolves with the function that ends it. */
export async function listenHostEvent(event: string, handler: (payload: unknown) => void): Promise<() => void> {
  const listen = readListen();
  if (listen === null) throw new Error(desktopUnavailableMessage);
  const stop = await Promise.resolve(listen(event, handler));
  return typeof stop === 'function' ? stop : () => undefined;
}
