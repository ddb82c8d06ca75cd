// The console's look, as numbers: the 224-line target, vertex snapping, the
// depth-table order with its near cut, blend runs, the 4 x 4 dither and the
// 5-bit colour cut. The GPU shaders use the same rules; these are the
// reference the pixel tests and the CPU-side ordering use.

export const CONSOLE_LINES = 224;
export const KEY_LIMIT = 12288;

const DITHER = [-4, 0, -3, 1, 2, -2, 3, -1, -3, 1, -4, 0, 3, -1, 2, -2];

export function targetSize(canvasWidth: number, canvasHeight: number): [number, number] {
  return [Math.round((CONSOLE_LINES * canvasWidth) / canvasHeight), CONSOLE_LINES];
}

// The dither offset at pixel (x, y), rows counted from the top.
export function ditherOffset(x: number, y: number): number {
  return DITHER[(y & 3) * 4 + (x & 3)];
}

// A channel 0-255 after the optional dither, clamped and cut to 5 bits and widened again.
export function quantise(c: number, offset = 0): number {
  const v = Math.min(255, Math.max(0, Math.floor(c + offset)));
  const q = Math.floor(v / 8);
  return 8 * q + Math.floor(q / 4);
}

// A corner's screen pixel from its view position.
export function snap(width: number, height: number, c: [number, number, number], focal: number): [number, number] {
  const z = Math.max(c[2], 1);
  return [Math.floor(width / 2 + (c[0] * focal) / z), Math.floor(height / 2 + (c[1] * focal) / z)];
}

// The polygon's depth-table key, or none when the console leaves it out: a
// corner at focal / 2 or nearer, back-facing, or a key outside 1..12287.
export function orderKey(
  view: Array<[number, number, number]>,
  screen: Array<[number, number]>,
  focal: number,
  otFar: boolean,
): number | null {
  if (view.some((c) => c[2] <= focal / 2)) return null;
  const [a, b, c] = screen;
  const cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  if (cross <= 0) return null;
  const zs = view.map((v) => v[2]);
  const z = otFar ? Math.max(...zs) : Math.min(...zs);
  const key = Math.floor(z) & ~3;
  return key <= 0 || key >= KEY_LIMIT ? null : key;
}

// Drawing order: the largest key first, equal keys the higher index first.
export function drawOrder(keys: Array<number | null>): number[] {
  const order: number[] = [];
  keys.forEach((k, i) => {
    if (k !== null) order.push(i);
  });
  return order.sort((i, j) => (keys[j] as number) - (keys[i] as number) || j - i);
}

export interface Run {
  start: number;
  end: number; // past the last
  semi: boolean;
  abr: number;
}

// Consecutive polygons of the order that agree in being semi-transparent
// and, when they are, in their rate.
export function blendRuns(order: number[], semi: (i: number) => boolean, abr: (i: number) => number): Run[] {
  const runs: Run[] = [];
  order.forEach((p, at) => {
    const s = semi(p);
    const r = s ? abr(p) : 0;
    const last = runs[runs.length - 1];
    if (last && last.semi === s && last.abr === r) last.end = at + 1;
    else runs.push({ start: at, end: at + 1, semi: s, abr: r });
  });
  return runs;
}

// A blend rate applied to one channel 0-255.
export function blend(abr: number, destination: number, source: number): number {
  const v = abr === 0 ? (destination + source) / 2 : abr === 1 ? destination + source : abr === 2 ? destination - source : destination + source / 4;
  return Math.min(255, Math.max(0, v));
}

// The draw group's colour: hue frac(group x 0.618034) in six sectors, each
// channel 64 + 191 x value.
export function groupColour(group: number): [number, number, number] {
  const h = ((group * 0.618034) % 1) * 6;
  const f = h - Math.floor(h);
  const sector = Math.floor(h) % 6;
  const rgb = [
    [1, f, 0],
    [1 - f, 1, 0],
    [0, 1, f],
    [0, 1 - f, 1],
    [f, 0, 1],
    [1, 0, 1 - f],
  ][sector];
  return [64 + 191 * rgb[0], 64 + 191 * rgb[1], 64 + 191 * rgb[2]];
}
