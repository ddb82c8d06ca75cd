// Memory cards made here from the public card format, for the browser tests.

export const BLOCK = 8192;
export const FRAME = 128;

/** Seals the directory frame at `at`: its last byte is the XOR of the others. */
export function sealFrame(card, at) {
  let x = 0;
  for (let i = 0; i < FRAME - 1; i++) x ^= card[at + i];
  card[at + FRAME - 1] = x;
}

/** A formatted card with no save on it: its header frame and 15 free directory frames. */
export function blankCard() {
  const card = new Uint8Array(128 * 1024);
  card.set([0x4d, 0x43], 0); // "MC"
  sealFrame(card, 0);
  for (let n = 1; n <= 15; n++) {
    const at = n * FRAME;
    card[at] = 0xa0;
    card[at + 8] = 0xff;
    card[at + 9] = 0xff;
    sealFrame(card, at);
  }
  return card;
}

/** A formatted card with one USA save of the game in block 1 (Knight, level 0). */
export function cardWithOneSave() {
  const card = blankCard();
  card.fill(0, FRAME, 2 * FRAME);
  new DataView(card.buffer).setUint32(FRAME, 0x51, true);
  new DataView(card.buffer).setUint32(FRAME + 4, BLOCK, true);
  card[FRAME + 8] = 0xff;
  card[FRAME + 9] = 0xff;
  card.set(new TextEncoder().encode("BASLUSP00811KNIGHT00"), FRAME + 10);
  sealFrame(card, FRAME);
  card.set([0x53, 0x43, 0x11], BLOCK); // "SC", one icon frame
  return card;
}
