import { CommandError, toCommandError } from "./errors";
import type { Transport } from "./transport";

let transport: Transport | null = null;
const listeners = new Map<string, Set<(payload: unknown) => void>>();

function dispatchEvent(event: string, payload: unknown): void {
  for (const handler of [...(listeners.get(event) ?? [])]) {
    try {
      handler(payload);
    } catch (error) {
      console.error(`listener of ${event} failed`, error);
    }
  }
}

/** Chooses the back end every later call goes to. */
export function setTransport(next: Transport): void {
  transport = next;
  next.onEvent(dispatchEvent);
}

function current(): Transport {
  if (!transport) throw new CommandError("ERROR", "no back end is connected");
  return transport;
}

/**
 * Calls a command by name. Resolves with its JSON result (or an ArrayBuffer for
 * a binary reply); rejects with a `CommandError`.
 */
export async function invoke<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await current().call(cmd, args)) as T;
  } catch (error) {
    throw toCommandError(error);
  }
}

/** Calls a command whose request body is raw bytes, described by headers. */
export async function invokeRaw<T>(cmd: string, payload: Uint8Array, headers: Record<string, string>): Promise<T> {
  try {
    return (await current().callRaw(cmd, headers, payload)) as T;
  } catch (error) {
    throw toCommandError(error);
  }
}

/** Tries at once to reach a back end that is out of reach. */
export function reconnectNow(): void {
  transport?.reconnectNow?.();
}

/** Listens to a back-end event such as `tw://project-changed`; returns the unsubscribe. */
export function listen<P>(event: string, handler: (payload: P) => void): () => void {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  const h = handler as (payload: unknown) => void;
  set.add(h);
  return () => {
    set.delete(h);
  };
}
