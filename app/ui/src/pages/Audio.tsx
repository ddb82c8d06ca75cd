import { useEffect, useRef, useState } from "react";
import { Button, Spinner, Switch } from "../components/ui";
import { PathPrompt } from "../components/PathPrompt";
import {
  audioBank,
  audioBanks,
  audioExportWav,
  audioSample,
  audioWriteExport,
  readSlotSounds,
  musicList,
  musicPreview,
  musicRemove,
  soundList,
  soundAdd,
  soundRemove,
  soundRename,
  type SoundAddReply,
  type BankSummary,
  type BankView,
  type MusicList,
  type AddedSound,
  type SoundList,
} from "../ipc/audio";
import { toCommandError } from "../ipc/errors";
import { isDialogUnavailable, shell } from "../ipc/shell";
import { CuePlayback, MasterVolume, playFrames, previewSlot, sharedAudioContext, slotBuffer, tracksText, type SlotBuffer } from "../logic/cueAudio";
import {
  buildNoteList,
  cueFileName,
  encodeWav,
  PLAYBACK_LABEL,
  renderCue,
  sampleFileName,
  writeCueMidi,
  type CueView,
} from "../logic/cuePlayback";
import { openingBank, unshownBankLine } from "../logic/audioBanks";
import { isAbsolutePath } from "../logic/paths";
import { renamedTo } from "../logic/soundName";
import { plainError } from "../logic/plainError";
import { useRoute } from "../router";
import { notify } from "../stores/notices";
import { projectsStore, setCurrentProject } from "../stores/projects";
import { useStore } from "../stores/store";
import { BANK_DRY_RUN_DELAY_MS, Failure, ImportMidi, ReplaceSample, StreamSong, useDryRun } from "./AudioForms";
import { movieAsked, MoviesView } from "./AudioMovies";
import "./Audio.css";

const NO_PROJECT_REASON = "Open or create a project to change sounds.";

/** An added sound's name, changed in place: Enter or leaving the field keeps it, Escape puts it back. */
function SoundName({ sound, project, onRenamed }: { sound: AddedSound; project: boolean; onRenamed: () => void }) {
  const [typed, setTyped] = useState(sound.name ?? "");
  const [saving, setSaving] = useState(false);
  useEffect(() => setTyped(sound.name ?? ""), [sound.name]);
  const keep = async () => {
    const next = renamedTo(sound.name, typed);
    if (next === null || saving) return;
    setSaving(true);
    try {
      await soundRename(sound.bank, sound.cue, next);
      notify({ tone: "success", title: next ? `Named cue ${sound.cue} of ${sound.bank} “${next}”` : `Took the name off cue ${sound.cue} of ${sound.bank}`, duration: 4000 });
      onRenamed();
    } catch (e) {
      setTyped(sound.name ?? "");
      notify({ tone: "danger", title: "Couldn’t rename the sound", detail: plainError(toCommandError(e)).message });
    } finally {
      setSaving(false);
    }
  };
  return (
    <input
      className="input audio-sound-name"
      aria-label={`Name of cue ${sound.cue} of ${sound.bank}`}
      placeholder="unnamed"
      value={typed}
      disabled={!project || saving}
      title={project ? "Type a name, then Enter" : NO_PROJECT_REASON}
      onChange={(e) => setTyped(e.target.value)}
      onBlur={() => void keep()}
      onKeyDown={(e) => {
        if (e.key === "Enter") void keep();
        if (e.key === "Escape") setTyped(sound.name ?? "");
      }}
    />
  );
}
const NOT_PLAYABLE = "This cue plays no sample.";
const TRACKS_TITLE = "A song keeps all its tracks, silent ones too: an imported song has 24, over which its notes are dealt.";
/** Every export reports on one action: a failed one goes when a later export works. */
const EXPORT_ABOUT = "Export";

type Tab = "banks" | "sounds" | "music" | "movies";
type Export = { kind: "sample"; slot: number } | { kind: "cue"; cue: CueView; ext: "wav" | "mid" };

let sharedMaster: MasterVolume | null = null;
/** The editor's audio context and this page's master volume. */
function audioOut(volume: number): { ctx: AudioContext; master: MasterVolume } {
  const ctx = sharedAudioContext();
  sharedMaster ??= new MasterVolume(ctx, volume);
  return { ctx, master: sharedMaster };
}

/** Adds a sound effect from an audio file: a dry run 200 ms after the last change shows what the add would do. */
function AddSound({ banks, project, onAdded }: { banks: string[]; project: boolean; onAdded: () => void }) {
  const [bank, setBank] = useState(banks[0] ?? "");
  const [path, setPath] = useState("");
  const [name, setName] = useState("");
  const [busy, setBusy] = useState(false);
  const file = path.trim();
  const key = bank && file && isAbsolutePath(file) ? JSON.stringify([bank, file]) : null;
  const { preview, failure } = useDryRun<SoundAddReply>(key, BANK_DRY_RUN_DELAY_MS, () => soundAdd(bank, file, null, true));
  const reason = !project
    ? "Open or create a project to add sounds."
    : !file
      ? "Type the path of an audio file first."
      : !isAbsolutePath(file)
        ? "Type the whole path, from the top of the disk."
        : failure
          ? "The file can't be added; see above."
          : !preview
            ? "Checking the file…"
            : null;
  const add = async () => {
    setBusy(true);
    try {
      const done = await soundAdd(bank, file, name.trim() === "" ? null : name.trim(), false);
      if (done.project) setCurrentProject(done.project);
      notify({ tone: "success", title: `Added ${done.name ?? `cue ${done.report.cue}`} to ${done.bank}`, detail: `Scripts play it with ${done.script}.`, duration: 8000 });
      setPath("");
      setName("");
      onAdded();
    } catch (e) {
      notify({ tone: "danger", title: "Couldn’t add the sound", detail: plainError(toCommandError(e)).message });
    } finally {
      setBusy(false);
    }
  };
  return (
    <form className="audio-add" aria-label="Add a sound" onSubmit={(e) => e.preventDefault()}>
      <h2>Add a sound</h2>
      <div className="audio-add-row">
        <label>
          Bank
          <select className="input" value={bank} onChange={(e) => setBank(e.target.value)}>
            {banks.map((b) => (
              <option key={b} value={b}>
                {b}
              </option>
            ))}
          </select>
        </label>
        <label className="audio-add-path">
          Audio file
          <input className="input mono" value={path} placeholder="/home/me/sounds/bell.wav" onChange={(e) => setPath(e.target.value)} />
        </label>
        <label>
          Name
          <input className="input" value={name} placeholder="the file’s name" onChange={(e) => setName(e.target.value)} />
        </label>
        <Button variant="primary" disabled={reason !== null || busy} title={reason ?? undefined} onClick={() => void add()}>
          Add
        </Button>
      </div>
      {failure ? <Failure title="This file can’t be added" error={failure} /> : null}
      {preview && (
        <p className="audio-preview" role="status">
          {preview.report.seconds.toFixed(2)} s at {Math.round(preview.report.rate)} Hz, {preview.report.bytes} B · scripts play it with{" "}
          <span className="mono">{preview.script}</span>. {preview.warnings.join(" ")}
        </p>
      )}
      {reason && <p className="muted audio-reason">{reason}</p>}
    </form>
  );
}

/** Audio: the disc's sound banks with their cues and samples, the project's added sounds and its streamed songs. */
export function AudioPage() {
  const project = useStore(projectsStore).current;
  const route = useRoute();
  const asked = route.query.get("tab");
  const askedBank = route.query.get("bank");
  const [tab, setTab] = useState<Tab>(asked === "sounds" || asked === "music" || asked === "movies" ? asked : "banks");
  const [banks, setBanks] = useState<BankSummary[] | null>(null);
  const [banksError, setBanksError] = useState<unknown>(null);
  const [bankId, setBankId] = useState<string | null>(null);
  const [bank, setBank] = useState<BankView | null>(null);
  const [bankError, setBankError] = useState<unknown>(null);
  const [playing, setPlaying] = useState<string | null>(null);
  const stopRef = useRef<(() => void) | null>(null);
  const [prompt, setPrompt] = useState<Export | null>(null);
  const [sounds, setSounds] = useState<SoundList | null>(null);
  const [soundsError, setSoundsError] = useState<unknown>(null);
  const [music, setMusic] = useState<MusicList | null>(null);
  const [musicError, setMusicError] = useState<unknown>(null);
  const [version, setVersion] = useState(0);
  const [volume, setVolume] = useState(0.8);
  const [looping, setLooping] = useState(true);
  const loopingRef = useRef(looping);
  loopingRef.current = looping;

  useEffect(() => {
    audioBanks()
      .then((list) => {
        setBanks(list);
        // "?bank=bgm/3" opens on that bank (the Files page's "Open in Audio"); one the list leaves out is said why.
        setBankId((id) => id ?? openingBank(askedBank, list));
      })
      .catch(setBanksError);
  }, [version]);
  // An address that names another bank opens on it, even while the page is shown.
  useEffect(() => {
    if (askedBank) setBankId(askedBank);
  }, [askedBank]);
  useEffect(() => {
    if (!bankId) return;
    let live = true;
    setBank(null);
    setBankError(null);
    audioBank(bankId)
      .then((v) => live && setBank(v))
      .catch((e) => live && setBankError(e));
    return () => {
      live = false;
    };
  }, [bankId, version]);
  useEffect(() => {
    if (tab === "sounds") soundList().then(setSounds, setSoundsError);
    if (tab === "music") musicList().then(setMusic, setMusicError);
  }, [tab, version]);
  useEffect(() => () => stopRef.current?.(), []);

  const stop = () => {
    stopRef.current?.();
    stopRef.current = null;
    setPlaying(null);
  };
  const renderOf = async (view: BankView, cue: CueView) => {
    const notes = buildNoteList(cue, view);
    const loaded = await readSlotSounds(view, notes.map((n) => n.slot));
    return { notes, frames: renderCue(notes, cue.ticks, view, loaded) };
  };
  const changeVolume = (v: number) => {
    setVolume(v);
    sharedMaster?.set(v);
  };
  // Every slot the cue plays, fetched before it starts; silent slots are left out.
  const slotBuffers = async (ctx: AudioContext, view: BankView, slots: number[]) => {
    const loaded = await readSlotSounds(view, slots);
    const out = new Map<number, SlotBuffer>();
    for (const [slot, sound] of loaded) out.set(slot, slotBuffer(ctx, sound));
    return out;
  };
  const playCue = async (cue: CueView) => {
    if (!bank) return;
    stop();
    const key = `cue ${cue.cue}`;
    setPlaying(key);
    try {
      const { ctx, master } = audioOut(volume);
      void ctx.resume();
      const notes = buildNoteList(cue, bank);
      const buffers = await slotBuffers(ctx, bank, notes.map((n) => n.slot));
      const ended = () => setPlaying((p) => (p === key ? null : p));
      const live = new CuePlayback(ctx, master.node, bank, buffers, notes, cue, () => loopingRef.current, ended);
      stopRef.current = () => live.stop();
    } catch (e) {
      setPlaying(null);
      notify({ tone: "danger", title: `Couldn’t play cue ${cue.cue}`, detail: plainError(toCommandError(e)).message });
    }
  };
  const playSlot = async (slot: number) => {
    if (!bank) return;
    stop();
    const key = `slot ${slot}`;
    setPlaying(key);
    try {
      const { ctx, master } = audioOut(volume);
      void ctx.resume();
      const sound = await audioSample(bank.id, slot);
      stopRef.current = previewSlot(ctx, master.node, sound, () => setPlaying((p) => (p === key ? null : p)));
    } catch (e) {
      setPlaying(null);
      notify({ tone: "danger", title: `Couldn’t play slot ${slot}`, detail: plainError(toCommandError(e)).message });
    }
  };
  const playSong = async (bgm: number, cue: number) => {
    stop();
    const key = `song ${bgm}/${cue}`;
    setPlaying(key);
    try {
      const { ctx, master } = audioOut(volume);
      void ctx.resume();
      // Six seconds past the loop point let the loop be heard.
      const buffer = await ctx.decodeAudioData(await musicPreview(bgm, cue, 6));
      stopRef.current = playFrames(ctx, master.node, buffer, () => setPlaying((p) => (p === key ? null : p)));
    } catch (e) {
      setPlaying(null);
      notify({ tone: "danger", title: `Couldn’t play bgm/${bgm} cue ${cue}`, detail: plainError(toCommandError(e)).message });
    }
  };
  const removeSong = async (bgm: number, cue: number) => {
    try {
      const done = await musicRemove(bgm, cue);
      if (done.project) setCurrentProject(done.project);
      notify({ tone: "success", title: `bgm/${bgm} cue ${cue} plays its own song again`, duration: 5000 });
      setVersion((v) => v + 1);
    } catch (e) {
      notify({ tone: "danger", title: "Couldn’t take the song out", detail: plainError(toCommandError(e)).message });
    }
  };

  const runExport = async (what: Export, path: string) => {
    if (!bank) return;
    try {
      let size: number;
      if (what.kind === "sample") {
        size = await audioExportWav(bank.id, what.slot, path);
      } else if (what.ext === "mid") {
        size = await audioWriteExport(path, writeCueMidi(bank.id, what.cue));
      } else {
        const { frames } = await renderOf(bank, what.cue);
        size = await audioWriteExport(path, encodeWav(frames[0], frames[1]));
      }
      notify({ tone: "success", title: "Exported", detail: `${path} · ${size} B`, duration: 6000, about: EXPORT_ABOUT });
    } catch (e) {
      notify({ tone: "danger", title: "Couldn’t export", detail: plainError(toCommandError(e)).message, about: EXPORT_ABOUT });
    }
  };
  const startExport = async (what: Export) => {
    if (!bank) return;
    const name = what.kind === "sample" ? sampleFileName(bank.id, what.slot) : cueFileName(bank.id, what.cue.cue, what.ext);
    try {
      const path = await shell.dialogSave(name, what.kind === "sample" ? "Export sample as WAV" : `Export cue as ${what.ext.toUpperCase()}`);
      if (path) await runExport(what, path);
    } catch (e) {
      const err = toCommandError(e);
      if (isDialogUnavailable(err)) setPrompt(what);
      else notify({ tone: "danger", title: "Couldn’t export", detail: plainError(err).message, about: EXPORT_ABOUT });
    }
  };
  const removeSound = async (bankName: string, cue: number) => {
    try {
      const done = await soundRemove(bankName, cue);
      if (done.project) setCurrentProject(done.project);
      notify({ tone: "success", title: `Took cue ${cue} out of ${bankName}`, duration: 5000 });
      setVersion((v) => v + 1);
    } catch (e) {
      notify({ tone: "danger", title: "Couldn’t remove the sound", detail: plainError(toCommandError(e)).message });
    }
  };

  const cueNotes = (cue: CueView) => cue.tracks.some((t) => t.notes.length >= 4);

  return (
    <div className="page audio-page">
      <header className="page-header">
        <h1>Audio</h1>
        <div className="audio-tabs" role="tablist" aria-label="Audio sections">
          {(["banks", "sounds", "music", "movies"] as const).map((t) => (
            <button key={t} role="tab" aria-selected={tab === t} className={tab === t ? "tab is-active" : "tab"} onClick={() => setTab(t)}>
              {t === "banks" ? "Banks" : t === "sounds" ? "Sounds" : t === "music" ? "Music" : "Movies"}
            </button>
          ))}
        </div>
      </header>
      {prompt && (
        <PathPrompt
          label={prompt.kind === "sample" || prompt.ext === "wav" ? "Type the path of the WAV to write" : "Type the path of the MIDI file to write"}
          submitLabel="Export"
          onCancel={() => setPrompt(null)}
          onSubmit={(path) => {
            const p = prompt;
            setPrompt(null);
            void runExport(p, path);
          }}
        />
      )}
      {tab === "banks" && (
        <div className="audio-banks">
          <nav className="audio-bank-list" aria-label="Sound banks">
            {banksError ? <Failure title="Couldn’t list the sound banks" error={banksError} /> : null}
            {!banks && !banksError && (
              <p className="muted" role="status">
                <Spinner /> Reading the sound banks…
              </p>
            )}
            {banks?.map((b) => (
              <button key={b.id} className={b.id === bankId ? "audio-bank is-active" : "audio-bank"} aria-current={b.id === bankId} onClick={() => setBankId(b.id)}>
                <span className="mono">{b.id}</span>
                <span className="muted">{b.name ?? b.role}</span>
              </button>
            ))}
          </nav>
          <section className="audio-bank-view" aria-label="Bank">
            {bankError && bankId && banks && !banks.some((b) => b.id === bankId) ? (
              <p className="audio-unshown" role="status">
                {unshownBankLine(bankId, toCommandError(bankError))}
              </p>
            ) : bankError ? (
              <Failure title={`Couldn’t read ${bankId}`} error={bankError} />
            ) : null}
            {banks?.length === 0 && (
              <p className="muted" role="status">
                There are no sound banks on this disc, so there are no cues or samples to list. The Sounds and Music tabs show what the project adds.
              </p>
            )}
            {!bank && !bankError && bankId && (
              <p className="muted" role="status">
                <Spinner /> Decoding {bankId}…
              </p>
            )}
            {bank && (
              <>
                <h2>
                  {bank.id} <span className="muted">· {bank.role}</span>
                </h2>
                <p className="muted audio-note">Playback is {PLAYBACK_LABEL}.</p>
                <div className="audio-playback-row">
                  <label className="audio-volume">
                    Volume
                    <input
                      type="range"
                      min={0}
                      max={1}
                      step={0.01}
                      value={volume}
                      aria-valuetext={`${Math.round(volume * 100)}%`}
                      onChange={(e) => changeVolume(Number(e.target.value))}
                    />
                    <span className="mono">{Math.round(volume * 100)}%</span>
                  </label>
                  <Switch checked={looping} onChange={setLooping} label="Loop songs that loop" />
                </div>
                <h3>Cues</h3>
                {bank.cues.length === 0 && <p className="muted">This bank has no cues.</p>}
                <table className="audio-table">
                  <thead>
                    <tr>
                      <th>Cue</th>
                      <th>Kind</th>
                      <th>Length</th>
                      <th>Tracks</th>
                      <th aria-label="Actions" />
                    </tr>
                  </thead>
                  <tbody>
                    {bank.cues.map((cue) => {
                      const playable = cueNotes(cue);
                      const key = `cue ${cue.cue}`;
                      return (
                        <tr key={cue.cue}>
                          <td className="mono">{cue.cue}</td>
                          <td>{cue.kind}</td>
                          <td>{(cue.ticks / 60).toFixed(2)} s</td>
                          <td title={cue.tracks.every((t) => t.notes.length >= 4) ? undefined : TRACKS_TITLE}>{tracksText(cue.tracks)}</td>
                          <td className="audio-actions">
                            {playing === key ? (
                              <Button onClick={stop}>Stop</Button>
                            ) : (
                              <Button disabled={!playable} title={playable ? undefined : NOT_PLAYABLE} onClick={() => void playCue(cue)}>
                                Play
                              </Button>
                            )}
                            <Button onClick={() => void startExport({ kind: "cue", cue, ext: "wav" })}>WAV</Button>
                            <Button onClick={() => void startExport({ kind: "cue", cue, ext: "mid" })}>MIDI</Button>
                          </td>
                        </tr>
                      );
                    })}
                  </tbody>
                </table>
                <h3>Samples</h3>
                <table className="audio-table">
                  <thead>
                    <tr>
                      <th>Slot</th>
                      <th>Bytes</th>
                      <th>Loops</th>
                      <th aria-label="Actions" />
                    </tr>
                  </thead>
                  <tbody>
                    {bank.samples.map((s, slot) =>
                      s ? (
                        <tr key={slot}>
                          <td className="mono">{slot}</td>
                          <td>{s.bytes}</td>
                          <td>{s.looped ? "yes" : "no"}</td>
                          <td className="audio-actions">
                            {playing === `slot ${slot}` ? (
                              <Button onClick={stop}>Stop</Button>
                            ) : (
                              <Button disabled={s.silent} title={s.silent ? "This sample is silent." : undefined} onClick={() => void playSlot(slot)}>
                                Play
                              </Button>
                            )}
                            <Button onClick={() => void startExport({ kind: "sample", slot })}>WAV</Button>
                          </td>
                        </tr>
                      ) : null,
                    )}
                  </tbody>
                </table>
                <ReplaceSample key={`r-${bank.id}`} bank={bank} project={project !== null} onDone={() => setVersion((v) => v + 1)} />
                <ImportMidi key={`m-${bank.id}`} bank={bank} project={project !== null} onDone={() => setVersion((v) => v + 1)} />
              </>
            )}
          </section>
        </div>
      )}
      {tab === "sounds" && (
        <section aria-label="Sounds">
          {soundsError ? <Failure title="Couldn’t list the added sounds" error={soundsError} /> : null}
          {!sounds && !soundsError && (
            <p className="muted" role="status">
              <Spinner /> Reading the banks…
            </p>
          )}
          {sounds && (
            <>
              <AddSound banks={sounds.banks.map((b) => b.id)} project={project !== null} onAdded={() => setVersion((v) => v + 1)} />
              <h2>Added sounds</h2>
              {sounds.sounds.length === 0 && <p className="muted">The project has added no sound effects.</p>}
              <table className="audio-table">
                <tbody>
                  {sounds.sounds.map((s) => (
                    <tr key={`${s.bank}#${s.cue}`}>
                      <td className="mono">{s.bank}</td>
                      <td className="mono audio-nowrap">cue {s.cue}</td>
                      <td>
                        <SoundName sound={s} project={project !== null} onRenamed={() => setVersion((v) => v + 1)} />
                      </td>
                      <td className="audio-nowrap">{s.seconds.toFixed(2)} s</td>
                      <td className="muted">Plays {s.plays}.</td>
                      <td>
                        <Button disabled={!project} title={project ? undefined : NO_PROJECT_REASON} onClick={() => void removeSound(s.bank, s.cue)}>
                          Remove
                        </Button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
              <h2>Room in the banks</h2>
              <table className="audio-table">
                <thead>
                  <tr>
                    <th>Bank</th>
                    <th>Free sample bytes</th>
                    <th>Free cues</th>
                    <th>Heard</th>
                  </tr>
                </thead>
                <tbody>
                  {sounds.banks.map((b) => (
                    <tr key={b.id}>
                      <td className="mono">{b.id}</td>
                      <td>{b.free}</td>
                      <td>{b.freeCues}</td>
                      <td className="muted">{b.plays}</td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </>
          )}
        </section>
      )}
      {tab === "music" && (
        <section aria-label="Music">
          {musicError ? <Failure title="Couldn’t list the streamed songs" error={musicError} /> : null}
          {!music && !musicError && (
            <p className="muted" role="status">
              <Spinner /> Reading the streamed songs…
            </p>
          )}
          {music && !music.supported && (
            <p className="muted">
              Streamed music needs a Brimvale base with the music player. Put the project on one to stream songs in place of a bank’s cues.
            </p>
          )}
          {music?.supported && (
            <>
              <p className="muted">
                {music.tracks.length} of {music.capacity} streamed songs · {music.freeFiles} spare files free
              </p>
              <StreamSong
                banks={banks === null ? null : banks.filter((b) => b.kind === "music").map((b) => b.index)}
                project={project !== null}
                onDone={() => setVersion((v) => v + 1)}
              />
              <h2>Streamed songs</h2>
              {music.tracks.length === 0 && <p className="muted">No cue plays a streamed song yet.</p>}
              <table className="audio-table">
                {music.tracks.length > 0 && (
                  <thead>
                    <tr>
                      <th>Bank</th>
                      <th>Cue</th>
                      <th>Title</th>
                      <th>Length</th>
                      <th>File</th>
                      <th aria-label="Actions" />
                    </tr>
                  </thead>
                )}
                <tbody>
                  {music.tracks.map((t) => (
                    <tr key={`${t.bgm}-${t.cue}`}>
                      <td className="mono">bgm/{t.bgm}</td>
                      <td className="mono">cue {t.cue}</td>
                      <td>{t.title ?? <span className="muted">untitled</span>}</td>
                      <td>{t.seconds.toFixed(1)} s</td>
                      <td className="mono muted">{t.file}</td>
                      <td className="audio-actions">
                        {playing === `song ${t.bgm}/${t.cue}` ? (
                          <Button onClick={stop}>Stop</Button>
                        ) : (
                          <Button onClick={() => void playSong(t.bgm, t.cue)}>Play</Button>
                        )}
                        <Button disabled={!project} title={project ? undefined : "Open or create a project to take songs out."} onClick={() => void removeSong(t.bgm, t.cue)}>
                          Remove
                        </Button>
                      </td>
                    </tr>
                  ))}
                </tbody>
              </table>
            </>
          )}
        </section>
      )}
      {tab === "movies" && (
        <MoviesView
          asked={movieAsked(route.query.get("movie"))}
          revision={project?.manifestRev ?? null}
          project={project !== null}
          context={() => {
            const { ctx, master } = audioOut(volume);
            return { ctx, out: master.node };
          }}
        />
      )}
    </div>
  );
}
