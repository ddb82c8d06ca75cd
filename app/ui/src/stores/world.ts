// The world as the World pages see it: what was read from the disc and the
// project (the view) and what the user chose (the selection), one of each per
// interface. Loading runs one at a time; a request while one runs makes one
// more run after it, which reads the state as it then is.

import { askAgain } from "../ipc/askAgain";
import { invoke, listen } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import { CONNECTION_BACK } from "../ipc/socket";
import { readPicture, type Picture } from "../ipc/textures";
import { sentence } from "../logic/errorText";
import { sampleWorldCall } from "../logic/worldSamples";
import { pageToken } from "../platform";
import {
  type ChunkContents,
  type ChunkIndexRow,
  type ChunkRecord,
  contentsKey,
  IDLE_READING,
  indexKey,
  type LiveReading,
  loadFailureText,
  mergeChunks,
  type PackIndexRow,
  type PresetId,
  presetFlags,
  readingFromFailure,
  readingFromReply,
  type FlagsReply,
  gameSource,
  type NoticeText,
  type StandSpot,
  warpNotice,
  type WarpReply,
} from "../logic/worldMap";
import { emuLinkStore } from "./emuLink";
import { notify } from "./notices";
import { playStore } from "./play";
import { projectsStore } from "./projects";
import { createStore, type Store } from "./store";

export interface PackRecord {
  id: number;
  actors: number;
  doors: number;
}

export interface WorldView {
  status: "loading" | "nodisc" | "error" | "ready";
  message: string | null;
  disc: string | null;
  /** The disc and project revision the rows and pictures were read for. */
  indexKey: string | null;
  rows: ChunkIndexRow[] | null;
  packRows: PackIndexRow[] | null;
  contents: ChunkContents[] | null;
  chunks: ChunkRecord[];
  /** The disc `chunks` were last read from, kept while the world is read again. */
  chunksDisc: string | null;
  packs: PackRecord[];
  map: Picture | null;
  interiors: Picture | null;
  texturesComplete: boolean;
}

export interface WorldSelection {
  preset: PresetId;
  live: LiveReading;
  selected: number;
  labels: ReadonlyMap<number, string>;
}

export const EMPTY_WORLD: WorldView = {
  status: "loading",
  message: null,
  disc: null,
  indexKey: null,
  rows: null,
  packRows: null,
  contents: null,
  chunks: [],
  chunksDisc: null,
  packs: [],
  map: null,
  interiors: null,
  texturesComplete: true,
};

export const START_SELECTION: WorldSelection = { preset: "ch1", live: IDLE_READING, selected: 39, labels: new Map() };

/** What the loader asks of the back end and the project. */
export interface WorldBackend {
  call<T>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  /** The open project's manifest revision, or null without a project. */
  manifestRev(): number | null;
  /** The wait before a failed read is asked again, after `tried` tries (1 s, then 2 s unless given). */
  pause?(tried: number): Promise<void>;
}

interface IndexReply {
  chunks: ChunkIndexRow[];
  packs: PackIndexRow[];
  texturesComplete: boolean;
}

export interface WorldLoader {
  /** Loads again for the current selection; resolves when that run has ended. */
  load(): Promise<void>;
  /** After a lost connection: loads again if a World page ever asked, else nothing. */
  recover(): Promise<void>;
}

/** How often a read that failed is asked in all before the page says it failed. */
export const WORLD_READ_TRIES = 3;

/**
 * Why "Edit chunk" is disabled, or null while the world is read and ready,
 * and while the world of the same disc is read again (for a new revision of
 * the project): the chunk's editor reads the chunk itself.
 */
export function editChunkReason(view: Pick<WorldView, "status" | "message" | "disc" | "chunksDisc">): string | null {
  switch (view.status) {
    case "ready":
      return null;
    case "loading":
      return view.chunksDisc !== null && view.chunksDisc === view.disc ? null : "Reading the world…";
    case "nodisc":
      return "Open a disc to edit chunks";
    case "error":
      return sentence((view.message ?? "").trim()) || "The world archive could not be read.";
  }
}

const PICTURES = [
  { cmd: "world_overview", args: { k: 128 }, slot: "map" },
  { cmd: "world_interiors", args: { tile: 256 }, slot: "interiors" },
] as const;

/**
 * Reads the world for the World pages. A read that fails is asked again
 * (`WORLD_READ_TRIES` in all) before the page shows the failure; a load
 * after that (a connection that came back, a new selection) starts afresh.
 *
 * The two sheets are large (the interiors at tile 256 are 52 MB), so they are
 * asked one at a time, a newer disc's or revision's after the older one's
 * answer: two of them queued at once would pass the back end's limit of
 * unread replies, which drops the socket. A sheet that could not be read is
 * asked again by the next load.
 */
export function createWorldLoader(
  backend: WorldBackend,
  view: Store<WorldView>,
  selection: Store<WorldSelection>,
): WorldLoader {
  let lastContents: string | null = null;
  let running: Promise<void> | null = null;
  let again: Promise<void> | null = null;
  const pause = backend.pause ?? ((tried: number) => new Promise<void>((done) => setTimeout(done, 1000 * tried)));
  const ask = <T,>(cmd: string, args?: Record<string, unknown>) =>
    askAgain(
      () => backend.call<T>(cmd, args),
      WORLD_READ_TRIES,
      // No disc is an answer, not a failure to read.
      (tried, error) => (toCommandError(error).code === "NO_DISC" ? Promise.reject(error) : pause(tried)),
    );

  // The sheets: one asked at a time; `wanted` holds the key each slot is asked or held for.
  let pictures: Promise<void> = Promise.resolve();
  const wanted = new Map<string, string>();
  function askPictures(key: string): void {
    for (const p of PICTURES) {
      if (wanted.get(p.slot) === key) continue;
      wanted.set(p.slot, key);
      pictures = pictures.then(async () => {
        if (view.get().indexKey !== key || wanted.get(p.slot) !== key) return;
        try {
          const reply = await ask<ArrayBuffer>(p.cmd, p.args);
          if (view.get().indexKey === key) view.set((v) => ({ ...v, [p.slot]: readPicture(reply) }));
        } catch {
          // The picture stays absent; the next load asks for it again.
          if (wanted.get(p.slot) === key) wanted.delete(p.slot);
        }
      });
    }
  }

  async function run(): Promise<void> {
    const sel = selection.get();
    const flags = presetFlags(sel.preset, sel.preset === "live" && sel.live.status === "ready" ? sel.live.flags : null);
    try {
      const summary = await ask<{ path: string } | null>("disc_summary");
      if (!summary) {
        view.set((v) => ({ ...v, status: "nodisc", message: null }));
        return;
      }
      const disc = summary.path;
      const key = indexKey(disc, backend.manifestRev());
      if (key !== view.get().indexKey || view.get().rows == null) {
        lastContents = null;
        view.set((v) => ({
          ...v,
          status: "loading",
          message: null,
          disc,
          indexKey: key,
          rows: null,
          contents: null,
          map: null,
          interiors: null,
        }));
        const index = await ask<IndexReply>("world_index");
        if (view.get().indexKey !== key) return;
        view.set((v) => ({ ...v, rows: index.chunks, packRows: index.packs, texturesComplete: index.texturesComplete }));
      } else if (view.get().status === "error") {
        view.set((v) => ({ ...v, status: "loading", message: null }));
      }
      askPictures(key);
      const want = contentsKey(key, flags);
      if (want !== lastContents) {
        const contents = await ask<ChunkContents[]>("world_contents", { flags });
        if (view.get().indexKey !== key) return;
        view.set((v) => ({ ...v, contents }));
        lastContents = want;
      }
      view.set((v) => ({
        ...v,
        status: "ready",
        message: null,
        chunks: mergeChunks(v.rows ?? [], v.contents),
        chunksDisc: disc,
        packs: (v.packRows ?? []).map((p) => ({ id: p.id, actors: p.actors, doors: p.doors })),
      }));
    } catch (error) {
      const code = (error as { code?: unknown } | null)?.code;
      if (code === "NO_DISC") view.set((v) => ({ ...v, status: "nodisc", message: null }));
      else view.set((v) => ({ ...v, status: "error", message: loadFailureText(error) }));
    }
  }

  let asked = false;
  function load(): Promise<void> {
    asked = true;
    if (!running) {
      running = run().finally(() => {
        running = null;
      });
      return running;
    }
    if (!again) {
      const after = running;
      again = after.then(() => {
        again = null;
        return load();
      });
    }
    return again;
  }

  return { load, recover: () => (asked ? load() : Promise.resolve()) };
}

/** Where the game's flags can be read: the editor's own game, the outside emulator, or nowhere. */
export type FlagSource = "inproc" | "emu" | null;

export interface LiveReader {
  /** Reads the game's flags; a call while a reading runs makes it read once more when it ends. */
  read(): Promise<void>;
}

export function createLiveReader(
  call: WorldBackend["call"],
  source: () => FlagSource,
  selection: Store<WorldSelection>,
  now: () => number = Date.now,
): LiveReader {
  let running: Promise<void> | null = null;
  let repeat = false;
  const setLive = (f: (live: WorldSelection["live"]) => WorldSelection["live"]) =>
    selection.set((s) => ({ ...s, live: f(s.live) }));

  async function once(): Promise<void> {
    const from = source();
    if (from == null) {
      setLive((l) => ({ ...l, status: "noemu", reading: false, flags: [] }));
      return;
    }
    setLive((l) => ({ ...l, reading: true }));
    try {
      const reply = await call<FlagsReply>(from === "inproc" ? "inproc_flags" : "emu_flags");
      setLive((l) => readingFromReply(l, reply, now()));
    } catch (error) {
      const e = error as { code?: string; message?: string } | null;
      setLive((l) => readingFromFailure(l, e?.code ?? "", e?.message ?? String(error)));
    }
  }

  function read(): Promise<void> {
    if (running) {
      repeat = true;
      return running;
    }
    running = (async () => {
      do {
        repeat = false;
        await once();
      } while (repeat);
    })().finally(() => {
      running = null;
    });
    return running;
  }

  return { read };
}

/** A right-click's mark: the chunk, the clicked chunk-local point and the stand spot found there. */
export interface StandMark {
  chunk: number;
  clicked: { x: number; h: number; z: number };
  spot: StandSpot | null;
}

/**
 * Opens the right-click warp menu: each opening is numbered and asks for the
 * stand spot at the point (a failure counts as no spot); only the latest
 * opening shows its menu, whatever order the answers come in.
 */
export function createWarpMenuOpener(call: WorldBackend["call"], show: (mark: StandMark) => void) {
  let latest = 0;
  return async (chunk: number, clicked: StandMark["clicked"]): Promise<void> => {
    const mine = ++latest;
    let spot: StandSpot | null = null;
    try {
      spot = await call<StandSpot | null>("world_stand_spot", { chunk, x: Math.round(clicked.x), z: Math.round(clicked.z) });
    } catch {
      spot = null;
    }
    if (mine === latest) show({ chunk, clicked, spot: spot ?? null });
  };
}

/**
 * The warp action: moves the running game to a chunk, at a chunk-local
 * (x, z) when given, and tells how it went. The game on the Play screen is
 * warped while it runs, else the outside emulator's. Every failure ends in
 * the notice "Warp failed"; nothing else changes.
 */
export function createWarper(call: WorldBackend["call"], source: () => FlagSource, tell: (notice: NoticeText) => void) {
  return async (chunk: number, at: [number, number] | null): Promise<WarpReply | null> => {
    try {
      const cmd = source() === "inproc" ? "inproc_warp" : "emu_warp";
      const reply = await call<WarpReply>(cmd, { chunk, at });
      tell(warpNotice(chunk, reply));
      return reply;
    } catch (error) {
      const e = toCommandError(error);
      tell({ tone: "danger", title: "Warp failed", body: e.message, detail: e.code });
      return null;
    }
  };
}

/**
 * "Warp here" under the game camera: the game on the Play screen to a chunk,
 * at its centre, or where it stands when the centre has no ground. On arrival
 * `arrived` gets the chunk; a failure shows "Couldn't warp to chunk {}".
 */
export function createCameraWarper(call: WorldBackend["call"], tell: (notice: NoticeText) => void, arrived: (chunk: number) => void) {
  return async (chunk: number): Promise<WarpReply | null> => {
    try {
      let reply: WarpReply;
      try {
        reply = await call<WarpReply>("inproc_warp", { chunk, at: [0, 0] });
      } catch (error) {
        if (toCommandError(error).code !== "INPROC_NO_GROUND") throw error;
        reply = await call<WarpReply>("inproc_warp", { chunk });
      }
      tell(warpNotice(chunk, reply));
      if (reply.arrived) arrived(chunk);
      return reply;
    } catch (error) {
      const e = toCommandError(error);
      tell({ tone: "danger", title: `Couldn't warp to chunk ${chunk}`, body: e.message, detail: e.code });
      return null;
    }
  };
}

export const worldViewStore = createStore<WorldView>(EMPTY_WORLD);
export const worldSelectionStore = createStore<WorldSelection>(START_SELECTION);

/** The interface's loader, calling the connected back end; without the desktop shell, the sample world. */
export const worldLoader = createWorldLoader(
  {
    call: pageToken === null ? sampleWorldCall : (cmd, args) => invoke(cmd, args),
    manifestRev: () => projectsStore.get().current?.manifestRev ?? null,
  },
  worldViewStore,
  worldSelectionStore,
);

// Calls lost with a dropped connection are not sent again by the transport:
// once it is back, what the World pages showed is read again (a load that
// finds everything read asks only for the disc's summary).
listen(CONNECTION_BACK, () => void worldLoader.recover());

/** Where the interface reaches the game: the Play screen's while it runs, else the outside emulator's. */
export const worldGameSource = (): FlagSource => gameSource(playStore.get().running, emuLinkStore.get() !== null);

/** The interface's warp action: the running game to a chunk, with a notice. */
export const worldWarp = createWarper(
  (cmd, args) => invoke(cmd, args),
  worldGameSource,
  (n) => notify(n),
);

/** The game camera's "Warp here": the Play screen's game to a chunk, which becomes its chunk. */
export const worldCameraWarp = createCameraWarper(
  (cmd, args) => invoke(cmd, args),
  (n) => notify(n),
  (chunk) => playStore.set((s) => ({ ...s, chunk })),
);
