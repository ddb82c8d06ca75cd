import { describe, expect, it } from "vitest";
import type { ThemePref } from "../ipc/types";
import { addressThemeOverride, resolveTheme, THEME_KEY, ThemeSync, type ThemeEnv } from "./theme";

function env(initial: Record<string, string>, fileTheme: ThemePref | "fail" = "system") {
  const store = new Map(Object.entries(initial));
  const state = { systemDark: false, search: "", hash: "#/welcome" };
  const calls: string[] = [];
  const applied: string[] = [];
  let onChange = () => {};
  let onStorage: (key: string | null) => void = () => {};
  const e: ThemeEnv = {
    storage: { getItem: (k) => store.get(k) ?? null, setItem: (k, v) => void store.set(k, v) },
    systemDark: () => state.systemDark,
    address: () => ({ search: state.search, hash: state.hash }),
    watch(c, s) {
      onChange = c;
      onStorage = s;
    },
    windowDark: async (dark) => calls.push(`dark ${dark}`),
    saveTheme: async (pref) => calls.push(`save ${pref}`),
    loadTheme: async () => {
      if (fileTheme === "fail") throw new Error("Command settings_get not found");
      return { theme: fileTheme };
    },
    apply: (resolved, pref) => applied.push(`${resolved}/${pref}`),
  };
  return { e, store, state, calls, applied, change: () => onChange(), storage: (k: string | null) => onStorage(k) };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("theme", () => {
  it("resolves dark for dark, glass and a dark system", () => {
    expect(resolveTheme("dark", false)).toBe("dark");
    expect(resolveTheme("glass", false)).toBe("dark");
    expect(resolveTheme("system", true)).toBe("dark");
    expect(resolveTheme("system", false)).toBe("light");
    expect(resolveTheme("light", true)).toBe("light");
  });

  it("reads a theme parameter from the query or the fragment", () => {
    expect(addressThemeOverride("?token=a&theme=dark", "#/welcome")).toBe("dark");
    expect(addressThemeOverride("", "#/open?path=x&theme=glass")).toBe("glass");
    expect(addressThemeOverride("?theme=blue", "#/x")).toBeNull();
  });

  it("tells the window only when the resolved theme changes", async () => {
    const t = env({ [THEME_KEY]: "bogus" }, "fail");
    const sync = new ThemeSync(t.e);
    sync.start();
    await settle();
    expect(sync.store.get()).toEqual({ pref: "system", shown: "system", resolved: "light" });
    expect(t.calls).toEqual([]);
    t.state.systemDark = true;
    t.change();
    expect(t.calls).toEqual(["dark true"]);
    t.change();
    expect(t.calls).toEqual(["dark true"]);
    sync.choose("light");
    expect(t.store.get(THEME_KEY)).toBe("light");
    expect(t.calls).toEqual(["dark true", "save light", "dark false"]);
    // Another window stored a choice.
    t.store.set(THEME_KEY, "glass");
    t.storage("unrelated");
    expect(sync.store.get().pref).toBe("light");
    t.storage(THEME_KEY);
    expect(sync.store.get()).toMatchObject({ pref: "glass", resolved: "dark" });
    // An address parameter shows another theme without storing it.
    t.state.hash = "#/welcome?theme=light";
    t.change();
    expect(sync.store.get()).toMatchObject({ pref: "glass", shown: "light", resolved: "light" });
    expect(t.store.get(THEME_KEY)).toBe("glass");
  });

  it("adopts the settings file's theme at start", async () => {
    const t = env({ [THEME_KEY]: "light" }, "dark");
    const sync = new ThemeSync(t.e);
    sync.start();
    expect(sync.store.get().resolved).toBe("light");
    await settle();
    expect(t.store.get(THEME_KEY)).toBe("dark");
    expect(sync.store.get().resolved).toBe("dark");
    expect(t.calls).toEqual(["dark true"]);
  });
});
