import { useCallback, useEffect, useMemo, useRef, useState, type MutableRefObject } from "react";
import { Channel } from "../ipc/channel";
import { plainText } from "../logic/plainError";
import {
  inprocAck,
  inprocAudio,
  inprocBootVillage,
  inprocLoadState,
  inprocPad,
  inprocPause,
  inprocReenter,
  inprocRemaster,
  inprocRemasterShow,
  inprocReset,
  inprocStart,
  inprocStatus,
  inprocStop,
  inprocSync,
  keepPlayView,
} from "../ipc/play";
import { NOT_IN_SHELL } from "../logic/emuIndicator";
import { JitterBuffer, RefreshTracker } from "../logic/jitterBuffer";
import { applyKey, keyBits } from "../logic/padButtons";
import {
  AudioBatch,
  controlsHint,
  FRAME_HEADER,
  frameHeader,
  gameFault,
  isLive,
  NO_VIEW_STATS,
  offlineStatus,
  remasterTip,
  statusSections,
  volumeIcon,
  walkBanner,
  type AudioChange,
  type PlayStatus,
  type ViewStats,
  type WalkInfo,
} from "../logic/play";
import { syncToast, type SyncResult } from "../logic/playStates";
import { revealLabel } from "../platform";
import { AlertIcon, InfoIcon, PauseIcon, PlayIcon, PowerIcon, ResetIcon, SpeakerIcon, StopIcon } from "../components/Icons";
import { Button } from "../components/ui";
import { notify, succeeded } from "../stores/notices";
import { inDesktopShell, inputStore, playActions, playStore, startInputStore, startPlayStore } from "../stores/play";
import { shell } from "../ipc/shell";
import { href, navigate } from "../router";
import { revealPath } from "../stores/reveal";
import { useStore } from "../stores/store";
import { connectionStore } from "../stores/connection";
import { CONNECTION_LOST_TEXT } from "../components/ConnectionBanner";
import { StatesPopover, useSlots } from "./PlayStates";
import "./Play.css";

const STATUS_POLL_MS = 1000;

/** The Play status, polled every second, and the actions that change the game; F1–F8 work while `isActive` holds. */
export function usePlayStatus(isActive?: () => boolean) {
  const [status, setStatus] = useState<PlayStatus | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  // Volume changes not answered yet stay on every status shown meanwhile.
  const audio = useRef<AudioBatch | null>(null);
  const withUnsent = useCallback((s: PlayStatus): PlayStatus => ({ ...s, ...audio.current?.unconfirmed() }), []);
  audio.current ??= new AudioBatch((change) =>
    inprocAudio(change).then(
      (s) => setStatus(withUnsent(s)),
      (e) => notify({ tone: "danger", title: "Volume", body: plainText(e) }),
    ),
  );

  useEffect(() => {
    if (!inDesktopShell) return;
    let live = true;
    const poll = () =>
      inprocStatus().then(
        (s) => live && setStatus(withUnsent(s)),
        () => {},
      );
    void poll();
    const timer = setInterval(poll, STATUS_POLL_MS);
    return () => {
      live = false;
      clearInterval(timer);
    };
  }, []);

  const run = useCallback(async (label: string, work: () => Promise<PlayStatus | null>) => {
    setBusy(label);
    try {
      const answer = await work();
      if (answer) setStatus(withUnsent(answer));
      succeeded(label);
    } catch (e) {
      notify({ tone: "danger", title: label, body: plainText(e), about: label });
    } finally {
      setBusy(null);
    }
  }, [withUnsent]);

  const changeAudio = useCallback((change: AudioChange) => {
    setStatus((s) => (s ? { ...s, ...change } : s));
    audio.current?.change(change);
  }, []);

  const lastSync = useRef<SyncResult | null>(null);
  const actions = useMemo(
    () => ({
      start: () => run("Start", () => inprocStart()),
      pause: (paused: boolean) => run("Pause", () => inprocPause(paused)),
      reset: () => run("Reset", () => inprocReset()),
      bootVillage: () => run("Boot to village", () => inprocBootVillage()),
      loadVillage: () => run("Load village", () => inprocLoadState()),
      reenter: () =>
        run("Re-enter chunk", async () => {
          const r = await inprocReenter();
          notify({ tone: "success", title: `Re-entered chunk ${r.chunk}`, body: `${r.ms} ms` });
          return null;
        }),
      remaster: (on: boolean) => run(on ? "Remastered" : "Back to the built-in emulator", () => inprocRemaster(on)),
      showRemaster: () =>
        run("Show the Remastered window", async () => {
          await inprocRemasterShow();
          return null;
        }),
      sync: () =>
        run("Sync project", async () => {
          const r = await inprocSync(true);
          lastSync.current = r;
          notify(syncToast(r));
          return null;
        }),
      stop: () =>
        run("Stop", async () => {
          await inprocStop();
          return inprocStatus();
        }),
    }),
    [run],
  );
  // While the editor can't be reached, the game shows as stopped and nothing can be asked of it.
  const { lost } = useStore(connectionStore);
  const shown = lost ? offlineStatus(status) : status;
  const offline = lost ? `${CONNECTION_LOST_TEXT} Start Tarnwick again if it was closed.` : null;
  const slots = useSlots(shown, run, isActive);
  return { status: shown, busy, actions, changeAudio, slots, lastSync, offline };
}

function VolumeControl({ status, onChange, disabledReason }: { status: PlayStatus; onChange: (c: AudioChange) => void; disabledReason: string | null }) {
  const percent = Math.round(status.volume * 100);
  return (
    <div className="play-volume">
      <button
        type="button"
        className="btn btn-ghost btn-icon"
        aria-label={status.muted ? "Unmute" : "Mute"}
        title={disabledReason ?? (status.muted ? "Unmute" : "Mute")}
        disabled={disabledReason !== null}
        onClick={() => onChange({ muted: !status.muted })}
      >
        <SpeakerIcon level={volumeIcon(status.volume, status.muted)} />
      </button>
      <input
        type="range"
        min={0}
        max={100}
        value={percent}
        aria-label="Volume"
        title={disabledReason ?? (status.muted ? "Unmute to change the volume." : `Volume ${percent} %`)}
        disabled={disabledReason !== null || status.muted}
        onChange={(e) => onChange({ volume: Number(e.target.value) / 100 })}
      />
    </div>
  );
}

export function Toolbar({ hook, extra }: { hook: ReturnType<typeof usePlayStatus>; extra?: React.ReactNode }) {
  const { status, busy, actions, changeAudio, offline } = hook;
  const busyReason = busy ? `Waiting for ${busy} to finish.` : null;
  const startReason = !inDesktopShell ? NOT_IN_SHELL : (offline ?? busyReason);
  const fault = status ? gameFault(status) : null;
  const stop = (
    <Button variant="ghost" onClick={() => void actions.stop()} disabled={busy !== null} title={busyReason ?? undefined}>
      <StopIcon size={14} />
      Stop
    </Button>
  );
  const reset = (
    <Button onClick={() => void actions.reset()} disabled={busy !== null} title={busyReason ?? undefined}>
      <ResetIcon size={14} />
      Reset
    </Button>
  );
  return (
    <div className="play-toolbar" role="toolbar" aria-label="Game controls">
      {status && <VolumeControl status={status} onChange={changeAudio} disabledReason={offline ?? busyReason} />}
      {fault ? (
        // A faulted game runs no further: only starting it again or ending it can help.
        <>
          {reset}
          {extra}
          {stop}
        </>
      ) : status?.running ? (
        <>
          <Button onClick={() => void actions.pause(!status.paused)} disabled={busy !== null} title={busyReason ?? undefined}>
            {status.paused ? <PlayIcon size={14} /> : <PauseIcon size={14} />}
            {status.paused ? "Resume" : "Pause"}
          </Button>
          {reset}
          <Button
            onClick={() => void actions.bootVillage()}
            disabled={busy !== null || status.booting}
            title={busyReason ?? (status.booting ? "The game is on its way to the village." : undefined)}
          >
            Boot to village
          </Button>
          <Button
            onClick={() => void actions.loadVillage()}
            disabled={busy !== null || !status.stateSaved}
            title={busyReason ?? (status.stateSaved ? undefined : "No village snapshot yet: run Boot to village once.")}
          >
            Load village
          </Button>
          <Button
            onClick={() => void actions.reenter()}
            disabled={busy !== null || status.chunk === null}
            title={busyReason ?? (status.chunk === null ? "The game isn't on a field map." : undefined)}
          >
            Re-enter
          </Button>
          <StatesPopover {...hook.slots} busy={busy} />
          <Button
            variant="primary"
            onClick={() => void actions.sync()}
            disabled={busy !== null || status.build !== null}
            title={busyReason ?? (status.build !== null ? `Build #${status.build} runs as it was built: Play the project to sync changes in` : undefined)}
          >
            {busy === "Sync project" ? "Syncing…" : "Sync project"}
          </Button>
          <Button
            aria-pressed={status.remastered}
            onClick={() => void actions.remaster(!status.remastered)}
            disabled={busy !== null || (!status.remastered && status.remasterBlocked !== null)}
            title={remasterTip(status, busyReason)}
          >
            Remastered
          </Button>
          {extra}
          {stop}
        </>
      ) : (
        <>
          <span title={startReason ?? undefined}>
            <Button variant="primary" onClick={() => void actions.start()} disabled={startReason !== null}>
              <PowerIcon size={14} />
              {busy === "Start" ? "Starting…" : "Start"}
            </Button>
          </span>
          {extra}
        </>
      )}
    </div>
  );
}

/** Rates of the picture's measures since the last read. */
interface PictureCounters {
  since: number;
  bytes: number;
  latencySum: number;
  latencyCount: number;
  latencyMax: number;
  drawSum: number;
  drawCount: number;
  missedAtRead: number;
}

type Timed = { emu: number; seq: number; bytes: ArrayBuffer };

/**
 * The game's picture: one Play view from mount to unmount, its messages
 * acknowledged on arrival and drawn through the jitter buffer at most once a
 * display refresh; when interactive, the focused canvas turns bound keys
 * into the pad word.
 */
export function PlayPicture({ every = 1, interactive = false, autofocus = false, statsSlot }: { every?: number; interactive?: boolean; autofocus?: boolean; statsSlot?: MutableRefObject<(() => ViewStats) | null> }) {
  const canvasRef = useRef<HTMLCanvasElement | null>(null);
  const jitter = useRef(new JitterBuffer<Timed>());
  const tracker = useRef(new RefreshTracker());
  const counters = useRef<PictureCounters>({ since: performance.now(), bytes: 0, latencySum: 0, latencyCount: 0, latencyMax: 0, drawSum: 0, drawCount: 0, missedAtRead: 0 });
  const { keys } = useStore(inputStore);
  const bits = useMemo(() => keyBits(keys), [keys]);
  const word = useRef(0);

  useEffect(() => {
    if (interactive && autofocus) canvasRef.current?.focus();
  }, [interactive, autofocus]);

  // The frame stream.
  useEffect(() => {
    if (!inDesktopShell) return;
    let view: number | null = null;
    let remembered: number | null = null;
    const channel = new Channel<ArrayBuffer>(
      (buffer) => {
        if (!(buffer instanceof ArrayBuffer) || buffer.byteLength < FRAME_HEADER) return;
        const h = frameHeader(buffer);
        const c = counters.current;
        c.bytes += buffer.byteLength;
        const latency = Date.now() - h.builtMs;
        c.latencySum += latency;
        c.latencyCount += 1;
        c.latencyMax = Math.max(c.latencyMax, latency);
        jitter.current.push({ emu: h.emu, seq: h.seq, bytes: buffer }, performance.now());
        if (view === null) remembered = h.seq;
        else inprocAck(view, h.seq).catch(() => {});
      },
      { lasting: true },
    );
    // Opened again on a connection that came back: the old view died with the old one.
    const stop = keepPlayView(channel, every, (id) => {
      view = id;
      if (id !== null && remembered !== null) inprocAck(id, remembered).catch(() => {});
    });
    return () => {
      channel.close();
      stop();
    };
  }, [every]);

  // Drawing, once per display refresh.
  useEffect(() => {
    let frame = 0;
    const draw = (t: number) => {
      frame = requestAnimationFrame(draw);
      tracker.current.tick(t);
      const m = jitter.current.pick(t);
      const canvas = canvasRef.current;
      if (!m || !canvas) return;
      const t0 = performance.now();
      const { width, height } = frameHeader(m.bytes);
      if (width === 0 || height === 0 || m.bytes.byteLength < FRAME_HEADER + width * height * 4) return;
      if (canvas.width !== width) canvas.width = width;
      if (canvas.height !== height) canvas.height = height;
      const ctx = canvas.getContext("2d");
      if (!ctx) return;
      ctx.putImageData(new ImageData(new Uint8ClampedArray(m.bytes, FRAME_HEADER, width * height * 4), width, height), 0, 0);
      const c = counters.current;
      c.drawSum += performance.now() - t0;
      c.drawCount += 1;
    };
    frame = requestAnimationFrame(draw);
    return () => cancelAnimationFrame(frame);
  }, []);

  // The statistics slot: rates since its last call.
  useEffect(() => {
    if (!statsSlot) return;
    statsSlot.current = () => {
      const now = performance.now();
      const c = counters.current;
      const s = Math.max((now - c.since) / 1000, 0.001);
      const j = jitter.current.read();
      const missed = tracker.current.missed - c.missedAtRead;
      const out: ViewStats =
        j.received === 0 && c.drawCount === 0
          ? NO_VIEW_STATS
          : {
              received: j.received / s,
              shown: j.shown / s,
              skipped: j.skipped / s,
              late: j.late / s,
              waitMs: j.slackCount ? j.slackSum / j.slackCount : 0,
              missed: missed / s,
              latencyMs: c.latencyCount ? c.latencySum / c.latencyCount : 0,
              latencyMaxMs: c.latencyMax,
              drawMs: c.drawCount ? c.drawSum / c.drawCount : 0,
              bytes: c.bytes / s,
            };
      counters.current = { since: now, bytes: 0, latencySum: 0, latencyCount: 0, latencyMax: 0, drawSum: 0, drawCount: 0, missedAtRead: tracker.current.missed };
      return out;
    };
    return () => {
      statsSlot.current = null;
    };
  }, [statsSlot]);

  const send = (next: number) => {
    if (next === word.current) return;
    word.current = next;
    inprocPad(next).catch(() => {});
  };
  const onKey = (e: React.KeyboardEvent<HTMLCanvasElement>, down: boolean) => {
    const functionKey = /^F\d+$/.test(e.key);
    if (e.metaKey || e.ctrlKey || functionKey) return;
    e.stopPropagation();
    if (!bits.has(e.code)) return;
    e.preventDefault();
    send(applyKey(word.current, bits, e.code, down));
  };

  return (
    <canvas
      ref={canvasRef}
      className="play-canvas"
      data-play-canvas=""
      width={320}
      height={240}
      aria-label="Game picture"
      tabIndex={interactive ? 0 : undefined}
      onPointerDown={interactive ? (e) => e.currentTarget.focus() : undefined}
      onKeyDown={interactive ? (e) => onKey(e, true) : undefined}
      onKeyUp={interactive ? (e) => onKey(e, false) : undefined}
      onBlur={interactive ? () => send(0) : undefined}
    />
  );
}

function StatusColumn({ status, view, undocked }: { status: PlayStatus | null; view: ViewStats; undocked: boolean }) {
  const { keys } = useStore(inputStore);
  const sections = status ? statusSections(status, view, new Date(), undocked) : [];
  const live = status !== null && isLive(status);
  return (
    <aside className="play-side" aria-label="Game status">
      {sections.map((sec) => (
        <section key={sec.title} className="play-section" aria-label={sec.title}>
          <h2 className="section-title">{sec.title}</h2>
          <dl className="play-rows">
            {sec.rows.map((r) => (
              <div key={r.label} className={r.label === "Field" ? "play-row play-row-long" : "play-row"}>
                <dt>{r.label}</dt>
                <dd className={r.label === "Field" ? "mono" : undefined}>
                  {r.label === "State" && live && <span className="play-live-dot" aria-hidden />}
                  {r.value}
                </dd>
              </div>
            ))}
          </dl>
          {sec.title === "Game" && (
            <>
              <h2 className="section-title">Controls</h2>
              <dl className="play-rows">
                <div className="play-row">
                  <dt>Keyboard</dt>
                  <dd>{undocked ? "in the Play window" : "click the picture"}</dd>
                </div>
                <div className="play-row">
                  <dt>Gamepad</dt>
                  <dd>{status && status.gamepads.length > 0 ? status.gamepads.join(", ") : "none connected"}</dd>
                </div>
              </dl>
              <Button variant="ghost" onClick={() => navigate("/settings#play-controls")}>
                Change controls…
              </Button>
            </>
          )}
          {sec.title === "Memory card" && status && (
            <>
              {status.cardError && <p className="error-text play-small">{status.cardError}</p>}
              {status.cardFile && !status.cardSaved && !status.cardError && <p className="muted play-small">{NO_CARD_YET}</p>}
              {status.cardFile && status.cardSaved && (
                <div className="play-buttons">
                  <Button variant="ghost" onClick={() => void revealPath(status.cardFile!)}>
                    {revealLabel}
                  </Button>
                  <Button variant="ghost" onClick={() => navigate(href("/p/saves", { card: status.cardFile! }))}>
                    Open in Save editor
                  </Button>
                </div>
              )}
            </>
          )}
        </section>
      ))}
      <p className="muted play-hint">{controlsHint(keys)} F1–F8 load a state, Shift+F1–F8 save.</p>
    </aside>
  );
}

const NO_DESKTOP_WINDOW = "Undocking needs the desktop window.";
/** Until the game writes its memory card there is no card to show or open. */
const NO_CARD_YET = "The game hasn't saved to its memory card yet: save in the game, and the card can be opened in the Save editor.";
const ASKING_FOR_WINDOW = "Asking the editor whether it has a desktop window…";

/** Whether the editor shows a desktop window (null until the shell has said). */
export function useDesktopWindow(): boolean | null {
  const [has, setHas] = useState<boolean | null>(inDesktopShell ? null : false);
  useEffect(() => {
    if (!inDesktopShell) return;
    shell.headless().then(
      (headless) => setHas(!headless),
      () => setHas(false),
    );
  }, []);
  return has;
}

/** "Undock" (opens the Play window) or, while it is open, "Dock". */
function DockButton({ undocked, busy }: { undocked: boolean; busy: string | null }) {
  const hasWindow = useDesktopWindow();
  if (undocked) {
    return (
      <Button variant="ghost" onClick={() => void playActions.dock()} title="Close the Play window and play here again">
        Dock
      </Button>
    );
  }
  const reason = !inDesktopShell ? NOT_IN_SHELL : hasWindow === false ? NO_DESKTOP_WINDOW : busy ? `Waiting for ${busy} to finish.` : hasWindow === null ? ASKING_FOR_WINDOW : null;
  const title = reason ?? "Play in a window of its own, on another screen if you like";
  return (
    <span title={title}>
      <Button variant="ghost" onClick={() => void playActions.undock()} disabled={reason !== null} title={title}>
        Undock
      </Button>
    </span>
  );
}

/** The banner of a house walk under way. */
function WalkBanner({ walk }: { walk: WalkInfo }) {
  const [leaving, setLeaving] = useState(false);
  return (
    <div className="alert alert-info" role="status" aria-label="House walk">
      <InfoIcon size={18} />
      <div className="alert-text">{walkBanner(walk)}</div>
      <span className="spacer" />
      <Button variant="ghost" onClick={() => navigate("/p/houses")}>
        Back to the workbench
      </Button>
      <Button
        disabled={leaving}
        title={leaving ? "Taking the Knight back…" : undefined}
        onClick={() => {
          setLeaving(true);
          void playActions.leaveWalk().finally(() => setLeaving(false));
        }}
      >
        Leave
      </Button>
    </div>
  );
}

/** `/p/play`: the running game's picture, its controls and its status. */
export function PlayPage() {
  const play = useStore(playStore);
  const undocked = play.undocked === true;
  const pictureRef = useRef<HTMLDivElement | null>(null);
  const active = useRef(() => !playStore.get().undocked && document.visibilityState === "visible" && (pictureRef.current?.offsetParent ?? null) !== null);
  const hook = usePlayStatus(() => active.current());
  const { status, actions, busy, offline } = hook;
  const walk = status?.walk ?? play.walk ?? null;
  const fault = status ? gameFault(status) : null;
  const busyReason = busy ? `Waiting for ${busy} to finish.` : undefined;
  const statsSlot = useRef<(() => ViewStats) | null>(null);
  const [view, setView] = useState<ViewStats>(NO_VIEW_STATS);

  useEffect(() => {
    startPlayStore();
    startInputStore();
  }, []);

  useEffect(() => {
    if (!inDesktopShell) return;
    const timer = setInterval(() => setView(statsSlot.current?.() ?? NO_VIEW_STATS), 1000);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    (window as unknown as { __twPlay?: unknown }).__twPlay = { view, status, lastSync: null };
  }, [view, status]);

  const subtitle = status?.build != null ? `build #${status.build}` : status?.remastered ? "Tarnwick Remaster" : "built-in emulator";
  return (
    <main className="page play-page">
      <header className="page-header play-header">
        <div>
          <h1>Play</h1>
          <div className="muted">{subtitle}</div>
        </div>
        <span className="spacer" />
        <Toolbar hook={hook} extra={<DockButton undocked={undocked} busy={busy} />} />
      </header>

      {!inDesktopShell && (
        <div className="alert alert-info" role="status">
          <InfoIcon size={18} />
          <div className="alert-text">{NOT_IN_SHELL}</div>
        </div>
      )}
      {status?.running && walk && <WalkBanner walk={walk} />}
      {fault ? (
        <div className="alert alert-danger" role="alert" aria-label="The game stopped">
          <AlertIcon size={18} />
          <div className="alert-text">
            {fault.sentence} Reset starts it again; Stop ends it.
            <span className="error-details mono">{fault.details}</span>
          </div>
          <span className="spacer" />
          <Button onClick={() => void actions.reset()} disabled={busy !== null} title={busyReason}>
            Reset
          </Button>
          <Button variant="ghost" onClick={() => void actions.stop()} disabled={busy !== null} title={busyReason}>
            Stop
          </Button>
        </div>
      ) : (
        status?.error && (
          <div className="alert alert-danger" role="alert">
            <AlertIcon size={18} />
            <div className="alert-text">{status.error}</div>
          </div>
        )
      )}
      {status?.running && status.remastered && (
        <div className="alert alert-info" role="status">
          <InfoIcon size={18} />
          <div className="alert-text">
            Playing <em>Remastered</em> in its own window: drawn natively and lit. Sync project, warps and flags work as
            here; the picture below is the game as the PlayStation draws it. Close that window, or turn Remastered off,
            to bring the game back.
          </div>
          <span className="spacer" />
          <Button onClick={() => void actions.showRemaster()} disabled={busy !== null}>
            Show window
          </Button>
        </div>
      )}
      {status && !status.running && status.stopped && (
        <div className="alert alert-danger" role="alert">
          <AlertIcon size={18} />
          <div className="alert-text">
            {offline ? status.stopped : `${status.stopped} Tarnwick is fine; start the game again to carry on (the memory card keeps what the game last saved).`}
          </div>
          <span className="spacer" />
          <span title={offline ?? busyReason}>
            <Button onClick={() => void actions.start()} disabled={busy !== null || offline !== null} title={offline ?? busyReason}>
              Restart
            </Button>
          </span>
        </div>
      )}

      <div className="play-body">
        <div className="play-picture" ref={pictureRef}>
          {undocked ? (
            <div className="play-idle play-undocked">
              <strong>Playing in its own window</strong>
              <span>Move it to another screen. Close it, or Dock, to bring the game back here.</span>
              <div className="play-buttons">
                <Button onClick={() => void playActions.focusWindow()}>Show window</Button>
                <Button variant="ghost" onClick={() => void playActions.dock()}>
                  Dock
                </Button>
              </div>
            </div>
          ) : (
            <>
              <PlayPicture interactive statsSlot={statsSlot} />
              {status && !status.running && <div className="play-idle">{offline ?? "Press Start to play the project."}</div>}
            </>
          )}
        </div>
        <StatusColumn status={status} view={view} undocked={undocked} />
      </div>
    </main>
  );
}
