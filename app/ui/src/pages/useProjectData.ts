import { useEffect, useState } from "react";
import type { BuildPlan, ManifestRow } from "../ipc/buildTypes";
import { buildPlan, fsTable, projectManifest } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import type { DiscSummary, FsTable } from "../ipc/types";
import { estimateBuildPlan } from "../logic/buildPlan";
import { connectionStore } from "../stores/connection";
import { useFileRevision } from "../stores/revisions";
import { projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";

const anyFile = () => true;

/** The staged rows, read again on every project change; null while loading, [] when the read failed. */
export function useManifest(): { rows: ManifestRow[] | null; error: string | null } {
  const { rev } = useStore(projectsStore);
  const files = useFileRevision(anyFile);
  const [state, setState] = useState<{ rows: ManifestRow[] | null; error: string | null }>({ rows: null, error: null });
  useEffect(() => {
    let live = true;
    projectManifest().then(
      (rows) => live && setState({ rows, error: null }),
      (e) => live && setState({ rows: [], error: toCommandError(e).message }),
    );
    return () => {
      live = false;
    };
  }, [rev, files]);
  return state;
}

export interface PlanState {
  plan: BuildPlan | null;
  /** Set when `build_plan` failed and the plan is the pages' estimate. */
  estimated: string | null;
}

/**
 * `build_plan` for the ticked ids; when it fails, the estimate from the file
 * table (read once) and the disc's sector count.
 */
export function usePlan(included: string[] | null, staged: ManifestRow[] | null, postgap: boolean, disc: DiscSummary | null): PlanState {
  const [state, setState] = useState<PlanState>({ plan: null, estimated: null });
  const [table, setTable] = useState<FsTable | null>(null);
  // Asked again once the page took up the editor again: a plan that failed with the connection gone would stay.
  const { back } = useStore(connectionStore);
  const key = JSON.stringify([included, staged?.map((r) => [r.id, r.currentBytes]), postgap, disc?.sectors ?? null, back]);
  useEffect(() => {
    if (staged === null) return;
    let live = true;
    buildPlan(included, postgap).then(
      (plan) => live && setState({ plan, estimated: null }),
      async (e) => {
        const why = toCommandError(e).message;
        try {
          const t = table ?? (await fsTable());
          if (!live) return;
          setTable(t);
          const sectors = disc?.sectors ?? t.lastLba;
          const plan = estimateBuildPlan(
            t,
            staged.map((r) => ({ id: r.id, bytes: r.currentBytes })),
            sectors,
            { included, exeLba: disc?.exeLba, postgap },
          );
          setState({ plan, estimated: why });
        } catch (e2) {
          const also = toCommandError(e2).message;
          if (live) setState({ plan: null, estimated: also === why ? why : `${why}; ${also}` });
        }
      },
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return state;
}
