import { useEffect, useState } from "react";
import { projectRecent, updateStatus } from "../ipc/commands";
import { SPLASH_EXIT_MS, SPLASH_TOTAL_MS, splashAt } from "../logic/splash";
import { navigate } from "../router";
import { setRecentProjects } from "../stores/projects";
import { ProgressBar, Spinner } from "../components/ui";

/** The start-up card; its status follows a fixed schedule while the recent projects load. */
export function Splash() {
  const [state, setState] = useState(() => splashAt(0));
  // The program's own version, as Settings shows it; nothing until it is known.
  const [version, setVersion] = useState<string | null>(null);

  useEffect(() => {
    let alive = true;
    const start = performance.now();
    const timer = setInterval(() => {
      const next = splashAt(performance.now() - start);
      // The bar never moves backwards.
      setState((prev) => ({ text: next.text, fraction: Math.max(prev.fraction, next.fraction) }));
    }, 30);

    updateStatus().then(
      (s) => alive && setVersion(s.version),
      () => {},
    );
    // An error counts as an empty list.
    const recent = projectRecent().then(
      (list) => (Array.isArray(list) ? list : []),
      () => [],
    );
    const schedule = new Promise((resolve) => setTimeout(resolve, SPLASH_TOTAL_MS + SPLASH_EXIT_MS));
    Promise.all([recent, schedule]).then(([list]) => {
      if (!alive) return;
      setRecentProjects(list);
      navigate(list.length > 0 ? "/home" : "/welcome", { replace: true });
    });
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);

  return (
    <main className="page page-center">
      <div className="splash-card">
        <img className="splash-logo" src="./logo.svg" alt="" width={64} height={64} />
        <h1 className="splash-title">Tarnwick</h1>
        <p className="splash-tagline">A workbench for Guardian's Crusade</p>
        <div className="splash-status">
          <Spinner size={13} />
          <span>{state.text}</span>
        </div>
        <ProgressBar fraction={state.fraction} thin />
        <p className="splash-version">{version ? `v${version}` : "\u00a0"}</p>
      </div>
    </main>
  );
}
