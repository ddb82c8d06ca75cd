import { beforeAll, describe, expect, it } from "vitest";

// A window with just what the router uses: the hash, the history entries and
// the popstate/hashchange listeners.
function fakeWindow() {
  const listeners: Record<string, (() => void)[]> = {};
  const entries: { state: unknown; hash: string }[] = [{ state: null, hash: "#/p/saves" }];
  let at = 0;
  const location = { hash: "#/p/saves" };
  const set = (url: string | undefined) => {
    if (url !== undefined) location.hash = url;
  };
  const history = {
    get state() {
      return entries[at].state;
    },
    pushState(state: unknown, _title: string, url?: string) {
      set(url);
      entries.splice(at + 1, entries.length, { state, hash: location.hash });
      at += 1;
    },
    replaceState(state: unknown, _title: string, url?: string) {
      set(url);
      entries[at] = { state, hash: location.hash };
    },
    back() {
      at -= 1;
      location.hash = entries[at].hash;
      for (const l of listeners.popstate ?? []) l();
    },
  };
  return {
    location,
    history,
    entries: () => entries.map((e) => e.hash),
    addEventListener(name: string, l: () => void) {
      (listeners[name] ??= []).push(l);
    },
  };
}

let win: ReturnType<typeof fakeWindow>;
let router: typeof import("./router");

beforeAll(async () => {
  win = fakeWindow();
  (globalThis as { window?: unknown }).window = win;
  router = await import("./router");
});

describe("leaving a page that holds its changes", () => {
  it("holds a move to another page until the guard lets it go, and never asks within the page", () => {
    const { getRoute, navigate, setLeaveGuard } = router;
    expect(getRoute().path).toBe("/p/saves");
    let asked: (() => void) | null = null;
    const unguard = setLeaveGuard((leave) => {
      asked = leave;
      return true;
    });
    navigate("/p/saves?card=x");
    expect([getRoute().path, getRoute().query.get("card"), asked]).toEqual(["/p/saves", "x", null]);
    navigate("/p/overview");
    expect(getRoute().path).toBe("/p/saves");
    expect(asked).not.toBeNull();
    asked!();
    expect(getRoute().path).toBe("/p/overview");
    // Letting the move go took the guard away; a later guard's removal leaves none behind.
    navigate("/p/files");
    expect(getRoute().path).toBe("/p/files");
    unguard();
  });

  it("lets a move go when the guard answers false, and puts a held browser move back", () => {
    const { getRoute, navigate, setLeaveGuard } = router;
    navigate("/p/saves");
    let unguard = setLeaveGuard(() => false);
    navigate("/p/flags");
    expect(getRoute().path).toBe("/p/flags");
    unguard();
    navigate("/p/saves");
    let asked: (() => void) | null = null;
    unguard = setLeaveGuard((leave) => {
      asked = leave;
      return true;
    });
    win.history.back();
    expect([getRoute().path, win.location.hash]).toEqual(["/p/saves", "#/p/saves"]);
    asked!();
    expect([getRoute().path, win.location.hash]).toEqual(["/p/flags", "#/p/flags"]);
    unguard();
    // Without a guard a browser move goes through at once.
    navigate("/p/saves");
    win.history.back();
    expect(getRoute().path).toBe("/p/flags");
  });
});
