let nextChannelId = 1;

/**
 * A per-call channel: passed inside a command's arguments, it receives the
 * messages the back end sends for that call, in send order, until the call
 * ends. A lasting channel (a Play view's frames) outlives its call and
 * receives until it is closed.
 */
export class Channel<T = unknown> {
  readonly id: number;
  onmessage: (message: T) => void;
  readonly lasting: boolean;
  private closed = false;

  constructor(onmessage: (message: T) => void = () => {}, { lasting = false }: { lasting?: boolean } = {}) {
    this.id = nextChannelId++;
    this.onmessage = onmessage;
    this.lasting = lasting;
  }

  /** Stops delivery; the transport forgets the channel at its next message. */
  close(): void {
    this.closed = true;
  }

  get isClosed(): boolean {
    return this.closed;
  }

  /** Hands one message to the listener; a throwing listener must not break the transport. */
  deliver(message: T): void {
    if (this.closed) return;
    try {
      this.onmessage(message);
    } catch (error) {
      console.error(`channel ${this.id} listener failed`, error);
    }
  }
}
