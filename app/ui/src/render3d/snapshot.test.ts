import { describe, expect, test } from "vitest";
import type { Mesh } from "./blob";
import { releaseSnapshots, snapshotMesh } from "./snapshot";

describe("mesh pictures", () => {
  test("a mesh without polygons has no picture, and asks for no GL context", () => {
    // No document here: making a canvas would throw.
    expect(snapshotMesh({ polys: { count: 0 } } as unknown as Mesh, 96)).toBeNull();
    expect(() => releaseSnapshots()).not.toThrow();
  });
});
