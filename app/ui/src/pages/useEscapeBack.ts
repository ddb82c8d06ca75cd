import { useEffect } from "react";
import { escapeLeaves } from "../logic/workspace";
import { goBack } from "../router";

/**
 * Esc goes back to the page before this one (`fallback` when there is no
 * earlier entry), unless a field, a menu or a dialog has the key, or
 * `canGoBack` is false.
 */
export function useEscapeBack(path: string, fallback: string, canGoBack = true): void {
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape" || e.defaultPrevented) return;
      const el = document.activeElement;
      const inside = el instanceof HTMLElement && el.closest('input, textarea, select, [role="menu"], [role="dialog"]') !== null;
      if (!escapeLeaves(path, inside || document.querySelector('[role="dialog"]') !== null, canGoBack)) return;
      e.preventDefault();
      goBack(fallback);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [path, fallback, canGoBack]);
}
