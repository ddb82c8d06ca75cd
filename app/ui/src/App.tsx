import { Notices } from "./components/Notices";
import { TitleBar } from "./components/TitleBar";
import { Missing } from "./pages/Missing";
import { MismatchPage } from "./pages/Mismatch";
import { OpenPage } from "./pages/Open";
import { Splash } from "./pages/Splash";
import { Welcome } from "./pages/Welcome";
import { windowLabel } from "./platform";
import { useRoute } from "./router";

const ROUTES: Record<string, () => React.JSX.Element> = {
  "/splash": Splash,
  "/welcome": Welcome,
  "/open": OpenPage,
  "/open/mismatch": MismatchPage,
};

export function App() {
  const { path } = useRoute();
  const Page = ROUTES[path] ?? Missing;
  return (
    <div className="app">
      {windowLabel === "main" && <TitleBar />}
      <div className="app-body">
        <Page key={path} />
      </div>
      <Notices />
    </div>
  );
}
