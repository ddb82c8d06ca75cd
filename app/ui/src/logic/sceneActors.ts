// The Scenes page's actors through the game's camera: each drawn with its
// model posed as the frame records it (the pose it holds blended towards the
// next by the frame's weight), or as a stick when it has no model or its
// model can't be read, with the sentence saying which and why.

import type { FixedView } from "../render3d/renderer";
import type { FrameActor, FrameCamera } from "./scenePlayback";
import { projectPoint } from "./sceneView";

/** How far the renderer draws from the camera: past the game's 16-bit world. */
export const FAR = 65536;

/**
 * The renderer's view of a frame's camera. A point p is seen at rotation × p +
 * translation, so the axes are the rotation's rows and the eye is the point
 * the camera maps to its origin; the near plane is where the game stops
 * drawing (half the projection distance). Null when the rotation can't be
 * inverted.
 */
export function cameraView(c: FrameCamera): FixedView | null {
  const r = c.rotation;
  const row = (i: number): [number, number, number] => [r[3 * i], r[3 * i + 1], r[3 * i + 2]];
  const [a, b, d] = [row(0), row(1), row(2)];
  const cross = (u: number[], v: number[]): [number, number, number] => [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]];
  // The inverse's columns are the rows' cross products over the determinant.
  const [bd, da, ab] = [cross(b, d), cross(d, a), cross(a, b)];
  const det = a[0] * bd[0] + a[1] * bd[1] + a[2] * bd[2];
  if (!Number.isFinite(det) || Math.abs(det) < 1e-6) return null;
  const t = c.translation;
  const eye: [number, number, number] = [0, 1, 2].map((k) => -(bd[k] * t[0] + da[k] * t[1] + ab[k] * t[2]) / det) as [number, number, number];
  return { eye, right: a, down: b, forward: d, near: Math.max(1, c.projection / 2), far: FAR };
}

/** The renderer's turn about the vertical for a 12-bit facing (0 along +z, 1024 along +x). */
export const facingTurn = (facing: number) => ((facing & 0xfff) / 4096) * 2 * Math.PI;

/** The two poses a model is drawn with and their weights in 1/256: the pose it holds less the blend, the one it blends towards at the blend. */
export function poseMix(a: Pick<FrameActor, "pose" | "targetPose" | "blend">): { a: number; wa: number; b: number; wb: number } {
  if (a.pose === a.targetPose) return { a: a.pose, wa: 256, b: a.pose, wb: 256 };
  return { a: a.pose, wa: 256 - a.blend, b: a.targetPose, wb: a.blend };
}

/** How an actor is drawn: with its model, or as a stick and why. */
export type ActorLook = { kind: "model" } | { kind: "stick"; why: "none" | "unread" | "loading"; message?: string };

/** One seen actor of a frame: its index, where its feet are on the screen, and whether its model is drawn. */
export interface SeenActor {
  i: number;
  actor: FrameActor;
  feet: { x: number; y: number; depth: number };
  model: boolean;
}

/** The frame's seen actors in front of the camera, farthest first, each marked as drawn with its model or not. */
export function seenActors(frame: { camera: FrameCamera; actors: FrameActor[] }, looks: readonly (ActorLook | undefined)[]): SeenActor[] {
  const out: SeenActor[] = [];
  frame.actors.forEach((actor, i) => {
    const feet = actor.visible ? projectPoint(frame.camera, actor.x, actor.y, actor.z) : null;
    if (feet) out.push({ i, actor, feet, model: looks[i]?.kind === "model" });
  });
  return out.sort((p, q) => q.feet.depth - p.feet.depth);
}

/** The camera view's note on actors drawn as sticks, or null when every actor has its model. */
export function stickNote(names: readonly string[], looks: readonly (ActorLook | undefined)[]): string | null {
  const said: string[] = [];
  looks.forEach((look, i) => {
    if (!look || look.kind !== "stick") return;
    const name = names[i] ?? `Actor ${i}`;
    if (look.why === "none") said.push(`${name}, which has no model`);
    else if (look.why === "unread") said.push(`${name}, whose model couldn't be read${look.message ? ` (${look.message.replace(/\.$/, "")})` : ""}`);
    else said.push(`${name}, whose model is still loading`);
  });
  if (said.length === 0) return null;
  return `Drawn as ${said.length === 1 ? "a stick" : "sticks"}: ${said.join("; ")}.`;
}
