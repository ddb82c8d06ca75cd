import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type ReactNode, type RefObject } from "react";
import "./overlays.css";

/** `disabled` is the plain reason the item cannot run yet, shown on hover. */
export type MenuItem = { kind: "separator" } | { kind: "item"; label: string; danger?: boolean; disabled?: string; run: () => void };

/**
 * While a list under a button is open: its first item (by `first`) takes the
 * focus, and a press outside `root` or Escape closes it, Escape handing the
 * focus back to the button.
 */
export function useOpenList(open: boolean, root: RefObject<HTMLElement | null>, first: string, close: () => void): void {
  const closing = useRef(close);
  closing.current = close;
  useEffect(() => {
    if (!open) return;
    root.current?.querySelector<HTMLElement>(first)?.focus();
    const onDown = (e: MouseEvent) => {
      if (!root.current?.contains(e.target as Node)) closing.current();
    };
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape") {
        e.preventDefault();
        closing.current();
        root.current?.querySelector<HTMLElement>("button")?.focus();
      }
    };
    window.addEventListener("mousedown", onDown);
    window.addEventListener("keydown", onKey);
    return () => {
      window.removeEventListener("mousedown", onDown);
      window.removeEventListener("keydown", onKey);
    };
  }, [open, root, first]);
}

/** Arrow Down and Up move the focus between the entries (`entries`) of an open list. */
export function moveMenuFocus(e: ReactKeyboardEvent, root: HTMLElement | null, entries: string): void {
  if (e.key !== "ArrowDown" && e.key !== "ArrowUp") return;
  e.preventDefault();
  e.stopPropagation();
  const list = [...(root?.querySelectorAll<HTMLElement>(entries) ?? [])];
  const at = list.indexOf(document.activeElement as HTMLElement);
  const next = e.key === "ArrowDown" ? Math.min(list.length - 1, at + 1) : Math.max(0, at - 1);
  list[next]?.focus();
}

/** A button that opens a list of actions; Escape or a click elsewhere closes it. */
export function Menu({ label, icon, items }: { label: string; icon: ReactNode; items: readonly MenuItem[] }) {
  const [open, setOpen] = useState(false);
  const [upward, setUpward] = useState(false);
  const root = useRef<HTMLDivElement>(null);
  const list = useRef<HTMLDivElement>(null);

  // Near the bottom of the window the list opens upwards.
  useLayoutEffect(() => {
    if (!open) {
      setUpward(false);
      return;
    }
    const rect = list.current?.getBoundingClientRect();
    if (rect && rect.bottom > window.innerHeight - 8) setUpward(true);
  }, [open]);

  useOpenList(open, root, '[role="menuitem"]', () => setOpen(false));

  const onMenuKey = (e: ReactKeyboardEvent) => moveMenuFocus(e, root.current, '[role="menuitem"]');

  return (
    <div className="menu-root" ref={root} onDoubleClick={(e) => e.stopPropagation()}>
      <button
        type="button"
        className="menu-button"
        aria-label={label}
        title={label}
        aria-haspopup="menu"
        aria-expanded={open}
        onClick={(e) => {
          e.stopPropagation();
          setOpen((o) => !o);
        }}
      >
        {icon}
      </button>
      {open && (
        <div ref={list} className={upward ? "menu menu-up" : "menu"} role="menu" aria-label={label} onKeyDown={onMenuKey}>
          {items.map((item, i) =>
            item.kind === "separator" ? (
              <div key={`sep-${i}`} className="menu-separator" role="separator" />
            ) : (
              <button
                key={item.label}
                type="button"
                role="menuitem"
                className={item.danger ? "menu-item menu-item-danger" : "menu-item"}
                aria-disabled={item.disabled ? true : undefined}
                title={item.disabled}
                onClick={(e) => {
                  e.stopPropagation();
                  if (item.disabled) return;
                  setOpen(false);
                  item.run();
                }}
              >
                {item.label}
              </button>
            ),
          )}
        </div>
      )}
    </div>
  );
}
