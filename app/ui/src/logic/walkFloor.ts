// Where the Knight can stand in a chunk, from its walk heights alone: the
// page's copy of the back end's walk map (floor, wall tops, no ground; the
// standable fine points 16 units apart), so the Move tool, the Door tool and
// the status bar can answer at once. The back end's own answers on a set of
// height layers sit in testdata/page_vectors.json (written by
// tw_make_page_vectors), and the tests hold this module to them cell by cell.

export const SIDE = 128;
export const CELLS = SIDE * SIDE;

export type CellKind = "floor" | "wall" | "none";

export interface WalkFloor {
  heights: Int16Array;
  /** 0 floor, 1 wall top, 2 no ground, per cell. */
  kinds: Uint8Array;
  /** Per cell, which of its four fine points stand (1 low x low z, 2 high x, 4 high z, 8 both). */
  stand: Uint8Array;
  overworld: boolean;
}

export const isOverworld = (chunk: number) => chunk < 324;
/** A cell has floor when its height is −2 or less. */
export const hasFloor = (h: number) => h <= -2;

const KIND_NAMES: CellKind[] = ["floor", "wall", "none"];
export const kindAt = (f: WalkFloor, cell: number): CellKind => KIND_NAMES[f.kinds[cell]];

/** Cell of a chunk-local point, or null outside the chunk. */
export function cellOf(x: number, z: number): number | null {
  if (x < -2048 || x > 2047 || z < -2048 || z > 2047) return null;
  return ((z + 2048) >> 5) * SIDE + ((x + 2048) >> 5);
}

/** Anchors are chunk-local (x, z) points (entry points): a raised region holding one stays floor. */
export function buildWalkFloor(chunk: number, heights: ArrayLike<number>, anchors: readonly { x: number; z: number }[] = []): WalkFloor {
  const h = new Int16Array(CELLS).fill(-1);
  for (let i = 0; i < Math.min(CELLS, heights.length); i++) h[i] = heights[i];
  const overworld = isOverworld(chunk);
  const floor = new Uint8Array(CELLS);
  for (let c = 0; c < CELLS; c++) floor[c] = hasFloor(h[c]) ? 1 : 0;
  // Floor regions: floor cells joined across steps of at most 32.
  const region = new Int32Array(CELLS).fill(-1);
  let regions = 0;
  const queue = new Int32Array(CELLS);
  for (let start = 0; start < CELLS; start++) {
    if (!floor[start] || region[start] >= 0) continue;
    const id = regions++;
    let head = 0;
    let tail = 0;
    queue[tail++] = start;
    region[start] = id;
    while (head < tail) {
      const c = queue[head++];
      const col = c % SIDE;
      const row = (c / SIDE) | 0;
      const visit = (n: number) => {
        if (floor[n] && region[n] < 0 && Math.abs(h[n] - h[c]) <= 32) {
          region[n] = id;
          queue[tail++] = n;
        }
      };
      if (col > 0) visit(c - 1);
      if (col < SIDE - 1) visit(c + 1);
      if (row > 0) visit(c - SIDE);
      if (row < SIDE - 1) visit(c + SIDE);
    }
  }
  // Which way other regions lie from each region, and whether it meets the edge.
  const EDGE = 1;
  const BELOW = 2;
  const ABOVE = 4;
  const facts = new Uint8Array(regions);
  const pair = (a: number, b: number) => {
    const ra = region[a];
    const rb = region[b];
    if (ra === rb || ra < 0 || rb < 0) return;
    facts[ra] |= h[b] < h[a] ? BELOW : ABOVE;
    facts[rb] |= h[a] < h[b] ? BELOW : ABOVE;
  };
  for (let row = 0; row < SIDE; row++) {
    for (let col = 0; col < SIDE; col++) {
      const c = row * SIDE + col;
      if (col < SIDE - 1) pair(c, c + 1);
      if (row < SIDE - 1) pair(c, c + SIDE);
    }
  }
  for (let i = 0; i < SIDE; i++) {
    for (const c of [i, (SIDE - 1) * SIDE + i, i * SIDE, i * SIDE + SIDE - 1]) if (region[c] >= 0) facts[region[c]] |= EDGE;
  }
  const anchored = new Uint8Array(regions);
  for (const a of anchors) {
    const c = cellOf(a.x, a.z);
    if (c !== null && region[c] >= 0) anchored[region[c]] = 1;
  }
  const kinds = new Uint8Array(CELLS).fill(2);
  for (let c = 0; c < CELLS; c++) {
    const r = region[c];
    if (r < 0) continue;
    const f = facts[r];
    const wall = (f & ABOVE) !== 0 && (f & BELOW) === 0 && !(overworld && (f & EDGE) !== 0) && !anchored[r];
    kinds[c] = wall ? 1 : 0;
  }
  // Standable fine points: a floor cell's low corner stands when the cells
  // left of and above it have floor within 48 (outside counts only on the
  // overworld); the others also look right and below.
  const close = (a: number, b: number) => floor[a] && floor[b] && Math.abs(h[a] - h[b]) <= 48;
  const stand = new Uint8Array(CELLS);
  for (let c = 0; c < CELLS; c++) {
    if (kinds[c] !== 0) continue;
    const col = c % SIDE;
    const row = (c / SIDE) | 0;
    const left = col > 0 ? close(c - 1, c) : overworld;
    const up = row > 0 ? close(c - SIDE, c) : overworld;
    if (!(left && up)) continue;
    const right = col < SIDE - 1 ? close(c, c + 1) : overworld;
    const down = row < SIDE - 1 ? close(c, c + SIDE) : overworld;
    stand[c] = 1 | (right ? 2 : 0) | (down ? 4 : 0) | (right && down ? 8 : 0);
  }
  return { heights: h, kinds, stand, overworld };
}

/** Whether the fine point (fx, fz), 0 to 255 each, can be stood on. */
export function finePointStands(f: WalkFloor, fx: number, fz: number): boolean {
  const bit = 1 << ((fx & 1) + 2 * (fz & 1));
  return (f.stand[(fz >> 1) * SIDE + (fx >> 1)] & bit) !== 0;
}

const down16 = (v: number) => Math.floor(v / 16) * 16;
const up16 = (v: number) => Math.ceil(v / 16) * 16;

/** The nearest standable point within `radius` (by the larger axis distance, ties by the sum). */
export function nearestStandPoint(f: WalkFloor, x: number, z: number, radius: number): { x: number; z: number } | null {
  const x0 = up16(Math.max(x - radius, -2048));
  const x1 = down16(Math.min(x + radius, 2032));
  const z0 = up16(Math.max(z - radius, -2048));
  const z1 = down16(Math.min(z + radius, 2032));
  let best: { x: number; z: number } | null = null;
  let bestCheb = 0;
  let bestMan = 0;
  for (let pz = z0; pz <= z1; pz += 16) {
    for (let px = x0; px <= x1; px += 16) {
      const dx = Math.abs(px - x);
      const dz = Math.abs(pz - z);
      const cheb = Math.max(dx, dz);
      const man = dx + dz;
      if (best && (cheb > bestCheb || (cheb === bestCheb && man >= bestMan))) continue;
      if (!finePointStands(f, (px + 2048) >> 4, (pz + 2048) >> 4)) continue;
      best = { x: px, z: pz };
      bestCheb = cheb;
      bestMan = man;
    }
  }
  return best;
}

export type BoxReach =
  | { kind: "reaches" }
  | { kind: "outside" }
  | { kind: "far"; gap: number; nearest: { x: number; z: number } }
  | { kind: "nofloor" };

/** Whether a stand point lies within 32 units (each axis) of a point inside the chunk. */
function reachesBox(f: WalkFloor, x: number, z: number): boolean {
  const x0 = up16(Math.max(x, -2016) - 32);
  const x1 = down16(Math.min(x, 2000) + 32);
  const z0 = up16(Math.max(z, -2016) - 32);
  const z1 = down16(Math.min(z, 2000) + 32);
  for (let pz = z0; pz <= z1; pz += 16) for (let px = x0; px <= x1; px += 16) if (finePointStands(f, (px + 2048) >> 4, (pz + 2048) >> 4)) return true;
  return false;
}

/** Whether the Knight can stand within 32 units of a trigger box at (x, z), and when not, the nearest he stands. */
export function boxReach(f: WalkFloor, x: number, z: number): BoxReach {
  if (x < -2048 || x > 2047 || z < -2048 || z > 2047) return { kind: "outside" };
  if (reachesBox(f, x, z)) return { kind: "reaches" };
  const p = nearestStandPoint(f, x, z, 1024);
  if (!p) return { kind: "nofloor" };
  return { kind: "far", gap: Math.max(Math.abs(x - p.x), Math.abs(z - p.z)), nearest: p };
}

export type StandProbe =
  | { kind: "outside" }
  | { kind: "floor"; height: number }
  | { kind: "none"; height: number; col: number; row: number }
  | { kind: "wall"; height: number; col: number; row: number; climb: number | null };

/** The centre of a walk cell, where a door on it stands. */
const cellMiddle = (cell: number) => [(cell % SIDE) * 32 - 2048 + 16, ((cell / SIDE) | 0) * 32 - 2048 + 16] as const;

/**
 * Whether the Knight stands within reach of the middle of a cell: the one
 * rule behind the status bar's "walkable" and the Door tool, so a cell the bar
 * calls walkable always takes a door.
 */
export function cellReach(f: WalkFloor, cell: number): BoxReach {
  const [x, z] = cellMiddle(cell);
  return boxReach(f, x, z);
}

/** Whether a door can go on a cell: `cellReach` without seeking the nearest stand point. */
function takesDoor(f: WalkFloor, cell: number): boolean {
  const [x, z] = cellMiddle(cell);
  return reachesBox(f, x, z);
}

/** Per cell, 1 where a door can go (the Knight reaches its middle), else 0. */
export function doorCells(f: WalkFloor): Uint8Array {
  const out = new Uint8Array(CELLS);
  for (let cell = 0; cell < CELLS; cell++) if (takesDoor(f, cell)) out[cell] = 1;
  return out;
}

/** What lies under a point: the back end's probe of a walk cell. */
export function probeCell(f: WalkFloor, x: number, z: number): StandProbe {
  const cell = cellOf(x, z);
  if (cell === null) return { kind: "outside" };
  const col = cell % SIDE;
  const row = (cell / SIDE) | 0;
  const height = f.heights[cell];
  if (f.kinds[cell] === 0) return { kind: "floor", height };
  if (f.kinds[cell] === 2) return { kind: "none", height, col, row };
  // The least rise to a floor cell within 8 rings.
  let climb: number | null = null;
  for (let d = 1; d <= 8 && climb === null; d++) {
    for (let dr = -d; dr <= d; dr++) {
      for (let dc = -d; dc <= d; dc++) {
        if (Math.max(Math.abs(dr), Math.abs(dc)) !== d) continue;
        const r = row + dr;
        const c = col + dc;
        if (r < 0 || c < 0 || r >= SIDE || c >= SIDE) continue;
        const n = r * SIDE + c;
        if (f.kinds[n] !== 0) continue;
        const offer = f.heights[n] - height;
        if (climb === null || offer < climb) climb = offer;
      }
    }
  }
  return { kind: "wall", height, col, row, climb };
}

const minus = (n: number) => (n < 0 ? `−${-n}` : `${n}`);

export type StandTone = "ok" | "partial" | "blocked";

/** A floor cell the Knight steps onto whose middle he can't stand near. */
export const NARROW_TEXT = "too narrow · he can't stand within 32";

/** The status bar's stand text of a cell and its tone: walkable (ok or partial) only where a door can go. */
export function standText(f: WalkFloor, cell: number | null): { text: string; tone: StandTone } {
  if (cell === null) return { text: "outside the chunk", tone: "blocked" };
  const h = f.heights[cell];
  if (h === -1) return { text: "blocked · height −1", tone: "blocked" };
  const col = cell % SIDE;
  const row = (cell / SIDE) | 0;
  if (f.kinds[cell] === 2) return { text: `no ground · height ${minus(h)}`, tone: "blocked" };
  if (f.kinds[cell] === 1) {
    const p = probeCell(f, col * 32 - 2048 + 16, row * 32 - 2048 + 16);
    const climb = p.kind === "wall" ? p.climb : null;
    return { text: climb === null ? "wall · nothing climbs onto it" : `wall · ${minus(climb)} above the floor`, tone: "blocked" };
  }
  let inside = 0;
  let steps = 0;
  for (const [dc, dr] of [
    [-1, 0],
    [1, 0],
    [0, -1],
    [0, 1],
  ]) {
    const c = col + dc;
    const r = row + dr;
    if (c < 0 || r < 0 || c >= SIDE || r >= SIDE) continue;
    inside += 1;
    const n = f.heights[r * SIDE + c];
    if (n !== -1 && n < 0 && Math.abs(n - h) <= 32) steps += 1;
  }
  if (steps === 0) return { text: "isolated · no step ≤ 32", tone: "blocked" };
  // Floor he steps onto but too narrow to stand on anywhere near: not walkable.
  if (!takesDoor(f, cell)) return { text: NARROW_TEXT, tone: "blocked" };
  if (steps === inside) return { text: "walkable · step to neighbours ≤ 32", tone: "ok" };
  const walls = inside - steps;
  return { text: `walkable · ${walls} wall edge${walls === 1 ? "" : "s"}`, tone: "partial" };
}

/** Why an actor can't stand on a cell (the Move tool's drop test), or null when it can. */
export function dropRefusal(f: WalkFloor, x: number, z: number): string | null {
  const cell = cellOf(x, z);
  if (cell === null) return "outside the chunk";
  const s = standText(f, cell);
  return s.tone === "blocked" ? s.text : null;
}
