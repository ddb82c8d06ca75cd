import { describe, expect, it, vi } from "vitest";
import { Channel } from "./channel";
import { invoke, invokeRaw, listen, reconnectNow, setTransport } from "./client";
import { CommandError, toCommandError } from "./errors";
import {
  CALL_TIME_LIMIT_MS,
  callTimedOut,
  CONNECTION_BACK,
  CONNECTION_DOWN,
  CONNECTION_LOST,
  encodeRawCall,
  RECONNECT_FIRST_MS,
  RECONNECT_LONGEST_MS,
  SocketTransport,
  socketUrl,
  type SocketLike,
} from "./socket";
import type { Transport } from "./transport";

describe("toCommandError", () => {
  it.each<[unknown, string, string]>([
    [{ code: "NO_DISC", message: "No disc is open." }, "NO_DISC", "No disc is open."],
    [{ code: "IO", message: "could not read x", extra: 1 }, "IO", "could not read x"],
    [{ code: "ODD" }, "ODD", ""],
    ["Command project_recent not found", "ERROR", "Command project_recent not found"],
    [new Error("boom"), "ERROR", "boom"],
    [{ message: "no code" }, "ERROR", '{"message":"no code"}'],
    [{ code: 7, message: "numeric code" }, "ERROR", '{"code":7,"message":"numeric code"}'],
    [null, "ERROR", ""],
    [42, "ERROR", "42"],
  ])("%j", (reason, code, message) => {
    const e = toCommandError(reason);
    expect(e).toBeInstanceOf(CommandError);
    expect({ code: e.code, message: e.message }).toEqual({ code, message });
  });
});

describe("invoke", () => {
  it("resolves results and rejects with CommandError shapes", async () => {
    const fake: Transport = {
      async call(cmd) {
        if (cmd === "disc_summary") return null;
        if (cmd === "disc_close") throw { code: "X", message: "y" };
        throw `Command ${cmd} not found`;
      },
      callRaw: async () => null,
      onEvent: () => {},
    };
    setTransport(fake);
    await expect(invoke("disc_summary")).resolves.toBeNull();
    await expect(invoke("disc_close")).rejects.toMatchObject({ code: "X", message: "y" });
    await expect(invoke("project_recent")).rejects.toMatchObject({
      code: "ERROR",
      message: "Command project_recent not found",
    });
  });
});

class FakeSocket implements SocketLike {
  binaryType = "blob";
  readyState = 0;
  sent: (string | ArrayBuffer)[] = [];
  onopen: SocketLike["onopen"] = null;
  onmessage: SocketLike["onmessage"] = null;
  onclose: SocketLike["onclose"] = null;
  onerror: SocketLike["onerror"] = null;
  send(data: string | ArrayBuffer) {
    this.sent.push(data);
  }
  close() {}
  open() {
    this.readyState = 1;
    this.onopen?.({} as Event);
  }
  receive(data: string | ArrayBuffer) {
    this.onmessage?.({ data } as MessageEvent);
  }
  json(i: number) {
    return JSON.parse(this.sent[i] as string);
  }
}

function binary(kind: number, n: number, bytes: number[]): ArrayBuffer {
  const out = new Uint8Array(5 + bytes.length);
  out[0] = kind;
  new DataView(out.buffer).setUint32(1, n, true);
  out.set(bytes, 5);
  return out.buffer;
}

/** A reconnecting transport in use, over fake sockets, its waits run by hand. */
function reconnecting() {
  const sockets: FakeSocket[] = [];
  const waits: { run: () => void; ms: number }[] = [];
  setTransport(
    new SocketTransport(
      () => {
        sockets.push(new FakeSocket());
        return sockets.at(-1)!;
      },
      { setTimeout: (run, ms) => void waits.push({ run, ms }) },
    ),
  );
  return { sockets, waits };
}

describe("SocketTransport", () => {
  it("builds the socket address from token and label", () => {
    expect(socketUrl("127.0.0.1:5123", "0123456789abcdef0123456789abcdef", "main")).toBe(
      "ws://127.0.0.1:5123/ipc?token=0123456789abcdef0123456789abcdef&label=main",
    );
  });

  it("queues calls until open, writes channels as numbers and routes their messages until the call ends", async () => {
    const socket = new FakeSocket();
    setTransport(new SocketTransport(socket));
    expect(socket.binaryType).toBe("arraybuffer");
    const got: unknown[] = [];
    const channel = new Channel<unknown>((m) => got.push(m));
    const result = invoke("disc_open", { path: "/d/a.cue", verify: true, onEvent: channel });
    expect(socket.sent).toHaveLength(0);
    socket.open();
    const call = socket.json(0);
    expect(call).toEqual({
      type: "call",
      id: call.id,
      cmd: "disc_open",
      args: { path: "/d/a.cue", verify: true, onEvent: { __channel: channel.id } },
    });
    socket.receive(JSON.stringify({ type: "channel", channel: channel.id, message: { kind: "finished" } }));
    socket.receive(binary(0x03, channel.id, [7, 8]));
    socket.receive(JSON.stringify({ type: "resolve", id: call.id, value: { fileName: "a.bin" } }));
    await expect(result).resolves.toEqual({ fileName: "a.bin" });
    socket.receive(JSON.stringify({ type: "channel", channel: channel.id, message: "late" }));
    expect(got[0]).toEqual({ kind: "finished" });
    expect(new Uint8Array(got[1] as ArrayBuffer)).toEqual(new Uint8Array([7, 8]));
    expect(got).toHaveLength(2);
  });

  it("delivers to a lasting channel after its call ended, until it is closed", async () => {
    const socket = new FakeSocket();
    setTransport(new SocketTransport(socket));
    socket.open();
    const got: number[] = [];
    const frames = new Channel<ArrayBuffer>((m) => got.push(new Uint8Array(m)[0]), { lasting: true });
    const opened = invoke("inproc_view_open", { onFrame: frames, every: 1 });
    socket.receive(JSON.stringify({ type: "resolve", id: socket.json(0).id, value: 3 }));
    await expect(opened).resolves.toBe(3);
    socket.receive(binary(0x03, frames.id, [1]));
    socket.receive(binary(0x03, frames.id, [2]));
    frames.close();
    socket.receive(binary(0x03, frames.id, [3]));
    frames.onmessage = () => got.push(99);
    socket.receive(binary(0x03, frames.id, [4]));
    expect(got).toEqual([1, 2]);
  });

  it("keeps CommandError objects and makes plain-text rejections ERROR", async () => {
    const socket = new FakeSocket();
    setTransport(new SocketTransport(socket));
    socket.open();
    const a = invoke("fs_table");
    const b = invoke("base_inspect", { path: "/b" });
    const [ca, cb] = [socket.json(0), socket.json(1)];
    expect(ca.id).not.toBe(cb.id);
    socket.receive(JSON.stringify({ type: "reject", id: cb.id, error: "Command base_inspect not found" }));
    socket.receive(JSON.stringify({ type: "reject", id: ca.id, error: { code: "NO_DISC", message: "No disc is open." } }));
    await expect(a).rejects.toMatchObject({ code: "NO_DISC", message: "No disc is open." });
    await expect(b).rejects.toMatchObject({ code: "ERROR", message: "Command base_inspect not found" });
  });

  it("resolves binary replies as array buffers, delivers events, and fails open calls when the socket closes", async () => {
    const socket = new FakeSocket();
    setTransport(new SocketTransport(socket));
    socket.open();
    const events: unknown[] = [];
    const stop = listen("tw://project-changed", (p) => events.push(p));
    const bytes = invoke<ArrayBuffer>("project_file", { id: "sys/0", retail: true });
    socket.receive(binary(0x02, socket.json(0).id, [1, 2, 3]));
    expect(new Uint8Array(await bytes)).toEqual(new Uint8Array([1, 2, 3]));
    socket.receive(JSON.stringify({ type: "event", event: "tw://project-changed", payload: { ids: ["sys/0"] } }));
    stop();
    socket.receive(JSON.stringify({ type: "event", event: "tw://project-changed", payload: { ids: [] } }));
    expect(events).toEqual([{ ids: ["sys/0"] }]);

    const pending = invoke("disc_summary");
    socket.onclose?.({} as CloseEvent);
    await expect(pending).rejects.toMatchObject({ code: "ERROR", message: CONNECTION_LOST });
    await expect(invoke("disc_summary")).rejects.toMatchObject({ code: "ERROR", message: CONNECTION_LOST });
  });

  it("rejects a call that shows no sign of life within its time limit; progress on its channels extends it", async () => {
    vi.useFakeTimers();
    try {
      const socket = new FakeSocket();
      setTransport(new SocketTransport(socket, { callTimeLimitMs: 1000 }));
      socket.open();
      const progress: unknown[] = [];
      const channel = new Channel<unknown>((m) => progress.push(m));
      // Outcomes are taken at once, so a rejection is never left unhandled.
      const outcome = (p: Promise<unknown>) => p.then((value) => ({ value }), (error) => ({ error }));
      const silent = outcome(invoke("patch_apply", { patch: "/p.bps", out: "/o.bin" }));
      const long = outcome(invoke("build_run", { request: {}, onEvent: channel }));
      const dialog = outcome(invoke("shell:dialog_open", { title: "Open", multiple: false, directory: false, filters: [] }));
      const raw = outcome(invokeRaw("project_stage_file", new Uint8Array([1]), { "x-id": "sys/3" }));
      const [silentId, longId, dialogId] = [socket.json(0).id, socket.json(1).id, socket.json(2).id];

      // The long job reports progress more often than the limit, for four times its length.
      for (let i = 0; i < 5; i++) {
        vi.advanceTimersByTime(800);
        socket.receive(JSON.stringify({ type: "channel", channel: channel.id, message: { kind: "progress", i } }));
      }
      expect(await silent).toMatchObject({ error: { code: "ERROR", message: callTimedOut("patch_apply", 1000) } });
      expect(await raw).toMatchObject({ error: { code: "ERROR", message: callTimedOut("project_stage_file", 1000) } });
      // A late answer of a call that timed out is ignored.
      socket.receive(JSON.stringify({ type: "resolve", id: silentId, value: "late" }));
      socket.receive(JSON.stringify({ type: "resolve", id: longId, value: { number: 1 } }));
      expect(await long).toEqual({ value: { number: 1 } });
      expect(progress).toHaveLength(5);

      // Without progress the long job times out like any call.
      const quiet = outcome(invoke("build_run", { request: {}, onEvent: new Channel() }));
      vi.advanceTimersByTime(1000);
      expect(await quiet).toMatchObject({ error: { message: callTimedOut("build_run", 1000) } });

      // A file dialog waits for the user as long as it takes.
      vi.advanceTimersByTime(60 * 60 * 1000);
      socket.receive(JSON.stringify({ type: "resolve", id: dialogId, value: "/a.cue" }));
      expect(await dialog).toEqual({ value: "/a.cue" });
      expect(CALL_TIME_LIMIT_MS).toBeGreaterThanOrEqual(60_000);
    } finally {
      vi.useRealTimers();
    }
  });

  it("connects again when its socket closes or never opens, and works on the new socket", async () => {
    const { sockets, waits } = reconnecting();
    const outcome = (p: Promise<unknown>) => p.then((value) => ({ value }), (error) => ({ error }));
    const events: unknown[] = [];
    const stop = listen("inproc://running", (p) => events.push(p));

    // The first socket never opens: the call waiting for it fails, and a new one is tried after a wait.
    const first = outcome(invoke("inproc_status"));
    sockets[0].onclose?.({} as CloseEvent);
    expect(await first).toMatchObject({ error: { message: CONNECTION_LOST } });
    expect(waits.map((w) => w.ms)).toEqual([RECONNECT_FIRST_MS]);
    // Between attempts a call fails at once.
    expect(await outcome(invoke("inproc_status"))).toMatchObject({ error: { message: CONNECTION_LOST } });
    waits.shift()!.run();
    expect(sockets).toHaveLength(2);

    // A call made while the new socket connects waits for it.
    const second = invoke("inproc_status");
    sockets[1].open();
    sockets[1].receive(JSON.stringify({ type: "resolve", id: sockets[1].json(0).id, value: { running: true } }));
    expect(await second).toEqual({ running: true });
    sockets[1].receive(JSON.stringify({ type: "event", event: "inproc://running", payload: true }));

    // The back end drops a socket that worked: open calls fail, a new socket comes at once.
    const open = outcome(invoke("world_layers", { id: 79 }));
    sockets[1].onclose?.({} as CloseEvent);
    expect(await open).toMatchObject({ error: { message: CONNECTION_LOST } });
    expect(waits.map((w) => w.ms)).toEqual([0]);
    waits.shift()!.run();
    // A late message of the dropped socket is not taken for the new one's.
    sockets[1].receive(JSON.stringify({ type: "event", event: "inproc://running", payload: false }));
    const third = invoke("inproc_status");
    sockets[2].open();
    sockets[2].receive(JSON.stringify({ type: "resolve", id: sockets[2].json(0).id, value: { running: false } }));
    expect(await third).toEqual({ running: false });
    expect(events).toEqual([true]);

    // Dropped again, then failed attempts that wait longer each time, up to the longest wait.
    for (let i = 2; i < 9; i++) {
      sockets[i].onclose?.({} as CloseEvent);
      waits.at(-1)!.run();
    }
    expect(waits.map((w) => w.ms)).toEqual([0, ...[1, 2, 4, 8, 16, 32].map((k) => Math.min(k * RECONNECT_FIRST_MS, RECONNECT_LONGEST_MS))]);
    stop();
  });

  it("says when a connection comes back after calls were lost, and keeps lasting channels for their owners", async () => {
    const sockets: FakeSocket[] = [];
    const waits: (() => void)[] = [];
    setTransport(
      new SocketTransport(
        () => {
          sockets.push(new FakeSocket());
          return sockets.at(-1)!;
        },
        { setTimeout: (run) => void waits.push(run) },
      ),
    );
    let back = 0;
    const stop = listen(CONNECTION_BACK, () => back++);
    // The first socket opens: nothing was lost.
    sockets[0].open();
    expect(back).toBe(0);

    // A lasting channel's opening call answers; then the socket drops.
    const frames: unknown[] = [];
    const view = new Channel<unknown>((m) => frames.push(m), { lasting: true });
    const opened = invoke("inproc_view_open", { onFrame: view });
    sockets[0].receive(JSON.stringify({ type: "resolve", id: sockets[0].json(0).id, value: 4 }));
    expect(await opened).toBe(4);
    sockets[0].onclose?.({} as CloseEvent);
    waits.shift()!();
    expect(back).toBe(0);
    sockets[1].open();
    expect(back).toBe(1);

    // Its owner opens it again with the same channel on the new socket, and its messages arrive there.
    const again = invoke("inproc_view_open", { onFrame: view });
    expect(sockets[1].json(0).args).toEqual({ onFrame: { __channel: view.id } });
    sockets[1].receive(JSON.stringify({ type: "resolve", id: sockets[1].json(0).id, value: 5 }));
    expect(await again).toBe(5);
    sockets[1].receive(JSON.stringify({ type: "channel", channel: view.id, message: "frame" }));
    expect(frames).toEqual(["frame"]);

    // A first attempt that never opened counts too: calls failed meanwhile.
    sockets[1].onclose?.({} as CloseEvent);
    waits.shift()!();
    sockets[2].onclose?.({} as CloseEvent);
    waits.shift()!();
    sockets[3].open();
    expect(back).toBe(2);
    stop();
  });

  it("says once when the back end can't be reached, not for a dropped socket that connects again; Try now doesn't wait", () => {
    const { sockets, waits } = reconnecting();
    const said: string[] = [];
    const stops = [listen(CONNECTION_DOWN, () => said.push("down")), listen(CONNECTION_BACK, () => said.push("back"))];
    sockets[0].open();
    // Dropped, and the new socket opens: no word of a lost back end.
    sockets[0].onclose?.({} as CloseEvent);
    waits.shift()!.run();
    sockets[1].open();
    expect(said).toEqual(["back"]);
    // Dropped, and the new socket fails: down, once however many attempts fail.
    sockets[1].onclose?.({} as CloseEvent);
    waits.shift()!.run();
    sockets[2].onclose?.({} as CloseEvent);
    expect(said).toEqual(["back", "down"]);
    waits.shift()!.run();
    sockets[3].onclose?.({} as CloseEvent);
    expect(said).toEqual(["back", "down"]);
    // Try now opens a socket at once; the waiting attempt then does nothing.
    reconnectNow();
    expect(sockets).toHaveLength(5);
    waits.shift()!.run();
    expect(sockets).toHaveLength(5);
    sockets[4].open();
    expect(said).toEqual(["back", "down", "back"]);
    // While connected, Try now does nothing.
    reconnectNow();
    expect(sockets).toHaveLength(5);
    for (const stop of stops) stop();
  });

  it("frames raw-bytes calls with their JSON header", async () => {
    const socket = new FakeSocket();
    setTransport(new SocketTransport(socket));
    socket.open();
    const staged = invokeRaw("project_stage_file", new Uint8Array([9, 9]), { "x-id": "sys/3" });
    const frame = new Uint8Array(socket.sent[0] as ArrayBuffer);
    expect(frame[0]).toBe(0x01);
    const length = new DataView(frame.buffer).getUint32(1, true);
    const header = JSON.parse(new TextDecoder().decode(frame.slice(5, 5 + length)));
    expect(header).toEqual({ type: "call", id: header.id, cmd: "project_stage_file", headers: { "x-id": "sys/3" } });
    expect([...frame.slice(5 + length)]).toEqual([9, 9]);
    expect(new Uint8Array(encodeRawCall({}, new Uint8Array())).length).toBe(7);
    socket.receive(JSON.stringify({ type: "resolve", id: header.id, value: null }));
    await expect(staged).resolves.toBeNull();
  });
});
