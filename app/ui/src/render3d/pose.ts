// Pose frames added to a mesh's rest shape, as the console adds them (16-bit
// fixed point) or smoothly for in-between frames.

import type { PoseBlock } from "./blob";

// Vertices after pose A at weight A and pose B at weight B (poses from 1, 0
// none; weights in 1/256). A = B applies that pose once at full weight.
export function applyPoses(
  rest: Int16Array,
  vertexCount: number,
  block: PoseBlock,
  a: number,
  wa: number,
  b: number,
  wb: number,
  integer: boolean,
): Float32Array | Int16Array {
  const out = integer ? new Int16Array(rest) : new Float32Array(rest);
  const steps: Array<[number, number]> = a === b ? [[a, 256]] : [[a, wa], [b, wb]];
  for (const [n, w] of steps) {
    const pose = n > 0 && w !== 0 ? block.poses[n - 1] : undefined;
    if (!pose) continue;
    for (let i = 0; i < pose.count && pose.first + i < vertexCount; i++) {
      for (let c = 0; c < 3; c++) {
        const at = 4 * (pose.first + i) + c;
        const d = pose.deltas[3 * i + c];
        // Int16Array stores wrap to 16 bits as the console's registers do.
        out[at] = integer ? out[at] + ((d * w * 16) >> 12) : out[at] + (d * w) / 256;
      }
    }
  }
  return out;
}
