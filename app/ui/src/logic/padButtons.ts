// The PlayStation pad's buttons, in the order every list of them keeps, with
// their bit in the pad word, default key code (a keyboard event's `code`) and
// default gamepad button. The back end holds the same table; both are tested
// against app/ui/testdata/pad_buttons.json.

export interface PadButton {
  name: string;
  value: number;
  key: string;
  gamepad: string;
}

export const PAD_BUTTONS: readonly PadButton[] = [
  { name: "up", value: 0x0010, key: "ArrowUp", gamepad: "dpadUp" },
  { name: "down", value: 0x0040, key: "ArrowDown", gamepad: "dpadDown" },
  { name: "left", value: 0x0080, key: "ArrowLeft", gamepad: "dpadLeft" },
  { name: "right", value: 0x0020, key: "ArrowRight", gamepad: "dpadRight" },
  { name: "cross", value: 0x4000, key: "KeyX", gamepad: "south" },
  { name: "circle", value: 0x2000, key: "KeyC", gamepad: "east" },
  { name: "square", value: 0x8000, key: "KeyZ", gamepad: "west" },
  { name: "triangle", value: 0x1000, key: "KeyS", gamepad: "north" },
  { name: "l1", value: 0x0400, key: "KeyQ", gamepad: "leftShoulder" },
  { name: "r1", value: 0x0800, key: "KeyW", gamepad: "rightShoulder" },
  { name: "l2", value: 0x0100, key: "Digit1", gamepad: "leftTrigger" },
  { name: "r2", value: 0x0200, key: "Digit2", gamepad: "rightTrigger" },
  { name: "start", value: 0x0008, key: "Enter", gamepad: "start" },
  { name: "select", value: 0x0001, key: "Backspace", gamepad: "select" },
];

// Button name → key code.
export type KeyBindings = Readonly<Record<string, string>>;

export const DEFAULT_KEYS: KeyBindings = Object.fromEntries(PAD_BUTTONS.map((b) => [b.name, b.key]));
// Button name → gamepad button name.
export const DEFAULT_GAMEPAD: KeyBindings = Object.fromEntries(PAD_BUTTONS.map((b) => [b.name, b.gamepad]));

/**
 * The bindings after `button` takes `value`: a button that had that value
 * takes the first button's old one, so the two swap.
 */
export function rebind(bindings: KeyBindings, button: string, value: string): Record<string, string> {
  const out: Record<string, string> = { ...bindings };
  const old = out[button];
  for (const [other, v] of Object.entries(out)) {
    if (other !== button && v === value && old !== undefined) out[other] = old;
  }
  out[button] = value;
  return out;
}

// Key code → the OR of the bits of every button bound to it; a button the
// bindings leave out keeps its default key.
export function keyBits(keys: KeyBindings): Map<string, number> {
  const bits = new Map<string, number>();
  for (const b of PAD_BUTTONS) {
    const code = keys[b.name] ?? b.key;
    bits.set(code, (bits.get(code) ?? 0) | b.value);
  }
  return bits;
}

// The pad word after a key goes down or up.
export function applyKey(word: number, bits: ReadonlyMap<string, number>, code: string, down: boolean): number {
  const b = bits.get(code) ?? 0;
  return down ? word | b : word & ~b & 0xffff;
}
