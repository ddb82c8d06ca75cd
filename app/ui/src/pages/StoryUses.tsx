import { useEffect, useMemo, useState } from "react";
import { storyGraph } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import { plainError } from "../logic/plainError";
import { findNodeAt, findStoryUses, useKeyText, type UseKey } from "../logic/storyUses";
import { nodeText, type StoryGraph } from "../logic/storyView";
import { href, navigate } from "../router";
import { projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";
import { Button, Spinner } from "../components/ui";

// One build of the story per project revision, shared by every panel open on it.
let cached: { rev: number; graph: Promise<StoryGraph> } | null = null;
function graphFor(rev: number): Promise<StoryGraph> {
  if (!cached || cached.rev !== rev) {
    const graph = storyGraph();
    cached = { rev, graph };
    graph.catch(() => {
      if (cached?.graph === graph) cached = null;
    });
  }
  return cached.graph;
}

/** Opens a story page at a node; the Story page's own route. */
export const storyPageHref = (id: string, at?: number) => href("/p/story", at === undefined ? { page: id } : { page: id, at: String(at) });

/** Back to the story page that opened this page, when one did (`story` in the route). */
export function BackToStory({ story }: { story: string | null }) {
  if (!story) return null;
  return (
    <Button className="back-to-story" onClick={() => navigate(storyPageHref(story))}>
      ← Back to Story
    </Button>
  );
}

/** "Used in the story": every story page node that touches the key, each opening the Story page there. */
export function StoryUsesPanel({ useKey }: { useKey: UseKey | ((graph: StoryGraph) => UseKey) }) {
  const { rev } = useStore(projectsStore);
  const [graph, setGraph] = useState<StoryGraph | null>(null);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    setError(null);
    graphFor(rev).then(
      (g) => live && setGraph(g),
      (e) => live && setError(plainError(toCommandError(e)).message),
    );
    return () => {
      live = false;
    };
  }, [rev]);
  // The key is compared by its text form, so a key made afresh on every render finds once.
  const keyOf = (g: StoryGraph) => (typeof useKey === "function" ? useKey(g) : useKey);
  const keyText = graph ? useKeyText(keyOf(graph)) : "";
  const uses = useMemo(() => (graph ? findStoryUses(graph, keyOf(graph)) : []), [graph, keyText]);

  return (
    <section className="story-uses" aria-label="Used in the story">
      <h4 className="section-title">Used in the story</h4>
      {error ? (
        <p className="error-text">Couldn’t build the story: {error}</p>
      ) : !graph ? (
        <p className="muted events-loading" role="status">
          <Spinner /> Building the story graph from every event pack…
        </p>
      ) : uses.length === 0 ? (
        <p className="muted">No story page uses it.</p>
      ) : (
        <ul className="story-uses-list">
          {uses.map((u) => {
            const page = graph.pages[u.page];
            const node = findNodeAt(page.flow, u.at);
            return (
              <li key={`${u.page}:${u.at}`}>
                <a href={`#${storyPageHref(page.id, u.at)}`} className="mono">
                  {page.id}
                </a>{" "}
                <span className="muted">{page.place}</span> {node ? nodeText(node) : ""}
              </li>
            );
          })}
        </ul>
      )}
    </section>
  );
}
