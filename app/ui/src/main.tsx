import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { listen, setTransport } from "./ipc/client";
import { settingsGet, settingsSetTheme, settingsWindowDark, projectCurrent } from "./ipc/commands";
import { CONNECTION_BACK, SocketTransport, socketUrl } from "./ipc/socket";
import { isMac, isWindows, pageToken, windowLabel } from "./platform";
import { shell } from "./ipc/shell";
import { resumeAfterReconnect } from "./pages/projectOpening";
import { answerCloseRequests, windowCloser } from "./stores/closeGuard";
import { resumed } from "./stores/connection";
import { setCurrentProject } from "./stores/projects";
import { startRevisions } from "./stores/revisions";
import { setActiveThemeSync, ThemeSync } from "./stores/theme";
import { updateFlow } from "./stores/updates";
import "./styles.css";

async function connect(): Promise<void> {
  if (pageToken) {
    const address = socketUrl(window.location.host, pageToken, windowLabel);
    setTransport(new SocketTransport(() => new WebSocket(address)));
  } else {
    // No editor behind this page: answer from sample data.
    const { PreviewBackend } = await import("./ipc/preview");
    setTransport(new PreviewBackend());
  }
}

function startTheme(): ThemeSync {
  const media = window.matchMedia("(prefers-color-scheme: dark)");
  const sync = new ThemeSync({
    storage: window.localStorage,
    systemDark: () => media.matches,
    address: () => ({ search: window.location.search, hash: window.location.hash }),
    watch(onChange, onStorage) {
      media.addEventListener("change", onChange);
      window.addEventListener("hashchange", onChange);
      window.addEventListener("popstate", onChange);
      window.addEventListener("storage", (e) => onStorage(e.key));
    },
    windowDark: settingsWindowDark,
    saveTheme: settingsSetTheme,
    loadTheme: settingsGet,
    apply(resolved, pref) {
      const root = document.documentElement;
      root.dataset.theme = resolved;
      root.dataset.themePref = pref;
      if (pref === "glass" && isWindows) root.dataset.glass = "solid";
      else if (pref === "glass" && isMac && windowLabel === "main") root.dataset.glass = "native";
      else delete root.dataset.glass;
    },
  });
  sync.start();
  setActiveThemeSync(sync);
  return sync;
}

// A file dropped where no page takes it must not make the web view navigate to it.
function keepDroppedFiles(): void {
  const isFiles = (e: DragEvent) => Boolean(e.dataTransfer && [...e.dataTransfer.types].includes("Files"));
  window.addEventListener("dragover", (e) => {
    if (isFiles(e)) e.preventDefault();
  });
  window.addEventListener("drop", (e) => {
    if (isFiles(e)) e.preventDefault();
  });
}

async function boot(): Promise<void> {
  if (!window.location.hash || window.location.hash === "#" || window.location.hash === "#/") {
    window.history.replaceState(null, "", "#/splash");
  }
  keepDroppedFiles();
  await connect();
  startTheme();
  startRevisions();
  // The window manager's close reaches the pages before the window goes.
  answerCloseRequests(windowLabel, () => windowCloser(shell), shell.answersClose);
  if (windowLabel === "main") void updateFlow().start();
  projectCurrent().then(setCurrentProject, () => {});
  // Once the connection is back the page goes on with the editor's project
  // (the main window opens its own again if the editor was started anew).
  listen(CONNECTION_BACK, () => {
    const resuming = windowLabel === "main" ? resumeAfterReconnect() : projectCurrent().then(setCurrentProject);
    void resuming.catch(() => undefined).finally(resumed);
  });
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
}

void boot();
