/** How the client reaches a back end: the editor's socket, or the preview back end. */
export interface Transport {
  /** Calls a command. `args` may hold `Channel` objects. Rejects with the back end's raw rejection. */
  call(cmd: string, args: Record<string, unknown>): Promise<unknown>;
  /** Calls a command with a raw-bytes body and headers. */
  callRaw(cmd: string, headers: Record<string, string>, payload: Uint8Array): Promise<unknown>;
  /** Registers the one receiver of back-end events. */
  onEvent(handler: (event: string, payload: unknown) => void): void;
  /** While the back end is out of reach, tries to reach it again at once (transports that reconnect). */
  reconnectNow?(): void;
}
