import type { Picture } from "../ipc/textures";

/** A picture reply as an off-screen canvas another canvas can draw with drawImage (transparent pixels stay transparent). */
export function pictureCanvas(p: Picture): HTMLCanvasElement {
  const c = document.createElement("canvas");
  c.width = p.width;
  c.height = p.height;
  c.getContext("2d")!.putImageData(new ImageData(new Uint8ClampedArray(p.rgba), p.width, p.height), 0, 0);
  return c;
}
