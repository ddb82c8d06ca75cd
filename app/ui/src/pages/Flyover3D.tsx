// The flight over the 3D overworld: the legs as straight lines, the flight
// the game will fly over them (circling legs in red), each waypoint's view
// direction, and the waypoints as markers to drag; a right-click adds a
// waypoint at the clicked point.

import { useEffect, useMemo, useRef, useState } from "react";
import type { Waypoint } from "../ipc/packsTypes";
import { dragWaypoint, type Flight, legStarts, waypointDirection, waypointPosition } from "../logic/flyover";
import type { Mark, MarkLine, Orbit } from "../render3d";
import { navigate } from "../router";
import { useStore } from "../stores/store";
import { worldLoader, worldViewStore } from "../stores/world";
import { ContextMenu } from "./filesDialogs";
import { type MarkDrag, type OverworldHandle, OverworldView } from "./WorldOverworld3D";
import "./Files.css";
import "./World.css";

const LEG = "rgba(228, 228, 231, 0.55)";
const PATH = "#3b82f6";
const CIRCLING = "#e5484d";
const LOOKS = "#f5c542";
const START = "#30a46c";
const WAYPOINT = "#8b8d98";
/** Length of the drawn view direction, world units. */
const LOOK_LENGTH = 500;

const NO_LABELS: ReadonlyMap<number, string> = new Map();
const HINT =
  "Drag to orbit · Shift-drag to pan · Wheel to zoom · Arrow keys to fly · Drag a waypoint to move it, with Shift to raise it · Double-click to open the chunk · Right-click to add a waypoint";

export function FlyoverView({
  waypoints,
  flight,
  selected,
  editable,
  startCamera,
  handle,
  onSelect,
  onChange,
  addHere,
}: {
  waypoints: readonly Waypoint[];
  flight: Flight;
  selected: number;
  editable: boolean;
  startCamera: Orbit;
  handle: React.MutableRefObject<OverworldHandle | null>;
  onSelect: (k: number) => void;
  /** A dragged waypoint's new place (called as the drag goes). */
  onChange: (k: number, w: Waypoint) => void;
  /** The context menu's entry for a world point; `why` says why it is off. */
  addHere: { label: string; why: string | null; add: (at: [number, number, number]) => void };
}) {
  const { map } = useStore(worldViewStore);
  useEffect(() => void worldLoader.load(), []);
  const dragFrom = useRef<Waypoint | null>(null);
  const [menu, setMenu] = useState<{ at: [number, number, number]; x: number; y: number } | null>(null);

  const lines = useMemo<MarkLine[]>(() => {
    const out: MarkLine[] = [];
    const ps = waypoints.map(waypointPosition);
    if (ps.length > 1) out.push({ points: ps, colour: LEG, width: 1.5, dashed: true });
    const starts = legStarts(waypoints, flight);
    flight.legs.forEach((leg, i) => {
      out.push({ points: [starts[i], ...leg.path, leg.end.pos], colour: leg.circling ? CIRCLING : PATH, width: 3 });
    });
    waypoints.forEach((w, k) => {
      const p = ps[k], d = waypointDirection(w);
      out.push({ points: [p, [p[0] + d[0] * LOOK_LENGTH, p[1] + d[1] * LOOK_LENGTH, p[2] + d[2] * LOOK_LENGTH]], colour: LOOKS, width: 2 });
    });
    return out;
  }, [waypoints, flight]);

  const marks = useMemo<Mark[]>(
    () =>
      waypoints.map((w, k) => ({
        key: k,
        at: waypointPosition(w),
        colour: k === 0 ? START : flight.legs[k - 1]?.circling ? CIRCLING : WAYPOINT,
        label: String(k),
        selected: k === selected,
      })),
    [waypoints, selected, flight],
  );

  const onMarkDrag = (d: MarkDrag) => {
    if (d.phase === "start") {
      onSelect(d.key);
      dragFrom.current = waypoints[d.key] ?? null;
      return;
    }
    const from = dragFrom.current;
    if (d.phase === "end") dragFrom.current = null;
    if (!from || !editable) return;
    const moved = dragWaypoint(from, d);
    if (moved) onChange(d.key, moved);
  };

  const chunk = waypoints[selected]?.chunk ?? 0;
  return (
    <div className="world-3d flyover-3d">
      <OverworldView
        selected={chunk}
        picture={map}
        labels={NO_LABELS}
        warpWhy={null}
        onSelect={(id) => {
          const k = waypoints.findIndex((w) => w.chunk === id);
          if (k >= 0) onSelect(k);
        }}
        onOpen={(id) => navigate(`/p/world/edit?chunk=${id}`)}
        lines={lines}
        marks={marks}
        onMarkDrag={onMarkDrag}
        startCamera={startCamera}
        handle={handle}
        onContextPoint={(at, x, y) => setMenu({ at, x, y })}
        hint={HINT}
      >
        {menu && (
          <ContextMenu
            x={menu.x}
            y={menu.y}
            entries={[{ label: addHere.label, disabled: addHere.why !== null, title: addHere.why ?? undefined, run: () => addHere.add(menu.at) }]}
            onClose={() => setMenu(null)}
          />
        )}
      </OverworldView>
    </div>
  );
}
