// The Audio page's forms that change a bank or stream a song: each tries the
// typed file with a dry run a moment after the last change (the newest answer
// wins), shows what the change would do, and commits with a second call.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { Button, ErrorAlert, Switch } from "../components/ui";
import {
  audioImportMidi,
  audioReplaceSample,
  musicImport,
  type BankView,
  type ImportOptions,
  type ReplaceOptions,
  type SampleLooping,
  type StreamLoop,
  type StreamOptions,
} from "../ipc/audio";
import { toCommandError } from "../ipc/errors";
import type { ProjectSummary } from "../ipc/types";
import { aliasText, silentSlotsText } from "../logic/cueAudio";
import { LatestRun } from "../logic/latestRun";
import { isAbsolutePath } from "../logic/paths";
import { plainError } from "../logic/plainError";
import { notify } from "../stores/notices";
import { setCurrentProject } from "../stores/projects";

/** Dry runs of the sample and MIDI forms wait this long after the last change. */
export const BANK_DRY_RUN_DELAY_MS = 200;
/** A song's dry run encodes the whole song: it waits longer. */
export const STREAM_DRY_RUN_DELAY_MS = 250;

export function Failure({ title, error }: { title: string; error: unknown }) {
  const plain = plainError(toCommandError(error));
  return <ErrorAlert title={title} message={plain.message} details={plain.details} />;
}

/**
 * Runs `run` `delay` ms after `key` last changed; a null key runs nothing.
 * Only the answer to the newest key is kept.
 */
export function useDryRun<T>(key: string | null, delay: number, run: () => Promise<T>): { preview: T | null; failure: unknown } {
  const [preview, setPreview] = useState<T | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const queue = useRef(new LatestRun<T>());
  const runRef = useRef(run);
  runRef.current = run;
  useEffect(() => {
    setPreview(null);
    setFailure(null);
    queue.current.schedule(delay, key === null ? null : () => runRef.current(), (a) => ("value" in a ? setPreview(a.value) : setFailure(a.failure)));
  }, [key, delay]);
  useEffect(() => () => queue.current.cancel(), []);
  return { preview, failure };
}

/** A whole number typed in a field, within [min, max]; blank gives `blank`. */
export function wholeNumber(text: string, min: number, max: number, blank: number | null | undefined = null): number | null | undefined {
  const t = text.trim();
  if (t === "") return blank;
  if (!/^-?\d+$/.test(t)) return undefined;
  const n = Number(t);
  return n >= min && n <= max ? n : undefined;
}
/** A decimal number typed in a field, within [min, max]; blank gives `blank`. */
export function decimalNumber(text: string, min: number, max: number, blank: number | null | undefined = null): number | null | undefined {
  const t = text.trim();
  if (t === "") return blank;
  if (!/^-?(\d+\.?\d*|\.\d+)$/.test(t)) return undefined;
  const n = Number(t);
  return n >= min && n <= max ? n : undefined;
}

/** The first reason a form can't commit yet, or null. */
function firstReason(...reasons: (string | false | null | undefined)[]): string | null {
  for (const r of reasons) if (r) return r;
  return null;
}

/** Why a typed path can't be used yet, or null. */
export function pathReason(file: string, what: string): string | null {
  if (!file) return `Type the path of ${what} first.`;
  if (!isAbsolutePath(file)) return "Type the whole path, from the top of the disk.";
  return null;
}

/** The commit button with its reason under it when it can't run. */
function Commit({ label, reason, busy, onClick }: { label: string; reason: string | null; busy: boolean; onClick: () => void }) {
  return (
    <Button variant="primary" disabled={reason !== null || busy} title={reason ?? undefined} onClick={onClick}>
      {label}
    </Button>
  );
}

function FormShell({ name, children, failure, failureTitle, report, reason }: {
  name: string;
  children: ReactNode;
  failure: unknown;
  failureTitle: string;
  report: ReactNode;
  reason: string | null;
}) {
  return (
    <form className="audio-add" aria-label={name} onSubmit={(e) => e.preventDefault()}>
      <h3>{name}</h3>
      <div className="audio-add-row">{children}</div>
      {failure ? <Failure title={failureTitle} error={failure} /> : null}
      {report ? (
        <p className="audio-preview" role="status">
          {report}
        </p>
      ) : null}
      {reason && <p className="muted audio-reason">{reason}</p>}
    </form>
  );
}

async function commit(run: () => Promise<{ project: ProjectSummary | null }>, done: string, failed: string, after: () => void) {
  try {
    const r = await run();
    if (r.project) setCurrentProject(r.project);
    notify({ tone: "success", title: done, duration: 6000 });
    after();
  } catch (e) {
    notify({ tone: "danger", title: failed, detail: plainError(toCommandError(e)).message });
  }
}

const fixed = (n: number, digits: number) => (Number.isFinite(n) ? n.toFixed(digits) : "–");

/** Replaces one sample slot of the bank with a WAV file. */
export function ReplaceSample({ bank, project, onDone }: { bank: BankView; project: boolean; onDone: () => void }) {
  const slots = bank.samples.flatMap((s, i) => (s ? [i] : []));
  const [slot, setSlot] = useState(slots[0] ?? 0);
  const [path, setPath] = useState("");
  const [rate, setRate] = useState("22050");
  const [loopKind, setLoopKind] = useState<SampleLooping["kind"]>("keep");
  const [loopAt, setLoopAt] = useState("0");
  const [gain, setGain] = useState("1");
  const [busy, setBusy] = useState(false);
  const file = path.trim();
  const rateValue = wholeNumber(rate, 0, 4294967295);
  const loopValue = loopKind === "from" ? wholeNumber(loopAt, 0, 4294967295, undefined) : 0;
  const gainValue = decimalNumber(gain, 0, 1000);
  const invalid = firstReason(
    rateValue === undefined && "The rate must be a whole number of hertz.",
    (loopValue === undefined || loopValue === null) && "The loop start must be a whole sample number.",
    gainValue === undefined && "The gain must be a number from 0 to 1000.",
  );
  const options: ReplaceOptions = {
    rate: rateValue ?? null,
    looping: loopKind === "from" ? { kind: "from", at: loopValue ?? 0 } : { kind: loopKind },
    gain: gainValue ?? null,
  };
  const key = pathReason(file, "a WAV file") || invalid || slots.length === 0 ? null : JSON.stringify([bank.id, slot, file, options]);
  const { preview, failure } = useDryRun(key, BANK_DRY_RUN_DELAY_MS, () => audioReplaceSample(bank.id, slot, file, options, true));
  const reason = firstReason(
    slots.length === 0 && "This bank has no sample to replace.",
    !project && "Open or create a project to replace samples.",
    pathReason(file, "a WAV file"),
    invalid,
    failure ? "The file can't be used; see above." : null,
    !preview && "Checking the file…",
  );
  const r = preview?.report;
  const run = async () => {
    setBusy(true);
    await commit(() => audioReplaceSample(bank.id, slot, file, options, false), `Replaced slot ${slot} of ${bank.id}`, "Couldn’t replace the sample", () => {
      setPath("");
      onDone();
    });
    setBusy(false);
  };
  return (
    <FormShell
      name="Replace a sample"
      failure={failure}
      failureTitle="This file can’t replace the sample"
      reason={reason}
      report={
        r && (
          <>
            Slot {r.slot}: {fixed(r.seconds, 2)} s at {r.rate} Hz, {r.bytesBefore} B → {r.bytesAfter} B,{" "}
            {r.loopStart === null ? "plays once" : `loops from sample ${r.loopStart}`}
            {r.snrDb === null ? "" : `, ${fixed(r.snrDb, 1)} dB signal to noise`}.{r.clipped ? " Some samples clipped." : ""}
            {aliasText(r.aliases)}
          </>
        )
      }
    >
      <label>
        Slot
        <select className="input" value={slot} onChange={(e) => setSlot(Number(e.target.value))} disabled={slots.length === 0}>
          {slots.map((s) => (
            <option key={s} value={s}>
              {s}
            </option>
          ))}
        </select>
      </label>
      <label className="audio-add-path">
        WAV file
        <input className="input mono" value={path} placeholder="/home/me/sounds/harp.wav" onChange={(e) => setPath(e.target.value)} />
      </label>
      <label>
        Rate (Hz)
        <input className="input audio-narrow" value={rate} inputMode="numeric" onChange={(e) => setRate(e.target.value)} />
      </label>
      <label>
        Loop
        <select className="input" value={loopKind} onChange={(e) => setLoopKind(e.target.value as SampleLooping["kind"])}>
          <option value="keep">as the old sample</option>
          <option value="off">plays once</option>
          <option value="from">from a sample</option>
        </select>
      </label>
      {loopKind === "from" && (
        <label>
          Loop from sample
          <input className="input audio-narrow" value={loopAt} inputMode="numeric" onChange={(e) => setLoopAt(e.target.value)} />
        </label>
      )}
      <label>
        Gain
        <input className="input audio-narrow" value={gain} inputMode="decimal" onChange={(e) => setGain(e.target.value)} />
      </label>
      <Commit label="Replace" reason={reason} busy={busy} onClick={() => void run()} />
    </FormShell>
  );
}

/** Imports a MIDI file as the song of one cue of the bank. */
export function ImportMidi({ bank, project, onDone }: { bank: BankView; project: boolean; onDone: () => void }) {
  const songs = bank.cues.filter((c) => c.kind === "song").map((c) => c.cue);
  const [cue, setCue] = useState(songs[0] ?? 1);
  const [path, setPath] = useState("");
  const [transpose, setTranspose] = useState("0");
  const [noLoop, setNoLoop] = useState(false);
  // The slot each MIDI program plays, where the user chose one.
  const [programs, setPrograms] = useState<Record<string, number>>({});
  const [busy, setBusy] = useState(false);
  const file = path.trim();
  // The choices belong to one song of one cue: another file, cue or bank starts without them.
  useEffect(() => setPrograms({}), [file, cue, bank.id]);
  const shift = wholeNumber(transpose, -128, 127, 0);
  const invalid = shift === undefined || shift === null ? "The transposition must be a whole number of semitones from −128 to 127." : null;
  const options: ImportOptions = { programs, transpose: shift ?? 0, noLoop };
  const sampled = bank.samples.flatMap((s, i) => (s ? [i] : []));
  const key = pathReason(file, "a MIDI file") || invalid || songs.length === 0 ? null : JSON.stringify([bank.id, cue, file, options]);
  const { preview, failure } = useDryRun(key, BANK_DRY_RUN_DELAY_MS, () => audioImportMidi(bank.id, cue, file, options, true));
  const reason = firstReason(
    songs.length === 0 && "This bank has no song cue to import into.",
    !project && "Open or create a project to import songs.",
    pathReason(file, "a MIDI file"),
    invalid,
    failure ? "The file can't be imported; see above." : null,
    !preview && "Checking the file…",
  );
  const r = preview?.report;
  const silent = r ? silentSlotsText(r.missingSlots, sampled) : null;
  // Programs that play an empty slot, and those the user has moved: each gets its choice of slot.
  const choosing = r ? r.programs.filter((p) => r.missingSlots.includes(p.slot) || String(p.program) in programs) : [];
  const run = async () => {
    setBusy(true);
    await commit(() => audioImportMidi(bank.id, cue, file, options, false), `Imported cue ${cue} of ${bank.id}`, "Couldn’t import the song", () => {
      setPath("");
      onDone();
    });
    setBusy(false);
  };
  return (
    <FormShell
      name="Import a MIDI song"
      failure={failure}
      failureTitle="This file can’t be imported"
      reason={reason}
      report={
        r && (
          <>
            Cue {r.cue}: {r.notes} notes on {r.tracks} {r.tracks === 1 ? "track" : "tracks"}, {fixed(r.seconds, 2)} s
            {r.loopStart === null ? ", plays once" : `, loops from tick ${r.loopStart}`}; sequence data {r.tsqBefore} B → {r.tsqAfter} B.
            {r.dropped > 0 ? ` ${r.dropped} notes left out (every track busy).` : ""}
            {r.transposed > 0 ? ` ${r.transposed} notes moved by octaves into range.` : ""}
          </>
        )
      }
    >
      <label>
        Cue
        <select className="input" value={cue} onChange={(e) => setCue(Number(e.target.value))} disabled={songs.length === 0}>
          {songs.map((c) => (
            <option key={c} value={c}>
              {c}
            </option>
          ))}
        </select>
      </label>
      <label className="audio-add-path">
        MIDI file
        <input className="input mono" value={path} placeholder="/home/me/songs/theme.mid" onChange={(e) => setPath(e.target.value)} />
      </label>
      <label>
        Transpose
        <input className="input audio-narrow" value={transpose} inputMode="numeric" onChange={(e) => setTranspose(e.target.value)} />
      </label>
      <Switch checked={noLoop} onChange={setNoLoop} label="Ignore loop markers" />
      {sampled.length > 0 &&
        choosing.map((p) => (
          <label key={p.program}>
            Program {p.program} plays slot
            <select className="input" value={p.slot} onChange={(e) => setPrograms((m) => ({ ...m, [String(p.program)]: Number(e.target.value) }))}>
              {!sampled.includes(p.slot) && <option value={p.slot}>{p.slot} (no sample)</option>}
              {sampled.map((s) => (
                <option key={s} value={s}>
                  {s}
                </option>
              ))}
            </select>
          </label>
        ))}
      {silent ? (
        // The button and its warning share a line of their own, so the warning stays beside it at any width.
        <div className="audio-commit-warned">
          <Commit label="Import" reason={reason} busy={busy} onClick={() => void run()} />
          <span className="error-text audio-silent" role="alert">
            {silent}
          </span>
        </div>
      ) : (
        <Commit label="Import" reason={reason} busy={busy} onClick={() => void run()} />
      )}
    </FormShell>
  );
}

/** Streams an audio file in place of a song cue of a music bank. */
export function StreamSong({ banks, project, onDone }: { banks: number[] | null; project: boolean; onDone: () => void }) {
  const [chosen, setBgm] = useState<number | null>(null);
  // The bank shown: the one chosen, else the first, also when the list came after the form.
  const bgm = chosen !== null && banks?.includes(chosen) ? chosen : (banks?.[0] ?? 0);
  const [cue, setCue] = useState("1");
  const [path, setPath] = useState("");
  const [rate, setRate] = useState("22050");
  const [stereo, setStereo] = useState(true);
  const [loopKind, setLoopKind] = useState<StreamLoop["kind"]>("whole");
  const [loopAt, setLoopAt] = useState("0");
  const [volume, setVolume] = useState("0.8");
  const [normalize, setNormalize] = useState(true);
  const [busy, setBusy] = useState(false);
  const file = path.trim();
  const cueValue = wholeNumber(cue, 1, 255);
  const rateValue = wholeNumber(rate, 0, 4294967295);
  const loopSeconds = loopKind === "from" ? decimalNumber(loopAt, 0, 1e6, undefined) : 0;
  const volumeValue = decimalNumber(volume, 0, 1);
  const invalid = firstReason(
    (cueValue === undefined || cueValue === null) && "The cue must be a whole number from 1 to 255.",
    (rateValue === undefined || rateValue === null) && "The rate must be a whole number of hertz.",
    (loopSeconds === undefined || loopSeconds === null) && "The loop start must be a number of seconds.",
    (volumeValue === undefined || volumeValue === null) && "The volume must be a number from 0 to 1.",
  );
  const options: StreamOptions = {
    rate: rateValue ?? 22050,
    stereo,
    looping: loopKind === "from" ? { kind: "from", at: loopSeconds ?? 0 } : { kind: loopKind },
    volume: volumeValue ?? 0.8,
    normalize,
  };
  const key = pathReason(file, "an audio file") || invalid || !banks?.length ? null : JSON.stringify([bgm, cueValue, file, options]);
  const { preview, failure } = useDryRun(key, STREAM_DRY_RUN_DELAY_MS, () => musicImport(bgm, cueValue ?? 1, file, options, true));
  const reason = firstReason(
    banks === null && "Reading the disc’s music banks…",
    banks?.length === 0 && "The disc has no music bank.",
    !project && "Open or create a project to stream songs.",
    pathReason(file, "an audio file"),
    invalid,
    failure ? "The file can't be streamed; see above." : null,
    !preview && "Encoding a trial of the song…",
  );
  const r = preview?.info;
  const run = async () => {
    setBusy(true);
    await commit(() => musicImport(bgm, cueValue ?? 1, file, options, false), `Streamed ${r?.title ?? "the song"} as bgm/${bgm} cue ${cueValue}`, "Couldn’t stream the song", () => {
      setPath("");
      onDone();
    });
    setBusy(false);
  };
  return (
    <FormShell
      name="Stream a song"
      failure={failure}
      failureTitle="This file can’t be streamed"
      reason={reason}
      report={
        r &&
        preview && (
          <>
            {r.title ?? "Untitled"}: {fixed(r.seconds, 1)} s at {Math.round(r.rate)} Hz into {preview.file}, {r.bytes} B
            {r.loopSeconds === null ? ", plays once" : `, loops from ${fixed(r.loopSeconds, 2)} s`}. {preview.warnings.join(" ")}
          </>
        )
      }
    >
      <label>
        Bank
        <select className="input" value={bgm} onChange={(e) => setBgm(Number(e.target.value))} disabled={!banks?.length}>
          {(banks ?? []).map((b) => (
            <option key={b} value={b}>
              bgm/{b}
            </option>
          ))}
        </select>
      </label>
      <label>
        Cue
        <input className="input audio-narrow" value={cue} inputMode="numeric" onChange={(e) => setCue(e.target.value)} />
      </label>
      <label className="audio-add-path">
        Audio file
        <input className="input mono" value={path} placeholder="/home/me/music/theme.ogg" onChange={(e) => setPath(e.target.value)} />
      </label>
      <label>
        Rate (Hz)
        <input className="input audio-narrow" value={rate} inputMode="numeric" onChange={(e) => setRate(e.target.value)} />
      </label>
      <label>
        Loop
        <select className="input" value={loopKind} onChange={(e) => setLoopKind(e.target.value as StreamLoop["kind"])}>
          <option value="whole">the whole song</option>
          <option value="off">plays once</option>
          <option value="from">from a time</option>
        </select>
      </label>
      {loopKind === "from" && (
        <label>
          Loop from (s)
          <input className="input audio-narrow" value={loopAt} inputMode="decimal" onChange={(e) => setLoopAt(e.target.value)} />
        </label>
      )}
      <label>
        Volume
        <input className="input audio-narrow" value={volume} inputMode="decimal" onChange={(e) => setVolume(e.target.value)} />
      </label>
      <Switch checked={stereo} onChange={setStereo} label="Stereo" />
      <Switch checked={normalize} onChange={setNormalize} label="Normalise" />
      <Commit label="Stream" reason={reason} busy={busy} onClick={() => void run()} />
    </FormShell>
  );
}
