import { navigate, useRoute } from "../router";
import { Button } from "../components/ui";

/** A route the pages don't have (yet). */
export function Missing() {
  const { path } = useRoute();
  return (
    <main className="page page-center">
      <div className="card missing">
        <h1>This page isn't here yet</h1>
        <p className="mono muted">{path}</p>
        <Button variant="primary" onClick={() => navigate("/welcome", { replace: true })}>
          Go to the welcome page
        </Button>
      </div>
    </main>
  );
}
