import { describe, expect, test } from "vitest";
import { applyPoses } from "../render3d/pose";
import { cameraView, facingTurn, poseMix, seenActors, stickNote, type ActorLook } from "./sceneActors";
import type { FrameCamera } from "./scenePlayback";
import { facingStep, projectPoint, SCREEN_CENTRE } from "./sceneView";

// A camera turned by yaw about the vertical and pitched down, standing back from (ox, oy, oz).
function camera(yaw: number, pitch: number, eye: [number, number, number], projection = 256): FrameCamera {
  const [cy, sy, cp, sp] = [Math.cos(yaw), Math.sin(yaw), Math.cos(pitch), Math.sin(pitch)];
  const rotation = [cy, 0, -sy, -sp * sy, cp, -sp * cy, sy * cp, sp, cy * cp];
  const translation = [0, 1, 2].map((i) => -(rotation[3 * i] * eye[0] + rotation[3 * i + 1] * eye[1] + rotation[3 * i + 2] * eye[2]));
  return { rotation, translation, eye, projection };
}

const actor = (x: number, z: number, visible = true) => ({ x, y: 0, z, facing: 0, pose: 0, targetPose: 0, blend: 0, visible });

describe("the camera view's actors", () => {
  test("the renderer's view of a frame camera puts world points where the game's projection does", () => {
    for (const cam of [camera(0, 0, [0, -100, -800]), camera(0.7, 0.4, [300, -600, -900], 300), camera(-2.1, 0.2, [-50, -200, 700])]) {
      const view = cameraView(cam)!;
      for (const p of [[0, 0, 0], [120, -90, 40], [-300, 0, 260]] as const) {
        const game = projectPoint(cam, p[0], p[1], p[2]);
        if (!game) continue;
        const d = [p[0] - view.eye[0], p[1] - view.eye[1], p[2] - view.eye[2]];
        const dot = (a: number[]) => a[0] * d[0] + a[1] * d[1] + a[2] * d[2];
        const z = dot(view.forward);
        expect(SCREEN_CENTRE.x + (dot(view.right) * cam.projection) / z).toBeCloseTo(game.x, 3);
        expect(SCREEN_CENTRE.y + (dot(view.down) * cam.projection) / z).toBeCloseTo(game.y, 3);
      }
      expect(view.near).toBe(cam.projection / 2);
    }
    expect(cameraView({ rotation: [1, 0, 0, 0, 0, 0, 0, 0, 1], translation: [0, 0, 0], eye: [0, 0, 0], projection: 256 })).toBeNull();
  });

  test("a facing turns the model's front (+z) the way the top-down view points it", () => {
    for (const facing of [0, 512, 1024, 2048, 3072, 4095 + 1024]) {
      const t = facingTurn(facing);
      // The renderer turns local (0, 0, 1) to (sin t, 0, cos t); the view draws +z upwards.
      const step = facingStep(facing);
      expect(Math.sin(t)).toBeCloseTo(step.dx, 6);
      expect(Math.cos(t)).toBeCloseTo(-step.dy, 6);
    }
  });

  test("a model is posed with the pose it holds and blended towards the next by the frame's weight", () => {
    // Pose 1 moves vertex 0 by +40 in x, pose 2 by -40.
    const block = { vertices: 1, poses: [{ first: 0, count: 1, deltas: Int16Array.from([40, 0, 0]), maxDelta: 40 }, { first: 0, count: 1, deltas: Int16Array.from([-40, 0, 0]), maxDelta: 40 }] };
    const rest = Int16Array.from([100, -50, 7, 0]);
    const cases: [string, { pose: number; targetPose: number; blend: number }, number][] = [
      ["at rest", { pose: 0, targetPose: 0, blend: 0 }, 100],
      ["holding pose 1", { pose: 1, targetPose: 1, blend: 0 }, 140],
      ["just leaving pose 1 for 2", { pose: 1, targetPose: 2, blend: 0 }, 140],
      ["a quarter of the way from 1 to 2", { pose: 1, targetPose: 2, blend: 64 }, 120],
      ["half way from rest to 2", { pose: 0, targetPose: 2, blend: 128 }, 80],
      // Each pose's share is floored as the console's fixed point does: -40 × 1/256 gives -1.
      ["almost at 1 from 2", { pose: 2, targetPose: 1, blend: 255 }, 138],
    ];
    for (const [what, a, x] of cases) {
      const m = poseMix(a);
      const out = applyPoses(rest, 1, block, m.a, m.wa, m.b, m.wb, true);
      expect([out[0], out[1], out[2]], what).toEqual([x, -50, 7]);
    }
  });

  test("the seen actors are those in front of the camera, farthest first, with or without their model", () => {
    const cam = camera(0, 0, [0, 0, -1000]);
    const frame = { camera: cam, actors: [actor(0, 0), actor(50, 400), actor(0, 100, false), actor(0, -1200), actor(-60, -400)] };
    const looks: ActorLook[] = [{ kind: "model" }, { kind: "stick", why: "none" }, { kind: "model" }, { kind: "model" }];
    const seen = seenActors(frame, looks);
    expect(seen.map((s) => [s.i, s.model])).toEqual([[1, false], [0, true], [4, false]]);
  });

  test("the note names each actor drawn as a stick and why", () => {
    const names = ["Knight", "Baby", "Actor 02"];
    const cases: [(ActorLook | undefined)[], string | null][] = [
      [[{ kind: "model" }, { kind: "model" }, undefined], null],
      [[{ kind: "model" }, { kind: "model" }, { kind: "stick", why: "none" }], "Drawn as a stick: Actor 02, which has no model."],
      [
        [{ kind: "model" }, { kind: "stick", why: "unread", message: "Actor 1 of npc/3: the sys/6 model is not a TMD." }, { kind: "stick", why: "none" }],
        "Drawn as sticks: Baby, whose model couldn't be read (Actor 1 of npc/3: the sys/6 model is not a TMD); Actor 02, which has no model.",
      ],
      [[{ kind: "stick", why: "loading" }], "Drawn as a stick: Knight, whose model is still loading."],
    ];
    for (const [looks, note] of cases) expect(stickNote(names, looks)).toBe(note);
  });
});
