import { createStore } from "./store";

/** The compact side bar (narrower, tighter rows), kept on this computer by the pages. */
export const COMPACT_SIDEBAR_KEY = "tw.sidebar.compact";

function storedCompact(): boolean {
  try {
    return window.localStorage.getItem(COMPACT_SIDEBAR_KEY) === "1";
  } catch {
    return false;
  }
}

export const compactSidebarStore = createStore<boolean>(typeof window === "undefined" ? false : storedCompact());

export function setCompactSidebar(compact: boolean): void {
  try {
    window.localStorage.setItem(COMPACT_SIDEBAR_KEY, compact ? "1" : "0");
  } catch {
    // Without storage the choice lasts as long as the page.
  }
  compactSidebarStore.set(compact);
}

// Another window of the editor changed it.
if (typeof window !== "undefined") {
  window.addEventListener("storage", (e) => {
    if (e.key === COMPACT_SIDEBAR_KEY || e.key === null) compactSidebarStore.set(storedCompact());
  });
}
