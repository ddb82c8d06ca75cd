// The Movies view's replace dialog: PNG frames (with a WAV or none) or a
// ready STR file tried with a dry run a moment after each change, then
// encoded and saved with the frames done shown and a way to stop.
import { useEffect, useRef, useState } from "react";
import { Dialog } from "../components/Dialog";
import { Button, ProgressBar, Spinner } from "../components/ui";
import { movieReplace, movieReplaceCancel, type MovieFit, type MovieInput } from "../ipc/audio";
import { Channel } from "../ipc/channel";
import { toCommandError } from "../ipc/errors";
import type { DownloadEvent } from "../ipc/types";
import { isAbsolutePath } from "../logic/paths";
import { replaceReportLines, strPathReason } from "../logic/movies";
import { plainError } from "../logic/plainError";
import { notify } from "../stores/notices";
import { setCurrentProject } from "../stores/projects";
import { BANK_DRY_RUN_DELAY_MS, Failure, pathReason, useDryRun } from "./AudioForms";

const FITS: [MovieFit, string][] = [
  ["contain", "Fit inside"],
  ["cover", "Fill"],
  ["stretch", "Stretch"],
];

interface Running {
  done: number;
  total: number;
}

/** Replaces movie `id` (`width` × `height`); `project` says whether a project is open to save it in. */
export function ReplaceMovieDialog({ id, width, height, project, onClose }: { id: number; width: number; height: number; project: boolean; onClose: () => void }) {
  const [kind, setKind] = useState<MovieInput["kind"]>("frames");
  const [dir, setDir] = useState("");
  const [wav, setWav] = useState("");
  const [str, setStr] = useState("");
  const [fit, setFit] = useState<MovieFit>("contain");
  const [running, setRunning] = useState<Running | null>(null);
  const mounted = useRef(true);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  const wavPath = wav.trim();
  const input: MovieInput = kind === "frames" ? { kind, dir: dir.trim(), wav: wavPath === "" ? null : wavPath } : { kind, path: str.trim() };
  const inputReason =
    input.kind === "frames"
      ? pathReason(input.dir, "the folder of PNG frames") || (input.wav !== null && !isAbsolutePath(input.wav) ? "Type the whole path of the WAV file, from the top of the disk." : null)
      : pathReason(input.path, "the STR file") || strPathReason(input.path);
  const key = inputReason ? null : JSON.stringify([id, input, input.kind === "frames" ? fit : null]);
  const { preview, failure } = useDryRun(key, BANK_DRY_RUN_DELAY_MS, () => movieReplace(id, input, fit, true, new Channel<DownloadEvent>()));
  const reason =
    (!project && "Open or create a project to replace movies.") ||
    inputReason ||
    (failure ? "This can't replace the movie; see above." : null) ||
    (!preview && "Checking…") ||
    null;

  const run = async () => {
    setRunning({ done: 0, total: preview?.report.frames ?? 0 });
    const events = new Channel<DownloadEvent>((e) => {
      if (e.kind === "progress" && mounted.current) setRunning({ done: e.done, total: e.total });
    });
    try {
      const r = await movieReplace(id, input, fit, false, events);
      if (r.project) setCurrentProject(r.project);
      notify({ tone: "success", title: `Replaced movie/${id}`, detail: `Saved ${r.files.join(", ")}`, duration: 6000 });
      if (mounted.current) onClose();
    } catch (e) {
      const err = toCommandError(e);
      if (err.code === "CANCELLED") notify({ tone: "info", title: "Replacement stopped", detail: "Nothing was saved.", duration: 6000 });
      else notify({ tone: "danger", title: `Couldn’t replace movie/${id}`, detail: plainError(err).message });
      if (mounted.current) setRunning(null);
    } finally {
      events.close();
    }
  };
  const stop = () => {
    movieReplaceCancel().catch((e: unknown) => notify({ tone: "danger", title: "Couldn’t stop the replacement", detail: plainError(toCommandError(e)).message }));
  };

  const footer = running ? (
    <Button onClick={stop}>Stop</Button>
  ) : (
    <>
      <Button onClick={onClose}>Cancel</Button>
      <Button variant="primary" disabled={reason !== null} title={reason ?? undefined} onClick={() => void run()}>
        Replace
      </Button>
    </>
  );
  const lines = preview ? replaceReportLines(preview.report, id) : [];
  return (
    <Dialog title={`Replace movie/${id}`} description={`The new movie plays at ${width} × ${height}, 15 frames a second.`} width={560} onClose={running ? () => {} : onClose} footer={footer}>
      <div className="movie-replace" aria-label="Replace the movie" role="group">
        <fieldset className="movie-replace-kind" disabled={running !== null}>
          <legend>Replace with</legend>
          <label>
            <input type="radio" name="movie-input" checked={kind === "frames"} onChange={() => setKind("frames")} /> PNG frames
          </label>
          <label>
            <input type="radio" name="movie-input" checked={kind === "str"} onChange={() => setKind("str")} /> STR file
          </label>
        </fieldset>
        {kind === "frames" ? (
          <>
            <label>
              Folder of PNG frames
              <input className="input mono" value={dir} disabled={running !== null} placeholder="/home/me/movie/frames" onChange={(e) => setDir(e.target.value)} />
            </label>
            <label>
              WAV file (none for silence)
              <input className="input mono" value={wav} disabled={running !== null} placeholder="/home/me/movie/sound.wav" onChange={(e) => setWav(e.target.value)} />
            </label>
            <label>
              Frames of another size
              <select className="input" value={fit} disabled={running !== null} onChange={(e) => setFit(e.target.value as MovieFit)}>
                {FITS.map(([v, label]) => (
                  <option key={v} value={v}>
                    {label}
                  </option>
                ))}
              </select>
            </label>
          </>
        ) : (
          <label>
            Path of the STR file
            <input className="input mono" value={str} disabled={running !== null} placeholder="/home/me/movie/intro.str" onChange={(e) => setStr(e.target.value)} />
          </label>
        )}
        {failure ? <Failure title="This can’t replace the movie" error={failure} /> : null}
        {lines.length > 0 && (
          <ul className="movie-facts movie-replace-report" role="status" aria-label="What the replacement would be">
            {lines.map((l) => (
              <li key={l}>{l}</li>
            ))}
          </ul>
        )}
        {running ? (
          <div className="movie-replace-progress" role="status" aria-label="Encoding">
            <ProgressBar fraction={running.total > 0 ? running.done / running.total : 0} />
            <span>
              <Spinner /> Encoding: {running.done} of {running.total} frames done
            </span>
          </div>
        ) : (
          reason && <p className="muted audio-reason">{reason}</p>
        )}
      </div>
    </Dialog>
  );
}
