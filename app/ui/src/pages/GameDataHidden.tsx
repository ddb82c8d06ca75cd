import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { moveMenuFocus, useOpenList } from "../components/Menu";
import { addOrTakeOut } from "../components/PackPanels";
import { Button } from "../components/ui";
import type { PackListEntry } from "../ipc/packsTypes";
import { stateText } from "../logic/packs";
import { READ_ONLY_REASON } from "../logic/readOnly";
import { pageToken } from "../platform";
import { type Notice, notify } from "../stores/notices";
import { packsStore, refreshPacks } from "../stores/packs";
import { projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";

/** The patches the build plan lists: shown, not yet written into a project. */
export const HIDDEN_PATCHES = [
  { id: "restoreToyE", label: "Restore toy E (row 63)", detail: "2 EXE word patches · toy/63 effect 0x28" },
  { id: "restoreToyR", label: "Restore toy R (row 67)", detail: "2 EXE word patches · toy/67" },
  { id: "prototypeEnemies", label: "Show prototype enemies re-aligned", detail: "enemy/31, enemy/53, enemy/79" },
] as const;

type HiddenPatch = (typeof HIDDEN_PATCHES)[number];

/**
 * What ticking a patch says: on the desktop nothing is staged and it stays
 * off; in the browser preview it goes on or off in the page alone.
 */
export function hiddenPatchNotice(patch: HiddenPatch, preview: boolean, nowOn: boolean): Omit<Notice, "id"> {
  if (!preview) {
    return {
      tone: "info",
      title: `${patch.label} isn't available yet`,
      body: "Hidden-content patches aren't written into the project yet; nothing was staged.",
      detail: patch.detail,
    };
  }
  return { tone: nowOn ? "success" : "info", title: `${patch.label}: ${nowOn ? "staged" : "removed"}`, detail: patch.detail };
}

/** Why a pack can't be ticked now, or null when it can. */
function packBlocked(row: PackListEntry, busy: string | null): string | null {
  if (row.state.kind === "unavailable") return row.state.reason;
  if (busy !== null) return busy === row.id ? "This pack is being changed." : "Another change is running.";
  return null;
}

/** One checkable entry of the menu: its box, its label and its detail under it. */
function Entry({ on, label, detail, blocked, title, onClick }: { on: boolean; label: string; detail: string; blocked?: boolean; title?: string; onClick: () => void }) {
  return (
    <button type="button" role="menuitemcheckbox" aria-checked={on} aria-disabled={blocked ? true : undefined} className="menu-item gd-hidden-entry" title={title} onClick={onClick}>
      <span className={on ? "gd-hidden-box is-on" : "gd-hidden-box"} aria-hidden>
        {on ? "✓" : ""}
      </span>
      <span>
        {label}
        <span className="muted gd-hidden-detail">{detail}</span>
      </span>
    </button>
  );
}

/**
 * The toolbar's "Hidden content" menu: the build plan's patches (ticking one
 * says what became of it) and, when there are content packs, each pack ticked
 * when it is in the project; ticking adds it, unticking takes it out.
 */
export function HiddenContentMenu({ readOnly }: { readOnly: boolean }) {
  const [open, setOpen] = useState(false);
  const [ticked, setTicked] = useState<string[]>([]);
  const preview = pageToken === null;
  const root = useRef<HTMLDivElement>(null);
  const { rows, busy } = useStore(packsStore);
  const { rev } = useStore(projectsStore);
  useEffect(() => {
    void refreshPacks();
  }, [rev]);
  useOpenList(open, root, '[role="menuitemcheckbox"]', () => setOpen(false));

  const onMenuKey = (e: ReactKeyboardEvent) => moveMenuFocus(e, root.current, '[role="menuitemcheckbox"]');
  const packs = rows ?? [];

  return (
    <div className="menu-root gd-hidden" ref={root}>
      <Button disabled={readOnly} title={readOnly ? READ_ONLY_REASON : "Patches and content packs that bring back what the game hides"} aria-haspopup="menu" aria-expanded={open} onClick={() => setOpen((o) => !o)}>
        Hidden content
      </Button>
      {open && (
        <div className="menu gd-hidden-menu" role="menu" aria-label="Hidden content" onKeyDown={onMenuKey}>
          <div className="gd-hidden-section" role="group" aria-label="Patches listed in the build plan">
            <div className="gd-hidden-heading">Patches listed in the build plan</div>
            {HIDDEN_PATCHES.map((p) => {
              const on = ticked.includes(p.id);
              return (
                <Entry
                  key={p.id}
                  on={on}
                  label={p.label}
                  detail={p.detail}
                  onClick={() => {
                    // Only the browser preview keeps a tick: the desktop stages nothing yet.
                    const nowOn = preview && !on;
                    if (preview) setTicked((t) => (nowOn ? [...t, p.id] : t.filter((x) => x !== p.id)));
                    notify(hiddenPatchNotice(p, preview, nowOn));
                  }}
                />
              );
            })}
          </div>
          {packs.length > 0 && (
            <div className="gd-hidden-section" role="group" aria-label="Content packs, staged into the project">
              <div className="gd-hidden-heading">Content packs, staged into the project</div>
              {packs.map((row) => {
                const blocked = packBlocked(row, busy);
                return (
                  <Entry
                    key={row.id}
                    on={row.state.kind === "applied"}
                    label={row.title}
                    detail={stateText(row)}
                    blocked={blocked !== null}
                    title={blocked ?? `${row.summary} · ${stateText(row)}`}
                    onClick={() => {
                      if (blocked) return;
                      setOpen(false);
                      void addOrTakeOut(row);
                    }}
                  />
                );
              })}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
