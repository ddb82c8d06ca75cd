// The actor inspector's "How … walks": the path the selected character's
// walk words take from its spot, asked once per request with
// world_walk_path, in rows; the words themselves when there is no path.

import { useEffect, useState } from "react";
import { invoke } from "../ipc/client";
import type { ActorEntry } from "../logic/actorPanels";
import type { Place } from "../logic/editLog";
import { pathKey, pathRows, standsStill, type WalkPath, walkRequest, wordRows } from "../logic/walkPaths";

/** Each request is sent once for the page's life; a failed one holds null. */
const paths = new Map<string, Promise<WalkPath | null>>();

function askPath(key: string, req: object): Promise<WalkPath | null> {
  let p = paths.get(key);
  if (!p) {
    p = invoke<WalkPath | null>("world_walk_path", { req }).catch(() => null);
    paths.set(key, p);
  }
  return p;
}

interface Props {
  entry: ActorEntry;
  chunk: number;
  pack: number | null;
  now: Place | null;
  flags: readonly number[];
  project: string;
  /** The selected actor's path for the map, or null. */
  onPath: (path: WalkPath | null) => void;
}

export function WalkSection({ entry: e, chunk, pack, now, flags, project, onPath }: Props) {
  const passes = (c: number) => c === 0 || (c < 512 && flags.includes(c));
  const branch = e.actor.branches.find((b) => passes(b.cond)) ?? e.actor.branches[0] ?? null;
  const req = walkRequest({ chunk, pack, slot: e.index, removed: e.removed, branch, now }, flags);
  const key = req ? pathKey(project, req) : null;
  const [answer, setAnswer] = useState<{ key: string; path: WalkPath | null } | null>(null);

  useEffect(() => {
    if (!key || !req) {
      onPath(null);
      return;
    }
    let live = true;
    void askPath(key, req).then((path) => {
      if (!live) return;
      setAnswer({ key, path });
      onPath(path);
    });
    return () => {
      live = false;
      onPath(null);
    };
    // The key holds everything the request is made of.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);

  if (pack === null || e.index < 2 || e.removed || e.spot || branch?.body.kind !== "place") return null;
  const words = branch.walk;
  const got = answer && answer.key === key ? answer : null;
  let line: string;
  let rows: string[] = [];
  if (req && got?.path) {
    line = `From the branch above${got.path.loops ? ", over and over" : ""}. Reaches ${got.path.reach} units from the spot; the map draws it in amber.`;
    rows = pathRows(got.path, req.dir);
  } else if (req && !got) {
    line = "Working out the walk…";
  } else {
    // No path to ask for, or none came back: the words themselves.
    line = req ? "The path couldn't be worked out; these are its words." : standsStill(words) ? `${e.name} stands still at the spot above.` : `${e.name} doesn't move from the spot above.`;
    if (!standsStill(words)) rows = wordRows(words);
  }
  return (
    <section aria-label={`How ${e.name} walks`}>
      <h4 className="we-sub">
        <span className="we-walk-swatch" aria-hidden="true" /> How {e.name} walks
      </h4>
      <p className="muted" role="status">
        {line}
      </p>
      {rows.length > 0 && (
        <ol className="we-walk-rows">
          {rows.map((r, i) => (
            <li key={i}>{r}</li>
          ))}
        </ol>
      )}
    </section>
  );
}
