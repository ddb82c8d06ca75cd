import { describe, expect, it } from "vitest";
import { readPicture } from "../ipc/textures";
import { mergeChunks } from "./worldMap";
import { createStore } from "../stores/store";
import { createWorldLoader, EMPTY_WORLD, START_SELECTION } from "../stores/world";
import { sampleEditReason, sampleInteriors, sampleOverview, sampleWorldCall, sampleWorldContents, sampleWorldIndex } from "./worldSamples";

describe("the sample world of a plain browser", () => {
  it("has a record for every chunk, the land with packs and doors and the sea without", () => {
    const index = sampleWorldIndex();
    const chunks = mergeChunks(index.chunks, sampleWorldContents());
    expect(chunks.map((c) => c.id)).toEqual(Array.from({ length: 524 }, (_, i) => i));
    expect(index.packs).toHaveLength(50);
    const start = chunks[39];
    expect(start).toMatchObject({ kind: "grid", textured: true, atlas: true });
    expect(start.pack).not.toBeNull();
    expect(start.polygons).toBeGreaterThan(500);
    // A corner of the grid is sea; every interior has a pack and a door, never the pack the game keeps empty.
    expect(chunks[0]).toMatchObject({ pack: null, doors: null, marks: [] });
    for (const c of chunks.slice(324)) {
      expect(c.kind).toBe("interior");
      expect(c.pack).not.toBe(17);
      expect(c.doors).toBeGreaterThan(0);
    }
    // The same every time: the page's numbers don't move between loads.
    expect(sampleWorldIndex()).toEqual(index);
  });

  it("draws the overworld and the interiors as picture replies", () => {
    const map = readPicture(sampleOverview(4));
    expect([map.width, map.height]).toEqual([144, 72]);
    const sheet = readPicture(sampleInteriors(8));
    expect([sheet.width, sheet.height]).toEqual([160, 80]);
    // Chunk 39 (column 3, row 3) is grass, the grid's corner sea.
    const at = (x: number, y: number) => [...map.rgba.slice((y * map.width + x) * 4, (y * map.width + x) * 4 + 3)];
    const [r, g, b] = at(3 * 4 + 1, 3 * 4 + 1);
    expect(g).toBeGreaterThan(r);
    expect(g).toBeGreaterThan(b);
    const [sr, , sb] = at(1, 1);
    expect(sb).toBeGreaterThan(sr);
  });

  it("opens only chunk 39 in the editor", async () => {
    expect(sampleEditReason(39)).toBeNull();
    for (const chunk of [0, 38, 40, 326, 523]) expect(sampleEditReason(chunk)).toBe("Mock data: only chunk 39 opens in the editor");
    // The editor's reads: chunk 39's walk layers, all floor, and its picture from above; no other chunk's.
    const layers = await sampleWorldCall<ArrayBuffer>("world_layers", { id: 39 });
    expect(layers.byteLength).toBe(49152);
    expect(Math.max(...new Int16Array(layers, 0, 16384))).toBeLessThanOrEqual(-2);
    expect(readPicture(await sampleWorldCall<ArrayBuffer>("world_topdown", { id: 39, size: 1024 })).width).toBe(256);
    await expect(sampleWorldCall("world_roster", { id: 39 })).resolves.toMatchObject({ chunk: 39, actors: [] });
    await expect(sampleWorldCall("world_layers", { id: 40 })).rejects.toEqual({ code: "PREVIEW", message: "Mock data: only chunk 39 opens in the editor" });
  });

  it("is read by the World pages' loader to the end", async () => {
    const view = createStore(EMPTY_WORLD);
    const selection = createStore(START_SELECTION);
    await createWorldLoader({ call: sampleWorldCall, manifestRev: () => null }, view, selection).load();
    expect(view.get()).toMatchObject({ status: "ready", message: null });
    expect(view.get().chunks).toHaveLength(524);
    await expect(sampleWorldCall("world_chunk_export", { id: 39 })).rejects.toBe("Command world_chunk_export not found");
  });
});
