import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { Dialog } from "../components/Dialog";
import { PathPrompt } from "../components/PathPrompt";
import { toCommandError } from "../ipc/errors";
import { isDialogUnavailable, shell } from "../ipc/shell";

// The native dialogs the Files page asks for, with a typed path in their place
// where no window can show them (headless).

export type Ask = { kind: "save"; title: string; defaultPath: string } | { kind: "folder"; title: string } | { kind: "open"; title: string };

interface Pending {
  ask: Ask;
  resolve: (path: string | null) => void;
}

/** `pick` answers a path, null when cancelled; it throws a CommandError when the dialog itself failed. */
export function usePathDialogs(): { pick: (ask: Ask) => Promise<string | null>; prompt: ReactNode } {
  const [pending, setPending] = useState<Pending | null>(null);
  const live = useRef(true);
  useEffect(
    () => () => {
      live.current = false;
    },
    [],
  );

  const pick = useCallback(async (ask: Ask): Promise<string | null> => {
    try {
      if (ask.kind === "save") return await shell.dialogSave(ask.defaultPath, ask.title);
      if (ask.kind === "folder") return await shell.dialogFolder(ask.title);
      const picked = await shell.dialogOpen({ title: ask.title, multiple: false, directory: false, filters: [] });
      return Array.isArray(picked) ? (picked[0] ?? null) : picked;
    } catch (error) {
      const e = toCommandError(error);
      if (!isDialogUnavailable(e) || !live.current) throw e;
      return new Promise((resolve) => setPending({ ask, resolve }));
    }
  }, []);

  const close = (path: string | null) => {
    pending?.resolve(path);
    setPending(null);
  };
  const prompt = pending && (
    <Dialog title={pending.ask.title} onClose={() => close(null)} width={560}>
      <PathPrompt
        label={pending.ask.kind === "folder" ? "Type the path of a folder" : "Type the path of a file"}
        placeholder={pending.ask.kind === "save" ? pending.ask.defaultPath : undefined}
        submitLabel={pending.ask.kind === "open" ? "Open" : "Save"}
        onSubmit={(p) => close(p)}
        onCancel={() => close(null)}
      />
    </Dialog>
  );
  return { pick, prompt };
}

export interface MenuEntry {
  label: string;
  disabled?: boolean;
  note?: string;
  title?: string;
  run?: () => void;
  header?: boolean;
  separator?: boolean;
  indent?: boolean;
  /** A choice that is on or off (a menu item with a check). */
  checked?: boolean;
}

/** A menu at a point of the page; Escape or a click elsewhere closes it. */
export function ContextMenu({ x, y, entries, onClose }: { x: number; y: number; entries: readonly MenuEntry[]; onClose: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.querySelector<HTMLElement>('[role^="menuitem"]:not(:disabled)')?.focus();
    const onDown = (e: MouseEvent) => {
      if (!box.current?.contains(e.target as Node)) onClose();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        onClose();
      }
      if (e.key === "ArrowDown" || e.key === "ArrowUp") {
        e.preventDefault();
        const items = [...(box.current?.querySelectorAll<HTMLElement>('[role^="menuitem"]:not(:disabled)') ?? [])];
        const at = items.indexOf(document.activeElement as HTMLElement);
        items[e.key === "ArrowDown" ? Math.min(items.length - 1, at + 1) : Math.max(0, at - 1)]?.focus();
      }
    };
    window.addEventListener("mousedown", onDown);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("mousedown", onDown);
      window.removeEventListener("keydown", onKey);
    };
  }, [onClose]);
  const left = Math.min(x, window.innerWidth - 290);
  const top = Math.min(y, window.innerHeight - 40 - entries.length * 30);
  return (
    <div ref={box} className="menu files-menu" role="menu" style={{ left, top: Math.max(8, top) }}>
      {entries.map((e, i) =>
        e.separator ? (
          <div key={`s${i}`} className="menu-separator" role="separator" />
        ) : e.header ? (
          <div key={`h${i}`} className="files-menu-header">
            {e.label}
          </div>
        ) : (
          <button
            key={`i${i}`}
            type="button"
            role={e.checked === undefined ? "menuitem" : "menuitemcheckbox"}
            aria-checked={e.checked}
            className={`menu-item${e.indent ? " files-menu-indent" : ""}`}
            disabled={e.disabled}
            title={e.title}
            onClick={() => {
              onClose();
              e.run?.();
            }}
          >
            <span>
              {e.checked !== undefined && <span className="files-menu-check" aria-hidden>{e.checked ? "✓" : ""}</span>}
              {e.label}
            </span>
            {e.note && <span className="files-menu-note">{e.note}</span>}
          </button>
        ),
      )}
    </div>
  );
}
