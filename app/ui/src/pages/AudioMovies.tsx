// The Movies view of the Audio page: the game's movies with their figures,
// a frame shown at the scrub position and the movie played with its sound.
import { useEffect, useRef, useState } from "react";
import { Button, Spinner } from "../components/ui";
import { PathPrompt } from "../components/PathPrompt";
import { movieAudio, movieExport, movieFrame, moviesList, type MovieEntry } from "../ipc/audio";
import { toCommandError } from "../ipc/errors";
import { isDialogUnavailable, shell } from "../ipc/shell";
import { plainError } from "../logic/plainError";
import { notify } from "../stores/notices";
import { movieRows, playerLine } from "../logic/movies";
import { Failure } from "./AudioForms";
import { ReplaceMovieDialog } from "./AudioMovieReplace";


function audioLine(m: MovieEntry): string {
  const a = m.audio;
  if (!a) return "This movie has no XA audio sectors.";
  return `${a.bits}-bit ${(a.rate / 1000).toFixed(1)} kHz ${a.channels === 2 ? "stereo" : "mono"} · file ${a.file} · ch ${a.channel} · 1 in ${a.stride} · ${a.seconds.toFixed(1)} s`;
}


interface Sound {
  lba: number;
  buffer: AudioBuffer;
}

/** The movies of the disc as the project has them. */
/** The movie an address asks for ("?movie=8"), or null. */
export function movieAsked(text: string | null): number | null {
  return text !== null && /^\d+$/.test(text) ? Number(text) : null;
}

export function MoviesView({ asked: askedMovie, revision, project, context }: { asked: number | null; revision: unknown; project: boolean; context: () => { ctx: AudioContext; out: AudioNode } }) {
  const [list, setList] = useState<MovieEntry[] | null>(null);
  const [failure, setFailure] = useState<unknown>(null);
  const [selected, setSelected] = useState<number | null>(askedMovie);
  const [frame, setFrame] = useState(0);
  const [frameError, setFrameError] = useState<unknown>(null);
  const [playing, setPlaying] = useState(false);
  const canvas = useRef<HTMLCanvasElement | null>(null);
  const asked = useRef(0);
  const sounds = useRef<Sound[]>([]);
  const stopRef = useRef<(() => void) | null>(null);
  const opened = useRef(false);
  const [prompt, setPrompt] = useState<"png" | "wav" | null>(null);
  const [replacing, setReplacing] = useState(false);

  useEffect(() => {
    // The first listing shows its failure; later refreshes keep the list on failure.
    const first = !opened.current;
    opened.current = true;
    moviesList().then(
      (l) => {
        setList(l);
        setSelected((s) => (s !== null && l.some((m) => m.id === s) ? s : (movieRows(l)[0]?.id ?? null)));
      },
      (e) => first && setFailure(e),
    );
  }, [revision]);
  const movie = list?.find((m) => m.id === selected) ?? null;

  useEffect(() => {
    if (!movie || movie.frames === 0) return;
    const ask = ++asked.current;
    movieFrame(movie.id, Math.min(frame, movie.frames - 1)).then(
      (p) => {
        if (ask !== asked.current || !canvas.current) return;
        canvas.current.width = p.width;
        canvas.current.height = p.height;
        canvas.current.getContext("2d")!.putImageData(new ImageData(new Uint8ClampedArray(p.rgba), p.width, p.height), 0, 0);
        setFrameError(null);
      },
      (e) => ask === asked.current && setFrameError(e),
    );
  }, [movie, frame]);
  useEffect(() => () => stopRef.current?.(), []);

  const stop = () => {
    stopRef.current?.();
    stopRef.current = null;
    setPlaying(false);
  };
  const select = (id: number) => {
    stop();
    setSelected(id);
    setFrame(0);
  };
  // The movie's sound, kept for the two movies heard last.
  const soundOf = async (m: MovieEntry, ctx: AudioContext): Promise<AudioBuffer | null> => {
    if (!m.audio) return null;
    const kept = sounds.current.find((s) => s.lba === m.lba);
    if (kept) return kept.buffer;
    const sound = await movieAudio(m.id);
    const channels = Math.max(1, sound.channels);
    const buffer = ctx.createBuffer(channels, Math.max(1, sound.frames), sound.rate);
    for (let c = 0; c < channels; c++) {
      const data = new Float32Array(sound.frames);
      for (let i = 0; i < sound.frames; i++) data[i] = sound.samples[i * channels + c] / 32768;
      buffer.copyToChannel(data, c);
    }
    sounds.current = [{ lba: m.lba, buffer }, ...sounds.current.filter((s) => s.lba !== m.lba)].slice(0, 2);
    return buffer;
  };
  const play = async () => {
    if (!movie) return;
    stop();
    setPlaying(true);
    const { ctx, out } = context();
    void ctx.resume();
    let buffer: AudioBuffer | null = null;
    try {
      buffer = await soundOf(movie, ctx);
    } catch (e) {
      setFrameError(e);
    }
    const from = frame / Math.max(1, movie.fps);
    const start = ctx.currentTime + 0.05;
    let source: AudioBufferSourceNode | null = null;
    if (buffer && movie.audio) {
      // At video time t the sound is at t - offset.
      const at = from - movie.audio.offset;
      source = ctx.createBufferSource();
      source.buffer = buffer;
      source.connect(out);
      if (at >= 0) source.start(start, at);
      else source.start(start - at, 0);
    }
    const timer = window.setInterval(() => {
      const t = from + Math.max(0, ctx.currentTime - start);
      const f = Math.floor(t * movie.fps);
      if (f >= movie.frames) {
        stop();
        setFrame(movie.frames - 1);
      } else setFrame(f);
    }, 1000 / Math.min(20, Math.max(1, movie.fps)));
    stopRef.current = () => {
      window.clearInterval(timer);
      try {
        source?.stop();
      } catch {
        // Already stopped.
      }
    };
  };

  const runExport = async (kind: "png" | "wav", path: string) => {
    if (!movie) return;
    const n = frame + 1;
    try {
      const done = await movieExport(movie.id, kind, path, kind === "png" ? frame : null);
      if (kind === "png") {
        notify({ tone: "success", title: `Exported movie/${movie.id} frame ${n} as PNG`, detail: `${movie.width} × ${movie.height} · ${done.bytes} B`, duration: 6000 });
      } else {
        const a = movie.audio!;
        notify({
          tone: "success",
          title: `Exported movie/${movie.id} audio as WAV`,
          detail: `${a.seconds.toFixed(1)} s · ${a.rate} Hz ${a.channels === 2 ? "stereo" : "mono"} 16-bit · ${done.bytes} B`,
          duration: 6000,
        });
      }
    } catch (e) {
      notify({ tone: "danger", title: kind === "png" ? "Couldn’t write the PNG" : "Couldn’t write the WAV", detail: plainError(toCommandError(e)).message });
    }
  };
  const startExport = async (kind: "png" | "wav") => {
    if (!movie) return;
    const name = kind === "png" ? `movie-${movie.id}-frame${String(frame + 1).padStart(4, "0")}.png` : `movie-${movie.id}.wav`;
    try {
      const path = await shell.dialogSave(name, kind === "png" ? "Export frame as PNG" : "Export movie audio as WAV");
      if (path) await runExport(kind, path);
    } catch (e) {
      const err = toCommandError(e);
      if (isDialogUnavailable(err)) setPrompt(kind);
      else notify({ tone: "danger", title: "Couldn’t export", detail: plainError(err).message });
    }
  };

  if (failure) return <Failure title="Couldn’t list the movies" error={failure} />;
  if (!list)
    return (
      <p className="muted" role="status">
        <Spinner /> Reading the movies…
      </p>
    );
  if (list.length === 0) return <p className="muted">This disc has no movies.</p>;
  const mark = movie?.player && movie.player.lastFrame > 0 && movie.player.lastFrame < movie.lastFrame ? movie.player.lastFrame : null;
  return (
    <div className="audio-banks">
      <nav className="audio-bank-list" aria-label="Movies">
        {movieRows(list).map((m) => (
          <button key={m.id} className={m.id === selected ? "audio-bank is-active" : "audio-bank"} aria-current={m.id === selected} onClick={() => select(m.id)}>
            <span className="mono">
              movie/{m.id}
              {m.aliases.length > 0 ? ` = movie/${m.aliases.join(", ")}` : ""}
            </span>
            <span className="muted">
              {m.width} × {m.height} · {m.duration.toFixed(1)} s{m.replaced ? " · replaced" : ""}
            </span>
          </button>
        ))}
      </nav>
      {movie && (
        <section className="audio-bank-view" aria-label="Movie">
          <h2>
            movie/{movie.id} {movie.replaced && <span className="badge">replaced</span>}
          </h2>
          {prompt && (
            <PathPrompt
              label={prompt === "png" ? "Type the path of the PNG to write" : "Type the path of the WAV to write"}
              submitLabel="Export"
              onCancel={() => setPrompt(null)}
              onSubmit={(path) => {
                const kind = prompt;
                setPrompt(null);
                void runExport(kind, path);
              }}
            />
          )}
          {replacing && <ReplaceMovieDialog id={movie.id} width={movie.width} height={movie.height} project={project} onClose={() => setReplacing(false)} />}
          <canvas ref={canvas} className="movie-frame" aria-label={`Frame ${frame + 1} of movie/${movie.id}`} />
          {frameError ? <Failure title="Couldn’t show this frame" error={frameError} /> : null}
          <div className="audio-playback-row">
            {playing ? <Button onClick={stop}>Pause</Button> : <Button onClick={() => void play()} disabled={movie.frames === 0} title={movie.frames === 0 ? "This movie has no frames." : undefined}>Play</Button>}
            <label className="audio-volume movie-scrub">
              Frame
              <input
                type="range"
                min={0}
                max={Math.max(0, movie.frames - 1)}
                value={Math.min(frame, Math.max(0, movie.frames - 1))}
                list={mark !== null ? "movie-marks" : undefined}
                onChange={(e) => {
                  stop();
                  setFrame(Number(e.target.value));
                }}
              />
              <span className="mono">
                {frame + 1} / {movie.frames}
              </span>
            </label>
            <Button onClick={() => void startExport("png")} disabled={movie.frames === 0} title={movie.frames === 0 ? "This movie has no frames." : undefined}>
              Export frame as PNG
            </Button>
            {movie.audio && <Button onClick={() => void startExport("wav")}>Export movie audio as WAV</Button>}
            <Button
              onClick={() => {
                stop();
                setReplacing(true);
              }}
            >
              Replace…
            </Button>
            {mark !== null && (
              <datalist id="movie-marks">
                <option value={mark} label="the game stops here" />
              </datalist>
            )}
          </div>
          <ul className="movie-facts">
            <li>
              {movie.width} × {movie.height} at {movie.fps.toFixed(2)} frames a second · {movie.frames} frames, {movie.duration.toFixed(1)} s
            </li>
            <li>
              Quantiser scale {movie.qscaleMin === movie.qscaleMax ? movie.qscaleMin : `${movie.qscaleMin}–${movie.qscaleMax}`} · largest frame {movie.maxFrameBytes} B
            </li>
            <li>{audioLine(movie)}</li>
            {playerLine(movie) && <li>{playerLine(movie)}</li>}
            <li className="muted">
              STR · MDEC v{movie.versions.join("/")} · LBA {movie.lba} · {movie.speed}×{movie.speedAssumed ? "?" : ""} · {movie.sectorsPerFrame.toFixed(2)} sectors a frame · video {movie.videoSectors} (Form 1), audio{" "}
              {movie.audioSectors} (Form 2), padding {movie.emptySectors}
              {movie.otherSectors > 0 ? `, other ${movie.otherSectors}` : ""}
            </li>
          </ul>
        </section>
      )}
    </div>
  );
}
