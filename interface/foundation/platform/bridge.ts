// The desktop host's command bridge, as seen from the page.
//
// The host injects `window.__VELLUMORA_HOST__` before any of our code runs:
//   invoke(command, args)        runs one of the host's named commands;
//   facility(facility, op, args) runs one operation of a host facility (HTTP, window, ...).
// Both resolve with the result or reject with an Error whose message is the host's text. In an ordinary
// browser the object is absent; every call then fails with `desktopUnavailableMessage`.

/** Message of every host call made where no host bridge exists (the website, tests). */
export const desktopUnavailableMessage = '桌面能力不可用';

interface HostBridgeShape {
  invoke: (command: string, args: Record<string, unknown>) => unknown;
  facility?: unknown;
}

function readBridge(): HostBridgeShape | null {
  const candidate: unknown = (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__;
  if (typeof candidate !== 'object' || candidate === null) return null;
  const { invoke } = candidate as { invoke?: unknown };
  return typeof invoke === 'function' ? (candidate as HostBridgeShape) : null;
}

/**
 * True exactly when the host has injected its bridge with an invoke operation. Evaluated afresh at every
 * call: it is cheap, and tests install and remove the bridge within one page.
 */
export function isDesktop(): boolean {
  return readBridge() !== null;
}

/**
 * Runs the host command `command` with named arguments. Resolves with the command's result and rejects
 * with the host's error unchanged; rejects with `desktopUnavailableMessage` when there is no host.
 * The result is whatever the host sent: callers validate its shape.
 */
export async function invokeHost(command: string, args: Record<string, unknown> = {}): Promise<unknown> {
  const bridge = readBridge();
  if (bridge === null) throw new Error(desktopUnavailableMessage);
  // Awaited inside this async function so a synchronous throw of the host also arrives as a rejection.
  return await bridge.invoke(command, args);
}

/** Runs one operation of a host facility; same failure contract as `invokeHost`. */
export async function invokeFacility(
  facility: string,
  op: string,
  args: Record<string, unknown>,
): Promise<unknown> {
  const bridge = readBridge();
  if (bridge === null || typeof bridge.facility !== 'function') throw new Error(desktopUnavailableMessage);
  const run = bridge.facility as (facility: string, op: string, args: Record<string, unknown>) => unknown;
  return await run.call(bridge, facility, op, args);
}
