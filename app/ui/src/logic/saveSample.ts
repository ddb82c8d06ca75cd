// The browser preview's memory card: one save on block 1 with a made-up
// slot, so the Save editor can be looked at and tried without the editor.
// Nothing here is ever written anywhere.

import { decodeSlotView, editFromView, expectedSlot, flagWordCount, previewTitle } from "./saveModel";

export const SAMPLE_CARD_NAME = "card1.mcd";
export const SAMPLE_CARD_BYTES = 131072;
export const SAMPLE_SAVE_NAME = "BASLUSP00811KNIGHT00";
/** The rubies of the change the preview's editor starts with. */
export const SAMPLE_RUBIES = 50000;

/** The sample slot: the Knight and the Baby at level 1 on map 329 at save point 9, with three key items and a fresh body sum. */
export function sampleSlot(): Uint8Array {
  const s = new Uint8Array(0x300);
  const dv = new DataView(s.buffer);
  const text = (value: string, at: number) => s.set(new TextEncoder().encode(value), at);
  text("Knight", 0x174);
  text("Baby", 0x19c);
  text("Knight", 0x008);
  dv.setUint32(0x078, 104, true);
  dv.setUint32(0x0fc, 17892, true);
  dv.setUint32(0x004, 17892, true);
  dv.setUint32(0x100, 224, true);
  dv.setUint16(0x088, 329, true);
  s[0x123] = 9;
  s[0x028] = 9;
  // Both party members at level 1, with their HP and PP full.
  for (const [at, hp, pp] of [
    [0x174, 18, 5],
    [0x19c, 12, 8],
  ]) {
    dv.setUint16(at + 12, hp, true);
    dv.setUint16(at + 14, pp, true);
    dv.setUint16(at + 16, hp, true);
    dv.setUint16(at + 18, pp, true);
    dv.setUint16(at + 20, 1, true);
  }
  dv.setUint16(0x002, 1, true);
  // Three key items.
  [3, 7, 12].forEach((id, k) => {
    s[0x124 + 2 * k] = 1;
    s[0x125 + 2 * k] = id;
  });
  return expectedSlot(s, editFromView(decodeSlotView(s, flagWordCount(null))));
}

/** A 16 × 16 RGBA frame: a shield whose face shifts colour from frame to frame. */
function iconFrame(k: number): number[] {
  const out: number[] = [];
  const face = [
    [70, 110, 200],
    [90, 130, 220],
    [110, 150, 240],
  ][k];
  for (let y = 0; y < 16; y++) {
    for (let x = 0; x < 16; x++) {
      const half = y < 9 ? 6 : Math.max(0, 6 - (y - 8));
      const inside = y >= 1 && y <= 14 && Math.abs(x - 7.5) <= half + 0.5;
      const rim = inside && (y === 1 || Math.abs(x - 7.5) > half - 0.5);
      const [r, g, b] = !inside ? [0, 0, 0] : rim ? [230, 200, 90] : face;
      out.push(r, g, b, inside ? 255 : 0);
    }
  }
  return out;
}

/** The sample card as `save_card_read` answers it: block 1 holds the save, blocks 2 to 15 are free. */
export function sampleCard() {
  const slot = sampleSlot();
  return {
    headerOk: true,
    directory: Array.from({ length: 15 }, (_, i) =>
      i === 0 ? { block: 1, state: 0x51, name: SAMPLE_SAVE_NAME, checksum: 0x2d, checksumOk: true } : { block: i + 1, state: 0xa0, name: "", checksum: 0xa0, checksumOk: true },
    ),
    saves: [
      {
        block: 1,
        fileName: SAMPLE_SAVE_NAME,
        fileNo: 0,
        slot: Array.from(slot),
        titleFw: previewTitle(editFromView(decodeSlotView(slot, flagWordCount(null))), 0),
        iconFrames: [0, 1, 2].map(iconFrame),
        headerOk: true,
        backupOk: true,
        backupEqual: true,
        headerMagic: 0x58285592,
        headerVersion: 0x100,
        headerSum: 0x1c4a,
      },
    ],
  };
}
