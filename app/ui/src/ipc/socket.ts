import { Channel } from "./channel";
import type { Transport } from "./transport";

/** Kind bytes of binary frames. */
export const FRAME_RAW_CALL = 0x01;
export const FRAME_BINARY_REPLY = 0x02;
export const FRAME_CHANNEL_BINARY = 0x03;

/** The part of a WebSocket this transport uses, so tests can stand in for it. */
export interface SocketLike {
  binaryType: string;
  readonly readyState: number;
  send(data: string | ArrayBuffer): void;
  close(): void;
  onopen: ((ev: Event) => void) | null;
  onmessage: ((ev: MessageEvent) => void) | null;
  onclose: ((ev: CloseEvent) => void) | null;
  onerror: ((ev: Event) => void) | null;
}

const OPEN = 1;

export const CONNECTION_LOST = "the connection to the editor was lost";

/**
 * The event a reconnecting transport delivers, among the back end's own, when
 * a socket opens after calls were lost: calls are never sent again by the
 * transport (a write could land twice), so the owners of read-only loading
 * calls and of lasting channels ask again when they hear it.
 */
export const CONNECTION_BACK = "page://connection-back";

/**
 * The event a reconnecting transport delivers when a new socket could not be
 * opened: the back end is gone, not merely a dropped socket. Once per loss,
 * until `CONNECTION_BACK`.
 */
export const CONNECTION_DOWN = "page://connection-down";

/**
 * How long a call may go without a sign of life: its answer, or a message on
 * one of its channels (a long job's progress restarts the time).
 */
export const CALL_TIME_LIMIT_MS = 5 * 60 * 1000;

/** The rejection of a call that outlived its time limit. */
export function callTimedOut(cmd: string, limitMs: number): string {
  return `the editor did not answer ${cmd} within ${Math.round(limitMs / 1000)} seconds`;
}

/** Calls that wait for the user (a file dialog) have no time limit. */
function waitsForTheUser(cmd: string): boolean {
  return cmd.startsWith("shell:dialog_");
}

export interface SocketOptions {
  /** Overrides CALL_TIME_LIMIT_MS. */
  callTimeLimitMs?: number;
  /** The timer of the reconnection's waits; tests move it by hand. */
  setTimeout?: (run: () => void, ms: number) => unknown;
}

/** The first wait before connecting again after a failed attempt; it doubles up to the longest. */
export const RECONNECT_FIRST_MS = 250;
export const RECONNECT_LONGEST_MS = 5000;

interface Pending {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
  channels: number[];
  cmd: string;
  timer?: ReturnType<typeof setTimeout>;
}

/** Builds the socket address from the page address (`?token=…&label=…`). */
export function socketUrl(host: string, token: string, label: string): string {
  return `ws://${host}/ipc?token=${encodeURIComponent(token)}&label=${encodeURIComponent(label)}`;
}

/** Encodes a raw-bytes call: kind byte, u32 LE header length, JSON header, payload. */
export function encodeRawCall(header: object, payload: Uint8Array): ArrayBuffer {
  const json = new TextEncoder().encode(JSON.stringify(header));
  const out = new Uint8Array(5 + json.length + payload.length);
  out[0] = FRAME_RAW_CALL;
  new DataView(out.buffer).setUint32(1, json.length, true);
  out.set(json, 5);
  out.set(payload, 5 + json.length);
  return out.buffer;
}

/**
 * The page side of the editor's WebSocket: numbered calls, their replies,
 * per-call channels and events. Frames sent before the socket opens are queued.
 *
 * Made with a way to open sockets, the transport connects again when its
 * socket closes (the back end dropped it, or the page's first socket never
 * opened): the calls then open fail, calls made while a new socket is
 * connecting wait for it (and fail with it), and calls made between failed
 * attempts fail at once. Events are delivered again once it is back, the
 * first of them `CONNECTION_BACK`. Lasting channels stay registered across
 * the drop, so their owners can open them again on the new socket.
 */
export class SocketTransport implements Transport {
  private socket: SocketLike;
  private readonly connect: (() => SocketLike) | null;
  private readonly queue: (string | ArrayBuffer)[] = [];
  private readonly pending = new Map<number, Pending>();
  private readonly channels = new Map<number, Channel<unknown>>();
  /** The call each open channel belongs to. */
  private readonly channelCalls = new Map<number, number>();
  private readonly timeLimitMs: number;
  private readonly later: (run: () => void, ms: number) => unknown;
  private eventHandler: (event: string, payload: unknown) => void = () => {};
  private nextId = 1;
  private closed = false;
  private retryMs = RECONNECT_FIRST_MS;
  /** Whether a socket closed since the last one opened: the next to open announces `CONNECTION_BACK`. */
  private lost = false;
  /** Whether `CONNECTION_DOWN` was delivered for this loss. */
  private down = false;
  /** Counts the attempts to connect again: a waiting attempt made stale by `reconnectNow` is skipped. */
  private attempt = 0;

  constructor(socket: SocketLike | (() => SocketLike), options: SocketOptions = {}) {
    this.connect = typeof socket === "function" ? socket : null;
    this.timeLimitMs = options.callTimeLimitMs ?? CALL_TIME_LIMIT_MS;
    this.later = options.setTimeout ?? ((run, ms) => setTimeout(run, ms));
    this.socket = this.attach(typeof socket === "function" ? socket() : socket);
  }

  private attach(socket: SocketLike): SocketLike {
    socket.binaryType = "arraybuffer";
    let opened = false;
    socket.onopen = () => {
      if (socket !== this.socket) return;
      opened = true;
      this.retryMs = RECONNECT_FIRST_MS;
      for (const frame of this.queue.splice(0)) socket.send(frame);
      if (this.lost) {
        this.lost = false;
        this.down = false;
        this.emit(CONNECTION_BACK, null);
      }
    };
    socket.onmessage = (ev) => {
      if (socket === this.socket) this.receive(ev.data);
    };
    socket.onclose = () => {
      if (socket === this.socket) this.fail(!opened);
    };
    socket.onerror = () => {};
    return socket;
  }

  call(cmd: string, args: Record<string, unknown>): Promise<unknown> {
    const id = this.nextId++;
    const channels: number[] = [];
    const text = JSON.stringify({ type: "call", id, cmd, args }, (_key, value) => {
      if (value instanceof Channel) {
        this.channels.set(value.id, value);
        channels.push(value.id);
        return { __channel: value.id };
      }
      return value;
    });
    return this.start(id, cmd, channels, text);
  }

  callRaw(cmd: string, headers: Record<string, string>, payload: Uint8Array): Promise<unknown> {
    const id = this.nextId++;
    return this.start(id, cmd, [], encodeRawCall({ type: "call", id, cmd, headers }, payload));
  }

  onEvent(handler: (event: string, payload: unknown) => void): void {
    this.eventHandler = handler;
  }

  private start(id: number, cmd: string, channels: number[], frame: string | ArrayBuffer): Promise<unknown> {
    return new Promise((resolve, reject) => {
      if (this.closed) {
        for (const k of channels) this.channels.delete(k);
        reject(CONNECTION_LOST);
        return;
      }
      const call: Pending = { resolve, reject, channels, cmd };
      this.pending.set(id, call);
      for (const k of channels) this.channelCalls.set(k, id);
      this.restartTimer(id, call);
      if (this.socket.readyState === OPEN) this.socket.send(frame);
      else this.queue.push(frame);
    });
  }

  /** (Re)starts the call's time limit: at the start and at each message on its channels. */
  private restartTimer(id: number, call: Pending): void {
    if (waitsForTheUser(call.cmd)) return;
    if (call.timer !== undefined) clearTimeout(call.timer);
    call.timer = setTimeout(() => this.finish(id)?.reject(callTimedOut(call.cmd, this.timeLimitMs)), this.timeLimitMs);
  }

  private finish(id: number): Pending | undefined {
    const call = this.pending.get(id);
    if (!call) return undefined;
    this.pending.delete(id);
    if (call.timer !== undefined) clearTimeout(call.timer);
    for (const k of call.channels) {
      this.channelCalls.delete(k);
      if (!this.channels.get(k)?.lasting) this.channels.delete(k);
    }
    return call;
  }

  /** A message on channel K: delivered, and a sign of life of its call. */
  private deliver(k: number, message: unknown): void {
    const channel = this.channels.get(k);
    if (!channel) return;
    if (channel.isClosed) {
      this.channels.delete(k);
      return;
    }
    const id = this.channelCalls.get(k);
    const call = id === undefined ? undefined : this.pending.get(id);
    if (id !== undefined && call) this.restartTimer(id, call);
    channel.deliver(message);
  }

  private receive(data: unknown): void {
    if (typeof data === "string") {
      this.receiveText(data);
    } else if (data instanceof ArrayBuffer) {
      this.receiveBinary(data);
    }
  }

  private receiveText(text: string): void {
    let msg: Record<string, unknown>;
    try {
      msg = JSON.parse(text) as Record<string, unknown>;
    } catch {
      return;
    }
    switch (msg.type) {
      case "resolve":
        this.finish(Number(msg.id))?.resolve(msg.value ?? null);
        break;
      case "reject":
        this.finish(Number(msg.id))?.reject(msg.error);
        break;
      case "channel":
        this.deliver(Number(msg.channel), msg.message);
        break;
      case "event":
        this.emit(String(msg.event), msg.payload);
        break;
    }
  }

  private emit(event: string, payload: unknown): void {
    try {
      this.eventHandler(event, payload);
    } catch (error) {
      console.error("event handler failed", error);
    }
  }

  private receiveBinary(buffer: ArrayBuffer): void {
    if (buffer.byteLength < 5) return;
    const view = new DataView(buffer);
    const kind = view.getUint8(0);
    const n = view.getUint32(1, true);
    const body = buffer.slice(5);
    if (kind === FRAME_BINARY_REPLY) this.finish(n)?.resolve(body);
    else if (kind === FRAME_CHANNEL_BINARY) this.deliver(n, body);
  }

  /**
   * The socket closed: every open call fails. Without a way to connect again,
   * later calls fail at once; with one, a new socket is opened (at once after
   * a socket that worked, after a growing wait after a failed attempt), and
   * until it connects later calls fail at once.
   */
  private fail(attemptFailed: boolean): void {
    this.closed = true;
    this.lost = true;
    this.queue.length = 0;
    for (const id of [...this.pending.keys()]) this.finish(id)?.reject(CONNECTION_LOST);
    if (!this.connect) return;
    if (attemptFailed && !this.down) {
      this.down = true;
      this.emit(CONNECTION_DOWN, null);
    }
    const wait = attemptFailed ? this.retryMs : 0;
    if (attemptFailed) this.retryMs = Math.min(this.retryMs * 2, RECONNECT_LONGEST_MS);
    const attempt = ++this.attempt;
    this.later(() => {
      if (attempt === this.attempt) this.open();
    }, wait);
  }

  private open(): void {
    if (!this.connect) return;
    this.closed = false;
    this.socket = this.attach(this.connect());
  }

  /** While waiting to connect again, tries at once (the wait starts short again). */
  reconnectNow(): void {
    if (!this.closed || !this.connect) return;
    this.attempt++;
    this.retryMs = RECONNECT_FIRST_MS;
    this.open();
  }
}
