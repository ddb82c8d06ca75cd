import { useEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent } from "react";
import { moveMenuFocus, useOpenList } from "../components/Menu";
import { addOrTakeOut } from "../components/PackPanels";
import { Button } from "../components/ui";
import type { PackListEntry } from "../ipc/packsTypes";
import { stateText } from "../logic/packs";
import { READ_ONLY_REASON } from "../logic/readOnly";
import { packsStore, refreshPacks } from "../stores/packs";
import { projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";

/** The patches the build plan lists: shown, not yet written into a project. */
export const HIDDEN_PATCHES = [
  { id: "restoreToyE", label: "Restore toy E (row 63)", detail: "2 EXE word patches · toy/63 effect 0x28" },
  { id: "restoreToyR", label: "Restore toy R (row 67)", detail: "2 EXE word patches · toy/67" },
  { id: "prototypeEnemies", label: "Show prototype enemies re-aligned", detail: "enemy/31, enemy/53, enemy/79" },
] as const;

export const HIDDEN_PATCH_REASON = "Hidden-content patches aren't written into the project yet, so nothing can be staged.";

/** Why a pack can't be ticked now, or null when it can. */
function packBlocked(row: PackListEntry, busy: string | null): string | null {
  if (row.state.kind === "unavailable") return row.state.reason;
  if (busy !== null) return busy === row.id ? "This pack is being changed." : "Another change is running.";
  return null;
}

/**
 * The toolbar's "Hidden content" menu: the build plan's patches (off, with
 * their reason) and, when there are content packs, each pack ticked when it is
 * in the project; ticking adds it, unticking takes it out.
 */
export function HiddenContentMenu({ readOnly }: { readOnly: boolean }) {
  const [open, setOpen] = useState(false);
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
            {HIDDEN_PATCHES.map((p) => (
              <button key={p.id} type="button" role="menuitemcheckbox" aria-checked={false} aria-disabled className="menu-item gd-hidden-entry" title={HIDDEN_PATCH_REASON}>
                <span className="gd-hidden-box" aria-hidden />
                <span>
                  {p.label}
                  <span className="muted gd-hidden-detail">{p.detail}</span>
                </span>
              </button>
            ))}
            <p className="muted gd-hidden-detail gd-hidden-why">{HIDDEN_PATCH_REASON}</p>
          </div>
          {packs.length > 0 && (
            <div className="gd-hidden-section" role="group" aria-label="Content packs, staged into the project">
              <div className="gd-hidden-heading">Content packs, staged into the project</div>
              {packs.map((row) => {
                const blocked = packBlocked(row, busy);
                const applied = row.state.kind === "applied";
                return (
                  <button
                    key={row.id}
                    type="button"
                    role="menuitemcheckbox"
                    aria-checked={applied}
                    aria-disabled={blocked ? true : undefined}
                    className="menu-item gd-hidden-entry"
                    title={blocked ?? `${row.summary} · ${stateText(row)}`}
                    onClick={() => {
                      if (blocked) return;
                      setOpen(false);
                      void addOrTakeOut(row);
                    }}
                  >
                    <span className={applied ? "gd-hidden-box is-on" : "gd-hidden-box"} aria-hidden>
                      {applied ? "✓" : ""}
                    </span>
                    <span>
                      {row.title}
                      <span className="muted gd-hidden-detail">{stateText(row)}</span>
                    </span>
                  </button>
                );
              })}
            </div>
          )}
        </div>
      )}
    </div>
  );
}
