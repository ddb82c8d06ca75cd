let nextChannelId = 1;

/**
 * A per-call channel: passed inside a command's arguments, it receives the
 * messages the back end sends for that call, in send order, until the call ends.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;

  constructor(onmessage: (message: T) => void = () => {}) {
    this.id = nextChannelId++;
    this.onmessage = onmessage;
  }

  /** Hands one message to the listener; a throwing listener must not break the transport. */
  deliver(message: T): void {
    try {
      this.onmessage(message);
    } catch (error) {
      console.error(`channel ${this.id} listener failed`, error);
    }
  }
}
