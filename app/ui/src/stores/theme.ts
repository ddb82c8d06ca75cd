import type { ThemePref } from "../ipc/types";
import { createStore } from "./store";

export const THEME_KEY = "tw.theme";
export const THEME_PREFS: readonly ThemePref[] = ["system", "light", "dark", "glass"];

export type ResolvedTheme = "dark" | "light";

export function parseThemePref(text: string | null | undefined): ThemePref | null {
  return THEME_PREFS.includes(text as ThemePref) ? (text as ThemePref) : null;
}

/** Dark for dark and glass, and for system while the system prefers dark. */
export function resolveTheme(pref: ThemePref, systemDark: boolean): ResolvedTheme {
  if (pref === "dark" || pref === "glass") return "dark";
  if (pref === "system" && systemDark) return "dark";
  return "light";
}

/** A `theme` parameter in the address's query or fragment shows another theme for a while. */
export function addressThemeOverride(search: string, hash: string): ThemePref | null {
  const fromQuery = parseThemePref(new URLSearchParams(search).get("theme"));
  if (fromQuery) return fromQuery;
  const q = hash.indexOf("?");
  return q >= 0 ? parseThemePref(new URLSearchParams(hash.slice(q + 1)).get("theme")) : null;
}

export interface ThemeEnv {
  storage: { getItem(key: string): string | null; setItem(key: string, value: string): void };
  systemDark(): boolean;
  address(): { search: string; hash: string };
  /** Registers the callbacks that re-check the theme; the key is the storage key that changed. */
  watch(onChange: () => void, onStorage: (key: string | null) => void): void;
  windowDark(dark: boolean): Promise<unknown>;
  saveTheme(pref: ThemePref): Promise<unknown>;
  loadTheme(): Promise<{ theme: ThemePref }>;
  apply(resolved: ResolvedTheme, pref: ThemePref): void;
}

export interface ThemeState {
  /** The stored choice. */
  pref: ThemePref;
  /** The choice in effect (the address may override the stored one). */
  shown: ThemePref;
  resolved: ResolvedTheme;
}

/**
 * Keeps the pages' theme, the stored choice and the window's background in step.
 * The window is told only when the resolved theme changes, never at start.
 */
export class ThemeSync {
  readonly store = createStore<ThemeState>({ pref: "system", shown: "system", resolved: "light" });
  private readonly env: ThemeEnv;
  private last: ResolvedTheme | null = null;

  constructor(env: ThemeEnv) {
    this.env = env;
  }

  private stored(): ThemePref {
    return parseThemePref(this.env.storage.getItem(THEME_KEY)) ?? "system";
  }

  start(): void {
    this.update();
    this.env.watch(
      () => this.update(),
      (key) => {
        if (key === null || key === THEME_KEY) this.update();
      },
    );
    this.env
      .loadTheme()
      .then((report) => {
        const theme = parseThemePref(report?.theme);
        if (theme && theme !== this.stored()) {
          this.env.storage.setItem(THEME_KEY, theme);
          this.update();
        }
      })
      .catch(() => {});
  }

  /** The user picked a theme. */
  choose(pref: ThemePref): void {
    this.env.storage.setItem(THEME_KEY, pref);
    this.env.saveTheme(pref).catch(() => {});
    this.update();
  }

  private update(): void {
    const pref = this.stored();
    const { search, hash } = this.env.address();
    const shown = addressThemeOverride(search, hash) ?? pref;
    const resolved = resolveTheme(shown, this.env.systemDark());
    this.store.set({ pref, shown, resolved });
    this.env.apply(resolved, shown);
    if (this.last !== null && this.last !== resolved) this.env.windowDark(resolved === "dark").catch(() => {});
    this.last = resolved;
  }
}

let active: ThemeSync | null = null;

/** The page's theme keeper, for pages that let the user choose a theme. */
export function activeThemeSync(): ThemeSync | null {
  return active;
}

export function setActiveThemeSync(sync: ThemeSync): void {
  active = sync;
}
