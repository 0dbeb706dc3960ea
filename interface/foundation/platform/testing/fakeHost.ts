// A stand-in for the desktop host's injected bridge, for unit tests. Every call is recorded; the
// handler decides each answer (a value, a promise, or a throw that becomes the host's error).

export interface HostCall {
  facility: string; // "command" for invoke()
  op: string; // the command name for invoke()
  args: Record<string, unknown>;
}

export type HostHandler = (call: HostCall) => unknown;

export interface FakeHost {
  calls: HostCall[];
  /** The calls of one facility operation, in order. */
  callsOf: (facility: string, op: string) => HostCall[];
  uninstall: () => void;
}

export function installFakeHost(handler: HostHandler = () => null): FakeHost {
  const calls: HostCall[] = [];
  const answer = async (call: HostCall) => {
    calls.push(call);
    return handler(call);
  };
  (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__ = {
    invoke: (command: string, args: Record<string, unknown>) => answer({ facility: 'command', op: command, args }),
    facility: (facility: string, op: string, args: Record<string, unknown>) => answer({ facility, op, args }),
  };
  return {
    calls,
    callsOf: (facility, op) => calls.filter((call) => call.facility === facility && call.op === op),
    uninstall: () => {
      delete (globalThis as { __VELLUMORA_HOST__?: unknown }).__VELLUMORA_HOST__;
    },
  };
}

/** A promise with its settle functions, for holding a host answer until the test releases it. */
export function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
