import { describe, expect, it } from "vitest";
import { agentRoute } from "./agentNavigate";

describe("agentRoute", () => {
  it("takes page routes and nothing else", () => {
    const cases: [unknown, string | null][] = [
      [{ to: "/p/text?pack=7&line=432" }, "/p/text?pack=7&line=432"],
      [{ to: "/p/files?id=npc/7" }, "/p/files?id=npc/7"],
      [{ to: "/settings" }, null],
      [{ to: "p/build" }, null],
      [{ to: 3 }, null],
      [{}, null],
      [null, null],
      ["/p/build", null],
    ];
    for (const [payload, want] of cases) expect(agentRoute(payload), JSON.stringify(payload)).toBe(want);
  });
});
