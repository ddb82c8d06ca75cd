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
