import { describe, expect, it } from "vitest";
import { longTime, shortTime } from "./times";

// Local times, so the day boundaries hold in any time zone.
const now = new Date(2025, 8, 23, 14, 30, 0);
const at = (...parts: [number, number, number, number, number, number?]) =>
  new Date(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5] ?? 0).toISOString();

describe("event times", () => {
  it.each<[string, string | null | undefined, string, string]>([
    ["not a time", "soon", "—", "a while ago"],
    ["missing", undefined, "—", "a while ago"],
    ["empty", "", "—", "a while ago"],
    ["59 seconds", at(2025, 8, 23, 14, 29, 1), "Just now", "just now"],
    ["in the future", at(2025, 8, 23, 15, 0), "Just now", "just now"],
    ["one minute", at(2025, 8, 23, 14, 29, 0), "1 min ago", "1 minute ago"],
    ["59 min 59 s, rounded down", at(2025, 8, 23, 13, 30, 1), "59 min ago", "59 minutes ago"],
    ["one hour", at(2025, 8, 23, 13, 30), "1 h ago", "1 hour ago"],
    ["just after midnight today", at(2025, 8, 23, 0, 0), "14 h ago", "14 hours ago"],
    ["just before midnight", at(2025, 8, 22, 23, 59, 59), "Yesterday", "yesterday"],
    ["start of yesterday", at(2025, 8, 22, 0, 0), "Yesterday", "yesterday"],
    ["the day before", at(2025, 8, 21, 23, 59), "Sep 21", "on Sep 21"],
    ["another year", at(2024, 0, 5, 9, 0), "Jan 5", "on Jan 5"],
  ])("%s", (_name, t, short, long) => {
    expect(shortTime(t, now)).toBe(short);
    expect(longTime(t, now)).toBe(long);
  });

  it("reads the store's UTC form", () => {
    const utcNow = new Date(Date.UTC(2025, 8, 23, 12, 0, 0));
    expect(shortTime("2025-09-23T11:55:00Z", utcNow)).toBe("5 min ago");
  });
});
