import { useState } from "react";
import type { ThemePref } from "../ipc/types";
import { INTERIOR_SIZE_KEY, type InteriorSize } from "../logic/worldMap";
import { compactSidebarStore, setCompactSidebar } from "../stores/sidebar";
import { createStore, useStore } from "../stores/store";
import { activeThemeSync, THEME_PREFS, type ThemeState } from "../stores/theme";
import { INTERIOR_SIZES, storedInteriorSize } from "./WorldInteriors";

// Without the page's theme keeper (a test) the choice shows System and does nothing.
const NO_THEME = createStore<ThemeState>({ pref: "system", shown: "system", resolved: "light" });
const THEME_LABELS: Record<ThemePref, string> = { system: "System", light: "Light", dark: "Dark", glass: "Glass" };

/** Segments of one choice: a radio group of buttons. */
export function Segments<T extends string>({ label, options, value, onPick }: { label: string; options: readonly { id: T; label: string }[]; value: T; onPick: (id: T) => void }) {
  return (
    <div className="seg" role="radiogroup" aria-label={label}>
      {options.map((o) => (
        <button key={o.id} type="button" role="radio" aria-checked={value === o.id} className={value === o.id ? "is-on" : undefined} onClick={() => onPick(o.id)}>
          {o.label}
        </button>
      ))}
    </div>
  );
}

export function SettingsSwitch({ label, checked, disabled = false, onChange }: { label: string; checked: boolean; disabled?: boolean; onChange: (next: boolean) => void }) {
  return (
    <label className="switch">
      <input type="checkbox" role="switch" aria-label={label} checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span className="switch-track" aria-hidden>
        <span className="switch-thumb" />
      </span>
    </label>
  );
}

/** Appearance: the theme, kept in the page's storage and in settings.json. */
export function AppearanceSection() {
  const sync = activeThemeSync();
  const theme = useStore(sync?.store ?? NO_THEME);
  return (
    <section className="card settings-section" id="appearance" aria-label="Appearance">
      <h2 className="section-title">Appearance</h2>
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-label">Theme</div>
          <div className="muted">Match your computer, or keep Tarnwick light, dark or glass (dark with a frosted sidebar)</div>
        </div>
        <Segments label="Theme" options={THEME_PREFS.map((id) => ({ id, label: THEME_LABELS[id] }))} value={theme.pref} onPick={(p) => sync?.choose(p)} />
      </div>
    </section>
  );
}

/** Workspace: how the side bar and the world viewer's interiors look; kept in the page's storage. */
export function WorkspaceSection() {
  const compact = useStore(compactSidebarStore);
  const [size, setSize] = useState<InteriorSize>(storedInteriorSize);
  const chooseSize = (s: InteriorSize) => {
    setSize(s);
    try {
      window.localStorage.setItem(INTERIOR_SIZE_KEY, s);
    } catch {
      // Without storage the size lasts as long as the page.
    }
  };
  return (
    <section className="card settings-section" id="workspace" aria-label="Workspace">
      <h2 className="section-title">Workspace</h2>
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-label">Compact sidebar</div>
          <div className="muted">A narrower side bar with tighter rows, for more room on small screens</div>
        </div>
        <SettingsSwitch label="Compact sidebar" checked={compact} onChange={setCompactSidebar} />
      </div>
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-label">Interior tiles</div>
          <div className="muted">How large the World page draws the interior chunks</div>
        </div>
        <Segments label="Interior tile size" options={INTERIOR_SIZES} value={size} onPick={chooseSize} />
      </div>
    </section>
  );
}
