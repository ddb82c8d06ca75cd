// The list of every event pack as the project has it, read again whenever
// the project changes, for the pages that pick a pack from it.
import { useEffect, useState } from "react";
import { eventsPacks } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import { packShut, type PackEntry } from "../logic/eventPacks";
import { plainError, type PlainError } from "../logic/plainError";
import { projectsStore } from "../stores/projects";
import { useStore } from "../stores/store";
import { ErrorAlert, Spinner } from "../components/ui";

/** The event packs, or null while they are read; `error` says why they couldn't be listed. */
export function usePackList(): { packs: PackEntry[] | null; error: PlainError | null } {
  const { rev } = useStore(projectsStore);
  const [packs, setPacks] = useState<PackEntry[] | null>(null);
  const [error, setError] = useState<PlainError | null>(null);
  useEffect(() => {
    let live = true;
    eventsPacks().then(
      (p) => live && setPacks(p),
      (e) => live && setError(plainError(toCommandError(e))),
    );
    return () => {
      live = false;
    };
  }, [rev]);
  return { packs, error };
}

/** What stands in for the list while it is read, or when it can't be. */
export function PackListWait({ packs, error }: { packs: PackEntry[] | null; error: PlainError | null }) {
  return (
    <>
      {error && <ErrorAlert title="Couldn’t list the event packs" message={error.message} details={error.details} />}
      {!packs && !error && (
        <p className="muted events-loading" role="status">
          <Spinner /> Reading every event pack…
        </p>
      )}
    </>
  );
}

/**
 * What a page shows for the pack a link names when it can't be opened (not
 * an event pack), or null when it can be, or none is named.
 */
export function ShutPack({ packs, selected }: { packs: PackEntry[]; selected: number | null }) {
  const entry = packs.find((p) => p.index === selected);
  const why = entry ? packShut(entry) : null;
  if (!entry || why === null) return null;
  return (
    <p className="muted">
      {entry.id}: {why}
    </p>
  );
}

/** Whether the pack a link names can't be opened. */
export const packIsShut = (packs: PackEntry[], selected: number | null) => packs.some((p) => p.index === selected && packShut(p) !== null);
