import { useEffect } from "react";
import { packApply, packRemove, playAsSet } from "../ipc/commands";
import type { PackListEntry } from "../ipc/packsTypes";
import type { ProjectSummary } from "../ipc/types";
import { predictFlight } from "../logic/flyover";
import { toCommandError } from "../ipc/errors";
import { filesPhrase, KNIGHT_BUSY, openingView, playAsView, PROLOGUE_ID } from "../logic/packs";
import { READ_ONLY_REASON } from "../logic/readOnly";
import { pageToken } from "../platform";
import { href, navigate } from "../router";
import { notify } from "../stores/notices";
import { packsStore, refreshPacks, setPacksBusy } from "../stores/packs";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { revisionsStore } from "../stores/revisions";
import { useStore } from "../stores/store";
import { Button } from "./ui";

const inDesktopApp = pageToken !== null;

function handOver(project: ProjectSummary | null | undefined) {
  if (project) setCurrentProject(project);
}

/** A failure's notice: the pack error's sentence as written, with its code on the details line. */
export function notifyPackFailure(title: string, e: unknown) {
  const { code, message } = toCommandError(e);
  notify({ tone: "danger", title, body: message, detail: code || undefined, duration: 8000 });
}
const failed = notifyPackFailure;

/** Adds a pack to the project, or takes an added one out, with its notices. */
export async function addOrTakeOut(row: PackListEntry) {
  const taking = row.state.kind === "applied";
  if (!inDesktopApp) {
    notify({ tone: "info", title: row.title || "Content pack", detail: "Desktop app only" });
    return;
  }
  setPacksBusy(row.id);
  try {
    const reply = taking ? await packRemove(row.id) : await packApply(row.id);
    handOver(reply.project);
    const files = filesPhrase(row);
    notify(
      taking
        ? { tone: "success", title: `Took out ${row.title}`, detail: reply.notice ?? `${files} back to the disc's.`, duration: 6000 }
        : { tone: "success", title: `Added ${row.title}`, detail: `${files} staged; build the disc to play it.`, duration: 6000 },
    );
  } catch (e) {
    failed(taking ? "Couldn't take the pack out" : "Couldn't add the pack", e);
  } finally {
    setPacksBusy(null);
    void refreshPacks();
  }
}

async function choosePair(rows: readonly PackListEntry[], id: string | null) {
  if (!inDesktopApp) {
    notify({ tone: "info", title: "Play as", detail: "Desktop app only" });
    return;
  }
  setPacksBusy(id ?? KNIGHT_BUSY);
  try {
    handOver(await playAsSet(id));
    const row = rows.find((r) => r.id === id);
    notify(
      row?.playAs
        ? {
            tone: "success",
            title: `Playing as ${row.playAs.hero} & ${row.playAs.partner}`,
            detail: `${filesPhrase(row)} staged; build the disc to play them.`,
            duration: 6000,
          }
        : { tone: "success", title: "Playing as the Knight & the Baby", detail: "Their files are back to the disc's.", duration: 6000 },
    );
  } catch (e) {
    failed("Couldn't change who you play", e);
  } finally {
    setPacksBusy(null);
    void refreshPacks();
  }
}

/** The overview's "Play as" and "Opening" panels over the shared pack list. */
export function PackPanels({ readOnly }: { readOnly: boolean }) {
  const { rows, busy } = useStore(packsStore);
  const { rev } = useStore(projectsStore);
  // Every project-change notice too, also one that comes without a project summary.
  const { seq } = useStore(revisionsStore);
  useEffect(() => {
    void refreshPacks();
  }, [rev, seq]);
  if (!rows) return null;
  const playAs = playAsView(rows, busy);
  const prologue = rows.find((r) => r.id === PROLOGUE_ID);
  const opening = openingView(rows, busy, prologue?.flyover ? predictFlight(prologue.flyover.flyover.waypoints).frames : undefined);
  if (!playAs && !opening) return null;
  const roTitle = readOnly ? READ_ONLY_REASON : undefined;
  // Only the retail pair to pick: the caption says why no other can play.
  const noOtherPair = playAs !== null && playAs.choices.length < 2;
  return (
    <div className="overview-row pack-panels">
      {playAs && (
        <section className="card overview-card" aria-label="Play as">
          <div className="card-head">
            <h2 className="section-title">Play as</h2>
          </div>
          <select
            className="input"
            aria-label="Who you play"
            value={playAs.current ?? ""}
            disabled={readOnly || busy !== null || noOtherPair}
            title={roTitle ?? (busy !== null ? "Another change is running." : noOtherPair ? playAs.caption : undefined)}
            onChange={(e) => void choosePair(rows, e.target.value === "" ? null : e.target.value)}
          >
            {playAs.choices.map((c) => (
              <option key={c.id ?? ""} value={c.id ?? ""}>
                {c.label}
              </option>
            ))}
          </select>
          <p className="muted">{playAs.caption}</p>
        </section>
      )}
      {opening && prologue && (
        <section className="card overview-card" aria-label="Opening">
          <div className="card-head">
            <h2 className="section-title">Opening</h2>
          </div>
          <p>{opening.title}</p>
          <p className="muted">{opening.caption}</p>
          {opening.action && (
            <div className="card-head pack-actions">
              <Button
                variant={prologue.state.kind === "applied" ? "secondary" : "primary"}
                disabled={readOnly || busy !== null}
                title={roTitle ?? (busy !== null ? "Another change is running." : undefined)}
                onClick={() => void addOrTakeOut(prologue)}
              >
                {opening.action}
              </Button>
              {opening.canEditFlyover && (
                <Button onClick={() => navigate(href("/p/scenes/flyover", { pack: prologue.id }))}>
                  Edit flyover
                </Button>
              )}
            </div>
          )}
        </section>
      )}
    </div>
  );
}
