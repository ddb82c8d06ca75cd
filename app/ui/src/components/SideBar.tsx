import { useEffect } from "react";
import { activeEntry, historyButton, historyKey, isSettingsKey, SIDE_FOOTER, SIDE_GROUPS, type HistoryMove, type SideEntry } from "../logic/workspace";
import { isMac } from "../platform";
import { cutMiddle } from "../logic/projectName";
import { navigate, useRoute } from "../router";
import { projectsStore } from "../stores/projects";
import { compactSidebarStore } from "../stores/sidebar";
import { useStore } from "../stores/store";
import "./SideBar.css";

// The project's name wraps onto up to three lines; a longer one loses its middle, never its end.
const SIDE_NAME_MAX = 40;

function move(to: HistoryMove): void {
  if (to === "back") window.history.back();
  else if (to === "forward") window.history.forward();
}

/** Alt+Left/Right (⌘[ and ⌘] on macOS) and the mouse's side buttons move through the page history on every page; Ctrl+, opens Settings. */
export function useHistoryKeys(): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (isSettingsKey(e, isMac) && !e.defaultPrevented) {
        e.preventDefault();
        if (window.location.hash.replace(/^#/, "").split("?")[0] !== "/settings") navigate("/settings");
        return;
      }
      const to = historyKey(e, isMac);
      if (!to || e.defaultPrevented) return;
      e.preventDefault();
      move(to);
    };
    // The side buttons: some web views only report them as mouseup, some as auxclick.
    let last = 0;
    const onButton = (e: MouseEvent) => {
      const to = historyButton(e.button);
      if (!to) return;
      e.preventDefault();
      if (e.timeStamp - last < 50) return;
      last = e.timeStamp;
      move(to);
    };
    window.addEventListener("keydown", onKey);
    window.addEventListener("mouseup", onButton);
    window.addEventListener("auxclick", onButton);
    return () => {
      window.removeEventListener("keydown", onKey);
      window.removeEventListener("mouseup", onButton);
      window.removeEventListener("auxclick", onButton);
    };
  }, []);
}

function Entry({ entry, active }: { entry: SideEntry; active: boolean }) {
  return (
    <li>
      <a
        href={`#${entry.to}`}
        className={active ? "side-link side-link-active" : "side-link"}
        aria-current={active ? "page" : undefined}
        onClick={(e) => {
          e.preventDefault();
          if (!active) navigate(entry.to);
        }}
      >
        {entry.label}
      </a>
    </li>
  );
}

/** The workspace's permanent side bar: the project's pages by group, then Projects home and Settings. */
export function SideBar() {
  const { path } = useRoute();
  const { current } = useStore(projectsStore);
  const active = activeEntry(path);
  const compact = useStore(compactSidebarStore);
  return (
    <nav className={compact ? "sidebar sidebar-compact" : "sidebar"} aria-label="Workspace">
      {current && (
        <div className="sidebar-project" title={`${current.name}\n${current.path}`}>
          {cutMiddle(current.name, SIDE_NAME_MAX)}
        </div>
      )}
      {SIDE_GROUPS.map((g) => (
        <div key={g.label} className="sidebar-group">
          <div className="sidebar-group-label">{g.label}</div>
          <ul>
            {g.entries.map((e) => (
              <Entry key={e.to} entry={e} active={active === e.to} />
            ))}
          </ul>
        </div>
      ))}
      <span className="spacer" />
      <ul className="sidebar-footer">
        {SIDE_FOOTER.map((e) => (
          <Entry key={e.to} entry={e} active={active === e.to} />
        ))}
      </ul>
    </nav>
  );
}
