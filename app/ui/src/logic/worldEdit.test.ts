import { describe, expect, it } from "vitest";
import {
  activeRung,
  type BranchView,
  cellAt,
  chunkTrail,
  collisionGreys,
  collisionLegend,
  emptyMapNote,
  levelChunk,
  outlineShare,
  doorCellsLegend,
  doorEnd,
  mapRoom,
  doorHint,
  doorRefusedOn,
  triggerItems,
  type TriggersReply,
  type TriggerRow,
  packsText,
  reachText,
  retailEdits,
  type ChunkChange,
  editChunk,
  type EditorActor,
  type EditorRoster,
  frameFor,
  groupLabels,
  fromMap,
  startingActor,
  stepZoom,
  toMap,
  toolForKey,
  toolReason,
  turnFacing,
  turnReason,
  WHOLE_CHUNK,
  wheelZoom,
  zoneColour,
  zoomFrame,
} from "./worldEdit";

const place = (x: number, z: number, cond = 0, at = 100): BranchView => ({ at, cond, body: { kind: "place", x, h: -100, z, dir: 0 }, walk: [] });
const actor = (slot: number, branches: BranchView[], over: Partial<EditorActor> = {}): EditorActor => ({
  slot,
  speaker: `A${slot}`,
  party: false,
  object: false,
  look: { model: 1, poses: 1, kind: 0, shadow: 0 },
  branches,
  ...over,
});
const roster = (actors: EditorActor[], over: Partial<EditorRoster> = {}): EditorRoster => ({ chunk: 1, pack: 4, actors, moved: [], removed: [], retailActors: Math.max(0, ...actors.map((a) => a.slot + 1)), ...over });

describe("tools", () => {
  it.each<[string, Parameters<typeof toolReason>, string | null]>([
    ["select always", ["select", { readOnly: true, variantOf: null }], null],
    ["read-only leaves only Select", ["move", { readOnly: true, variantOf: null }], "The project is read-only"],
    ["the kit's tools", ["sculpt", { readOnly: false, variantOf: null }], null],
    ["the kit on a variant", ["kit", { readOnly: false, variantOf: 39 }], null],
    ["move on a variant", ["move", { readOnly: false, variantOf: 39 }], "on a variant; actors, doors and scenes are chunk 39's"],
    ["ground on a variant", ["ground", { readOnly: false, variantOf: 39 }], "on a variant; change its ground with the kit, Pieces and the Height and Zone brushes"],
    ["move", ["move", { readOnly: false, variantOf: null }], null],
    ["place", ["place", { readOnly: false, variantOf: null }], null],
  ])("%s", (_, args, want) => expect(toolReason(...args)).toBe(want));
  it("letters choose tools, not with Ctrl, Meta or Alt", () => {
    const k = (key: string, ctrlKey = false) => toolForKey({ key, ctrlKey, metaKey: false, altKey: false });
    expect([k("m"), k("V"), k("k"), k("x"), k("m", true)]).toEqual(["move", "select", "kit", null, null]);
  });
});

describe("map geometry and zoom", () => {
  it("points, pixels and cells", () => {
    expect(toMap(WHOLE_CHUNK, -2048, 2048)).toEqual([10, 30]);
    expect(toMap(WHOLE_CHUNK, 0, 0)).toEqual([330, 350]);
    expect(fromMap(WHOLE_CHUNK, 330, 350)).toEqual({ x: 0, z: 0 });
    expect(fromMap(WHOLE_CHUNK, 330, 43)).toBeNull();
    expect(fromMap(WHOLE_CHUNK, 650, 100)).toBeNull();
    expect(cellAt(-2048, -2048)).toEqual([0, 0]);
    expect(cellAt(2047, 2047)).toEqual([127, 127]);
    expect(cellAt(2048, 0)).toBeNull();
  });
  it("an interior's frame fits its ground plan inside the chunk", () => {
    expect(frameFor(39, [-100, -100, 100, 100])).toEqual(WHOLE_CHUNK);
    expect(frameFor(400, null)).toEqual(WHOLE_CHUNK);
    expect(frameFor(400, [-100, -100, 100, 100])).toEqual({ left: -256, top: 256, span: 512 });
    expect(frameFor(400, [1000, 1000, 2000, 1900])).toEqual({ left: 2048 - 1152, top: 2016, span: 1152 });
  });
  it.each<[number, number, number]>([
    [1, -108.2, 2.95 > 0 ? 3 : 0],
    [2, 0, 2],
    [8, -100, 8],
    [1, 100, 1],
  ])("wheel from %s by %s → %s", (zoom, dy, want) => expect(wheelZoom(zoom, dy)).toBe(want));
  it("a wheel to 2.95 takes level 3; the buttons step the levels and stop at the ends", () => {
    expect(wheelZoom(2.95, 0)).toBe(3);
    expect([stepZoom(1, 1), stepZoom(1.5, -1), stepZoom(8, 1), stepZoom(1, -1), stepZoom(2.2, 1)]).toEqual([1.5, 1, 8, 1, 3]);
    expect(zoomFrame(WHOLE_CHUNK, 2, -2048, 2048)).toEqual({ left: -2048, top: 2048, span: 2048 });
    expect(zoomFrame(WHOLE_CHUNK, 4, 0, 0)).toEqual({ left: -512, top: 512, span: 1024 });
  });
});

describe("layers", () => {
  it("the collision legend says what grey and the hatch mean, with the chunk's height range", () => {
    expect(collisionLegend(Int16Array.from([-300, -100, -1]))).toBe(
      "Grey is the walk height: black the highest (−300), white the lowest (−1). Cells at −1, or 0 and above, have no ground. Hatched cells are walls the Knight can't walk onto.",
    );
    expect(collisionLegend(new Int16Array(4).fill(-100))).toBe("Every cell has the same height, so the picture is black. Hatched cells are walls the Knight can't walk onto.");
    expect(collisionLegend(null)).toMatch(/^Every cell has the same height/);
    expect(collisionLegend(Int16Array.from([-300, -100]))).toBe("Grey is the walk height: black the highest (−300), white the lowest (−100). Hatched cells are walls the Knight can't walk onto.");
  });
  it.each<[Parameters<typeof emptyMapNote>[0], Parameters<typeof emptyMapNote>[1], string | null]>([
    ["drawn", "level", null],
    ["none", "drawn", null],
    ["none", "level", "This chunk has no geometry to draw from above and every cell is at the same height, so the map is black."],
    ["off", "level", "The Mesh layer is off and every cell is at the same height, so the map is black."],
    ["none", "off", "This chunk has no geometry to draw from above and the Collision layer is off, so the map is black."],
    ["outlines", "level", "Groups draws only polygon outlines, few on this chunk, and every cell is at the same height, so the map is black."],
    ["outlines", "off", "Groups draws only polygon outlines, few on this chunk, and the Collision layer is off, so the map is black."],
    ["outlines", "drawn", null],
  ])("a map with mesh %s and collision %s says %s", (mesh, collision, note) => {
    expect(emptyMapNote(mesh, collision)).toBe(note);
  });
  it("a Groups picture's lit share counts every pixel that isn't its dark background", () => {
    const picture = (lit: [number, number, number][], dark: number) => Uint8Array.from([...lit.flatMap((c) => [...c, 255]), ...Array.from({ length: dark }, () => [20, 20, 20, 255]).flat()]);
    expect(outlineShare(picture([], 100))).toBe(0);
    // A red line, and a colour a single channel off the background, each count.
    expect(outlineShare(picture([[255, 64, 64], [20, 21, 20]], 98))).toBeCloseTo(0.02);
    expect(outlineShare(picture([[20, 20, 19]], 0))).toBe(1);
    expect(outlineShare(new Uint8Array(0))).toBe(0);
  });
  it("a chunk is level when every cell has one height", () => {
    expect(levelChunk(new Int16Array(4).fill(-100))).toBe(true);
    expect(levelChunk(Int16Array.from([-100, -99]))).toBe(false);
  });
  it.each<[number, string | null, string]>([
    [0, null, "0 · no area"],
    [68, "#fbbf24", "68 · encounters (7,10),(10,7)"],
    [240, "#f97316", "240 · encounters 28, 38, 49"],
    [33, "#a78bfa", "33 · water-bug dock"],
    [66, "#fbbf24", "66 · encounter zone"],
    [67, "#f97316", "67 · encounter zone"],
    [5, "#22d3ee", "5 · area id"],
    [250, "#60a5fa", "250 · area id"],
  ])("zone %s", (v, colour, name) => expect(zoneColour(v)).toEqual({ colour, name }));
  it("the collision picture spans black to white, all black when flat", () => {
    expect(Array.from(collisionGreys([-200, -100, 0]))).toEqual([0, 128, 255]);
    expect(Array.from(collisionGreys([-64, -64]))).toEqual([0, 0]);
  });
});

describe("actors", () => {
  const flags = [0x50];
  it("the rung in force is the first whose flag is set or 0", () => {
    expect(activeRung([place(1, 1, 0x60, 10), place(2, 2, 0x50, 20), place(3, 3, 0, 30)], flags)?.at).toBe(20);
    expect(activeRung([place(1, 1, 0x60, 10)], flags)).toBeNull();
  });
  it("the starting actor", () => {
    const party = actor(0, [place(0, 0)], { party: true });
    const hidden = actor(2, [{ at: 1, cond: 0, body: { kind: "absent" }, walk: [] }]);
    const r = roster([party, hidden, actor(3, [place(1, 1)]), actor(5, [place(2, 2)])]);
    expect(startingActor(39, r, [], null)).toBe(5);
    expect(startingActor(1, r, [], null)).toBe(3);
    expect(startingActor(1, r, [], 2)).toBe(2);
    expect(startingActor(1, roster([party]), [], null)).toBe(0);
  });
  it.each<[string, EditorActor, Partial<EditorRoster>, string | null]>([
    ["the party", actor(0, [place(0, 0)], { party: true }), {}, "The Knight and the Baby face the way the door, warp or start that brings them here says."],
    ["an examine spot", actor(3, [place(0, 0)], { look: { model: null, poses: null, kind: 0x14, shadow: 0 } }), {}, "The game never reads an examine spot's facing; a bed's wake-up spot is in its script."],
    ["taken out", actor(3, [place(0, 0)]), { removed: [3] }, "A3 is taken out of the game. Put it back to turn it."],
    ["absent", actor(3, [{ at: 1, cond: 0, body: { kind: "absent" }, walk: [] }]), {}, "A3 isn't on the map in Chapter 1. Turn it in a story state where it stands."],
    ["on arrival", actor(3, [{ at: 1, cond: 0, body: { kind: "arrival" }, walk: [] }]), {}, "A3 only appears on a matching arrival in Chapter 1. Turn it in a story state where it stands."],
    ["standing", actor(3, [place(0, 0)]), {}, null],
  ])("turning %s", (_, a, over, want) => expect(turnReason(a, roster([a], over), [], "Chapter 1")).toBe(want));
  it("lists the project's edits against retail after a reload, a session move standing for the saved one", () => {
    const p = (x: number, z: number) => ({ x, h: -100, z, dir: 0 });
    const r = roster([actor(3, [place(0, 0)]), actor(5, [place(0, 0)]), actor(7, [place(0, 0)])], {
      moved: [
        { slot: 3, at: 100, place: p(64, 0), retail: p(0, 0) },
        { slot: 3, at: 120, place: p(64, 32), retail: p(0, 32) },
        { slot: 5, at: 100, place: p(-32, 0), retail: p(0, 0) },
      ],
      removed: [7],
    });
    // Reloaded: nothing in the session, the project's three edits listed.
    expect(retailEdits(r, []).map((e) => [e.label, e.target, e.actor])).toEqual([
      ["A3 moved", "(0, 0) → (64, 0)", 3],
      ["A5 moved", "(0, 0) → (−32, 0)", 5],
      ["A7 taken out", "not in the game", 7],
    ]);
    const again = { kind: "move" as const, actor: 5, pack: 4, branch: 100, from: p(-32, 0), to: p(-64, 0), linked: [], label: "A5 moved", target: "A5" };
    expect(retailEdits(r, [again]).map((e) => e.label)).toEqual(["A3 moved", "A7 taken out", "A5 moved"]);
    expect(retailEdits(null, [])).toEqual([]);
  });
  it("lists the actors the project added at home on the chunk, not those of another chunk of the pack", () => {
    const copy = actor(5, [place(64, -32)], { home: 2 });
    const hidden = actor(6, [{ at: 1, cond: 0, body: { kind: "absent" }, walk: [] }], { home: 2 });
    const elsewhere = actor(7, [place(0, 0)], { home: 1 });
    const r = roster([actor(3, [place(0, 0)], { home: 2 }), copy, hidden, elsewhere], { chunk: 2, retailActors: 5 });
    expect(retailEdits(r, []).map((e) => [e.label, e.target, e.actor])).toEqual([
      ["A5 added", "(64, −32)", 5],
      ["A6 added", "hidden", 6],
    ]);
  });
  it("lists the project's layer cells and trigger records against retail, leaving out what this session paints or moves", () => {
    const retailHeights = new Int16Array(16384).fill(-100);
    const heights = retailHeights.slice();
    for (const c of [5, 6, 7]) heights[c] = -60;
    const retailZones = new Uint8Array(16384);
    const zones = retailZones.slice();
    zones[9] = 68;
    const row = (over: Partial<TriggerRow>): TriggerRow => ({ kind: "door", at: 0, x: 0, z: 0, retail: null, added: null, to: 2, ...over });
    const reply: TriggersReply = {
      chunk: 2,
      pack: 4,
      groups: [
        { pass: 0, at: 10, active: 0, rungs: [{ at: 12, flag: 0, active: true, records: [row({ at: 100, x: 64, z: 32, retail: [0, 32] }), row({ at: 120 }), row({ at: 140, x: -600, z: 600, added: 0 })] }] },
        { pass: 1, at: 20, active: 0, rungs: [{ at: 22, flag: 0, active: true, records: [row({ at: 160, x: -600, z: 600, added: 0 }), row({ at: 180, x: 28672, z: 28672, retail: [8, 8] })] }] },
      ],
    };
    const saved = { layers: { heights, zones, retailHeights, retailZones }, triggers: triggerItems(reply) };
    // Reloaded: nothing in the session, three kinds of saved edit listed.
    expect(retailEdits(roster([]), [], saved).map((e) => [e.label, e.target, e.trigger])).toEqual([
      ["Walk heights: 3 cells changed", "layer A, saved in the project", null],
      ["Zones: 1 cell changed", "layer B, saved in the project", null],
      ["Door → chunk 2 moved", "(0, 32) → (64, 32)", 100],
      ["Door → chunk 2 added", "(−600, 600)", 140],
      ["Door → chunk 2 taken out", "(8, 8) → not in the game", 180],
    ]);
    // This session's stroke over two of the cells and its move of a record stand for the saved ones.
    const stroke = { kind: "paint" as const, layer: "A" as const, changes: [5, 6].map((cell) => ({ cell, from: -100, to: -60 })), label: "2 cells set to -60", target: "chunk/2" };
    const drag = { kind: "trigger" as const, pack: 4, moves: [{ at: 100, from: { x: 0, z: 32 }, to: { x: 64, z: 32 } }], label: "Door → chunk 2 moved", target: "Door → chunk 2" };
    expect(retailEdits(roster([]), [stroke, drag], saved).map((e) => [e.label, e.trigger])).toEqual([
      ["Walk heights: 1 cell changed", null],
      ["Zones: 1 cell changed", null],
      ["Door → chunk 2 added", 140],
      ["Door → chunk 2 taken out", 180],
      ["2 cells set to -60", null],
      ["Door → chunk 2 moved", 100],
    ]);
    // A new area has no disc layers to hold its own to.
    expect(retailEdits(roster([]), [], { layers: null, triggers: [] })).toEqual([]);
  });
  it("lists the chunk file's and the kit scene's differences, a session kit edit standing for the saved line of what it changes", () => {
    const change = (part: ChunkChange["part"], label: string, placement: string | null = null): ChunkChange => ({ part, label, target: placement ? "chunk 1" : "saved in the project", placement });
    const changes = [
      change("geometry", "Geometry: 51 polygons added"),
      change("texels", "Texture page: 900 texels changed"),
      change("placement", "Cottage placed at cell 20, 20", "h1"),
      change("placement", "Rock placed at cell 3, 3", "r1"),
      change("pieces", "Baked pieces: 1 moved"),
      change("sculpt", "Ground sculpted: 4 points raised or lowered"),
    ];
    const saved = { layers: null, triggers: [], changes };
    // Restarted: every line of the project's chunk, none selecting anything.
    expect(retailEdits(roster([]), [], saved).map((e) => [e.label, e.actor, e.trigger])).toEqual(changes.map((c) => [c.label, null, null]));
    // In the session that placed the cottage and moved a piece: its entries stand for those lines, the count stays.
    const cottage = { id: "h1", prefab: "house-cottage", col: 20, row: 20, rot: 0, lift: 0 };
    const rock = { id: "r1", prefab: "stock-rock", col: 3, row: 3, rot: 0, lift: 0 };
    const placed = { kind: "place" as const, label: "Cottage placed at cell 20, 20", target: "chunk 1", data: { before: [rock], after: [rock, cottage] } };
    const piece = { kind: "piece" as const, label: "House moved 1 cell east", target: "chunk 1", data: { before: [rock, cottage], after: [rock, cottage] } };
    expect(retailEdits(roster([]), [placed, piece], saved).map((e) => e.label)).toEqual([
      "Geometry: 51 polygons added",
      "Texture page: 900 texels changed",
      "Rock placed at cell 3, 3",
      "Ground sculpted: 4 points raised or lowered",
      "Cottage placed at cell 20, 20",
      "House moved 1 cell east",
    ]);
  });
  it("the map takes its room; the game camera stands beside or under it, or folds where it costs the map too much", () => {
    const canvas = { width: 660, height: 670 };
    const camera = { width: 150, height: 180 };
    // A wide room: the box stands beside the map's lower right corner, the map whole.
    expect(mapRoom({ width: 1000, height: 700 }, canvas, camera, false)).toEqual({ scale: 1, costly: false, folded: false, cameraAt: { left: 668, top: 490 } });
    // A tall room: under the map's right corner.
    const tall = mapRoom({ width: 660, height: 900 }, canvas, camera, false);
    expect(tall).toEqual({ scale: 1, costly: false, folded: false, cameraAt: { left: 510, top: 678 } });
    // A small room: folded, the map takes it all; opened, the box gets its room back.
    const small = mapRoom({ width: 340, height: 330 }, canvas, camera, false);
    expect([small.costly, small.folded, small.scale]).toEqual([true, true, 330 / 670]);
    const opened = mapRoom({ width: 340, height: 330 }, canvas, camera, true);
    expect([opened.costly, opened.folded, opened.scale]).toEqual([true, false, (340 - 158) / 660]);
    // A box with nothing to show folds even where it would fit; opened, it stands where it fits.
    expect(mapRoom({ width: 1000, height: 700 }, canvas, camera, false, true)).toEqual({ scale: 1, costly: true, folded: true, cameraAt: { left: 668, top: 490 } });
    expect(mapRoom({ width: 1000, height: 700 }, canvas, camera, true, true)).toEqual({ scale: 1, costly: true, folded: false, cameraAt: { left: 668, top: 490 } });
    // No box (the Game camera view) and a room not measured yet.
    expect(mapRoom({ width: 340, height: 330 }, canvas, null, false).scale).toBe(330 / 670);
    expect(mapRoom({ width: 0, height: 0 }, canvas, camera, false).scale).toBe(1);
  });
  it.each<[string, number[], string]>([
    ["none", [0, 0, 0], "No cell here takes a door: the Knight stands nowhere on this chunk."],
    ["some", [1, 0, 1], "Blue cells take a door (2 of 3): the Knight stands within 32 of them."],
  ])("the Door tool's legend, %s", (_, cells, want) => expect(doorCellsLegend(cells)).toBe(want));
  it("R takes the nearest facing and one step on", () => {
    expect([turnFacing(0, 1), turnFacing(0, -1), turnFacing(700, 1), turnFacing(3800, 1)]).toEqual([512, 3584, 1024, 0]);
  });
});

describe("doors and texts", () => {
  it("a door at cell (0, 0) facing south lands 96 units ahead", () => {
    expect(doorEnd(0, 0, 4)).toEqual({ x: -2032, z: -2032, landing: [-2032, -2128] });
    expect(doorEnd(0, 0, 2).landing).toEqual([-1936, -2032]);
  });
  it.each([
    ["the chunk it names", 5, true],
    ["a chunk whose number starts alike", 50, false],
    ["a chunk it names as one that can take the door", 7, false],
  ])("a refusal of a packless chunk is about %s", (_, chunk, about) => {
    const said = "Chunk 5 has no NPC pack of its own (the game keeps the pack of the chunk the Knight came from), so a door there would be missing on some visits; put it on a chunk that has a pack, such as chunk 2 or 7.";
    expect(doorRefusedOn(said, chunk)).toBe(about);
  });
  it("the door tool's line and the reach notice", () => {
    expect(doorHint(null, 2)).toMatch(/^Click a cell for one door/);
    expect(doorHint({ chunk: 2, x: 0, z: 0, facing: 4, cell: [64, 64] }, 2)).toBe("First door: chunk 2 · cell 64, 64. Click the other door here, or open the chunk it leads to.");
    expect(doorHint({ chunk: 2, x: 0, z: 0, facing: 4, cell: [64, 64] }, 3)).toBe("First door: chunk 2 · cell 64, 64. Click where the door back to chunk 2 goes.");
    expect(reachText({ kind: "reaches" }, 0, 0)).toBeNull();
    expect(reachText({ kind: "far", gap: 80, nearest: { x: -96, z: 32 } }, -16, 16)).toBe(
      "Walls keep him 80 units from a box at (−16, 16); it fires within 32. The nearest he stands is (−96, 32): put the door there or next to it.",
    );
    expect(reachText({ kind: "nofloor" }, -16, 16)).toBe("There is no floor he can stand on near (−16, 16).");
    expect(packsText([4, 7])).toBe("npc/4 and npc/7");
  });
  it("trail and address", () => {
    expect([chunkTrail(39, null), chunkTrail(1330, null), chunkTrail(1331, 39)]).toEqual(["chunk 39", "chunk 1330 · new area", "chunk 1331 · variant of 39"]);
    expect([editChunk("39"), editChunk("523"), editChunk("524"), editChunk("1328"), editChunk("-1"), editChunk(null)]).toEqual([39, 523, null, 1328, null, null]);
  });
});

describe("the Groups picture's labels", () => {
  it("label each group with polygons by its index at its centre", () => {
    const groups = [
      { index: 0, centre: [-1024, -40, 512] as [number, number, number], count: 12 },
      { index: 1, centre: [0, 0, 0] as [number, number, number], count: 0 },
      { index: 7, centre: [300, 5, -2000] as [number, number, number], count: 1 },
    ];
    expect(groupLabels(groups)).toEqual([
      { text: "0", x: -1024, z: 512 },
      { text: "7", x: 300, z: -2000 },
    ]);
    expect(groupLabels([])).toEqual([]);
  });
});
