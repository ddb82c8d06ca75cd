import { HousesPage } from "./pages/Houses";
import { useEffect } from "react";
import { ConnectionBanner } from "./components/ConnectionBanner";
import { Notices } from "./components/Notices";
import { SideBar, useHistoryKeys } from "./components/SideBar";
import { TitleBar } from "./components/TitleBar";
import { UpdateDialog } from "./components/UpdateDialog";
import { ActorsPage } from "./pages/Actors";
import { AnimationsPage } from "./pages/Animations";
import { BuildPage } from "./pages/Build";
import { EventsPage } from "./pages/Events";
import { FilesPage } from "./pages/Files";
import { FlagsPage } from "./pages/Flags";
import { GameDataScreen } from "./pages/GameData";
import { FlyoverPage } from "./pages/Flyover";
import { Home } from "./pages/Home";
import { MismatchPage } from "./pages/Mismatch";
import { ModelsPage } from "./pages/Models";
import { OpenPage } from "./pages/Open";
import { OverviewPage } from "./pages/Overview";
import { PatcherPage } from "./pages/Patcher";
import { PlayPage } from "./pages/Play";
import { PlayWindowPage } from "./pages/PlayWindow";
import { ScenesPage } from "./pages/Scenes";
import { SettingsPage } from "./pages/Settings";
import { StoryScreen } from "./pages/Story";
import { TextPage } from "./pages/Text";
import { TexturesPage } from "./pages/Textures";
import { AudioPage } from "./pages/Audio";
import { SavesPage } from "./pages/Saves";
import { Splash } from "./pages/Splash";
import { Welcome } from "./pages/Welcome";
import { WorldPage } from "./pages/World";
import { WorldEditPage } from "./pages/WorldEdit";
import { listen } from "./ipc/client";
import { AGENTS_NAVIGATE, agentRoute } from "./logic/agentNavigate";
import { windowLabel } from "./platform";
import { inWorkspace } from "./logic/workspace";
import { navigate, useRoute } from "./router";
import { projectsStore } from "./stores/projects";
import { useStore } from "./stores/store";

const ROUTES: Record<string, () => React.JSX.Element> = {
  "/splash": Splash,
  "/home": Home,
  "/welcome": Welcome,
  "/open": OpenPage,
  "/open/mismatch": MismatchPage,
  "/p/overview": OverviewPage,
  "/p/build": BuildPage,
  "/p/patcher": PatcherPage,
  "/p/play": PlayPage,
  "/play-window": PlayWindowPage,
  "/p/files": FilesPage,
  "/p/events": EventsPage,
  "/p/flags": FlagsPage,
  "/p/actors": ActorsPage,
  "/p/story": StoryScreen,
  "/p/scenes": ScenesPage,
  "/p/scenes/flyover": FlyoverPage,
  "/p/text": TextPage,
  "/p/textures": TexturesPage,
  "/p/models": ModelsPage,
  "/p/animations": AnimationsPage,
  "/p/audio": AudioPage,
  "/p/world": WorldPage,
  "/p/world/edit": WorldEditPage,
  "/p/houses": HousesPage,
  "/p/saves": SavesPage,
  "/settings": SettingsPage,
};

// Any other address leads home.
function ToHome() {
  useEffect(() => navigate("/home", { replace: true }), []);
  return <main className="page" />;
}

export function App() {
  const { path } = useRoute();
  const { current } = useStore(projectsStore);
  useHistoryKeys();
  // An agent's show_in_app brings its screen up in the main window.
  useEffect(() => {
    if (windowLabel !== "main") return undefined;
    return listen(AGENTS_NAVIGATE, (payload) => {
      const to = agentRoute(payload);
      if (to !== null) navigate(to);
    });
  }, []);
  const Page = ROUTES[path] ?? (path === "/p/data" || path.startsWith("/p/data/") ? GameDataScreen : ToHome);
  // The game data tabs are one page: switching tabs keeps its drafts and undo.
  const pageKey = path.startsWith("/p/data") ? "/p/data" : path;
  return (
    <div className="app">
      {windowLabel === "main" && path !== "/play-window" && <TitleBar />}
      <ConnectionBanner />
      {inWorkspace(path, current !== null) ? (
        <div className="app-body workspace">
          <SideBar />
          <div className="workspace-main">
            <Page key={pageKey} />
          </div>
        </div>
      ) : (
        <div className="app-body">
          <Page key={pageKey} />
        </div>
      )}
      <Notices />
      {windowLabel === "main" && <UpdateDialog />}
    </div>
  );
}
