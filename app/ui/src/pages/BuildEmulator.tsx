import { useCallback, useEffect, useRef, useState } from "react";
import { buildList } from "../ipc/commands";
import { listen } from "../ipc/client";
import {
  emuConnect,
  emuDisconnect,
  emuImageCheck,
  emuLaunch,
  emuLoadBaseState,
  emuReduxLua,
  emuScreenshot,
  emuSetup,
  emuStatus,
  emuStop,
  type EmuStatus,
  type LaunchImage,
  type SetupReport,
} from "../ipc/emu";
import { toCommandError } from "../ipc/errors";
import { readBuildList } from "../logic/buildRecords";
import { launchedLine, parsePort, reduxCommandPort, setupCardTitle, setupItemMark, statusLine } from "../logic/emuSetup";
import { navigate } from "../router";
import { copyText } from "../stores/clipboard";
import { notify } from "../stores/notices";
import { revealPath } from "../stores/reveal";
import { Button, Spinner, StateMark, Switch } from "../components/ui";

const NOT_ATTACHED = "Connect to PCSX-Redux first.";

function failed(title: string, e: unknown) {
  const err = toCommandError(e);
  notify({ tone: "danger", title, body: err.message, detail: err.code });
}

/** The emulator's set-up, its launch and stop, and attaching to one started by hand. */
export function EmulatorPanels() {
  const [report, setReport] = useState<SetupReport | null>(null);
  const [status, setStatus] = useState<EmuStatus | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [images, setImages] = useState<number[]>([]);
  const [reload, setReload] = useState(0);
  const live = useRef(true);

  useEffect(() => {
    live.current = true;
    return () => {
      live.current = false;
    };
  }, []);
  useEffect(() => listen("emu://changed", () => setReload((n) => n + 1)), []);
  useEffect(() => {
    emuSetup().then(
      (r) => live.current && (setReport(r), setFailure(null)),
      (e) => live.current && setFailure(toCommandError(e).message),
    );
    emuStatus().then(
      (s) => live.current && setStatus(s),
      () => live.current && setStatus(null),
    );
    buildList().then(
      (v) => live.current && setImages(readBuildList(v).builds.filter((b) => b.imageExists).map((b) => b.number)),
      () => live.current && setImages([]),
    );
  }, [reload]);
  const refresh = useCallback(() => setReload((n) => n + 1), []);

  return (
    <>
      <SetupCard report={report} failure={failure} images={images} onChanged={refresh} />
      <AttachPanel status={status} onStatus={setStatus} />
    </>
  );
}

function SetupCard({
  report,
  failure,
  images,
  onChanged,
}: {
  report: SetupReport | null;
  failure: string | null;
  images: number[];
  onChanged: () => void;
}) {
  const [image, setImage] = useState("base");
  const [bootState, setBootState] = useState(true);
  const [busy, setBusy] = useState<"launch" | "stop" | null>(null);

  const launch = async () => {
    setBusy("launch");
    const chosen: LaunchImage = image === "base" ? { kind: "base" } : { kind: "build", number: Number(image) };
    try {
      const r = await emuLaunch(chosen, bootState, false);
      if (r.stateError) notify({ tone: "info", title: "PCSX-Redux started without the boot state", body: r.stateError.message, detail: r.stateError.code });
      else notify({ tone: "success", title: "PCSX-Redux is running", body: `On 127.0.0.1:${r.launched.port}.`, duration: 2500 });
    } catch (e) {
      failed("PCSX-Redux didn’t start", e);
    }
    setBusy(null);
    onChanged();
  };
  const stop = async () => {
    setBusy("stop");
    try {
      await emuStop();
    } catch (e) {
      failed("Couldn’t stop PCSX-Redux", e);
    }
    setBusy(null);
    onChanged();
  };

  const waiting = report === null ? (failure ?? "Reading the emulator set-up…") : null;
  const line = report ? launchedLine(report) : null;
  const launchReason = waiting ?? report?.missing ?? (busy === "launch" ? "PCSX-Redux is starting…" : busy ? "Stopping PCSX-Redux…" : undefined);
  return (
    <section className="card emu-card" aria-label="Emulator set-up">
      <div className="card-head">
        <h2 className="section-title">{report ? setupCardTitle(report) : "Set up the emulator"}</h2>
        {line && <span className={report?.launched ? "muted mono" : "error-text"}>{line}</span>}
      </div>
      {report ? (
        <ul className="emu-items">
          {(["redux", "bios"] as const).map((which) => (
            <li key={which} className="emu-item">
              <StateMark state={setupItemMark(report[which])} />
              <span className="emu-item-label">{which === "redux" ? "PCSX-Redux" : "BIOS"}</span>
              <span className="muted emu-item-detail" title={report[which].path ?? undefined}>
                {report[which].detail}
              </span>
            </li>
          ))}
        </ul>
      ) : (
        <p className="muted">{waiting}</p>
      )}
      {report?.missing && <p className="muted emu-note">{report.missing}</p>}
      {report && !report.launched && report.exited && <pre className="emu-exited mono">{report.exited}</pre>}
      <div className="emu-actions">
        <label className="emu-field">
          <span>Image</span>
          <select
            className="input"
            value={image}
            onChange={(e) => setImage(e.target.value)}
            disabled={busy !== null}
            title={busy !== null ? "Wait for PCSX-Redux to start or stop." : "The base’s image, or a build with its image on disk"}
          >
            <option value="base">The base’s image</option>
            {images.map((n) => (
              <option key={n} value={String(n)}>
                Build #{n}
              </option>
            ))}
          </select>
        </label>
        <Switch
          checked={bootState}
          onChange={setBootState}
          label="Load the base’s boot state"
          disabledReason={busy !== null ? "Wait for PCSX-Redux to start or stop." : null}
        />
        <Button variant="primary" disabled={launchReason !== undefined} title={launchReason} onClick={() => void launch()}>
          {busy === "launch" ? <Spinner size={12} /> : null} Launch PCSX-Redux
        </Button>
        <Button
          disabled={!report?.launched || busy !== null}
          title={!report?.launched ? "Tarnwick hasn’t launched PCSX-Redux." : busy === "stop" ? "Stopping PCSX-Redux…" : busy ? "Wait for the launch to end." : undefined}
          onClick={() => void stop()}
        >
          Stop
        </Button>
        <Button variant="ghost" onClick={() => navigate("/settings")}>
          Settings → Emulator
        </Button>
      </div>
    </section>
  );
}

function AttachPanel({ status, onStatus }: { status: EmuStatus | null; onStatus: (s: EmuStatus | null) => void }) {
  const [typed, setTyped] = useState("8080");
  const [last, setLast] = useState<number | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [check, setCheck] = useState<string | null>(null);
  const [picture, setPicture] = useState<string | null>(null);

  useEffect(() => () => void (picture && URL.revokeObjectURL(picture)), [picture]);
  // An image check speaks of the emulator it asked: it goes when that one is no longer attached.
  const attachedPort = status?.port ?? null;
  useEffect(() => setCheck(null), [attachedPort]);
  const run = async (what: string, body: () => Promise<void>, title: string) => {
    setBusy(what);
    try {
      await body();
    } catch (e) {
      failed(title, e);
    }
    setBusy(null);
  };
  const port = parsePort(typed);
  const scriptPort = reduxCommandPort(status?.port ?? null, typed, last);
  const needsScript = status === null || !status.lua;
  const waitReason = busy ? "Wait for the emulator to answer." : undefined;
  const attachedReason = status === null ? NOT_ATTACHED : waitReason;
  // A button that needs the emulator attached and nothing else running.
  const attachedAction = (what: string, label: string, body: () => Promise<void>, failure: string) => (
    <Button disabled={attachedReason !== undefined} title={attachedReason} onClick={() => void run(what, body, failure)}>
      {label}
    </Button>
  );

  return (
    <section className="card emu-card" aria-label="Attach to PCSX-Redux">
      <div className="card-head">
        <h2 className="section-title">Attach to PCSX-Redux</h2>
        <span className="muted">{status ? statusLine(status) : "Not attached"}</span>
      </div>
      <div className="emu-actions">
        <label className="emu-field">
          <span>Web server port</span>
          <input className="input mono" inputMode="numeric" value={typed} onChange={(e) => setTyped(e.target.value)} aria-label="Web server port" />
        </label>
        <Button
          variant="primary"
          disabled={port === null || busy !== null}
          title={port === null ? "Type a port from 1 to 65535." : waitReason}
          onClick={() =>
            void run(
              "connect",
              async () => {
                const s = await emuConnect(port as number);
                setLast(s.port);
                onStatus(s);
              },
              "Couldn’t attach to PCSX-Redux",
            )
          }
        >
          Connect
        </Button>
        {attachedAction(
          "disconnect",
          "Disconnect",
          async () => {
            await emuDisconnect();
            onStatus(null);
            setCheck(null);
          },
          "Couldn’t detach",
        )}
      </div>
      {needsScript && (
        <div className="emu-actions">
          <span className="muted">Start PCSX-Redux yourself with Tarnwick’s script on port {scriptPort}:</span>
          <Button
            onClick={() =>
              void run(
                "command",
                async () => {
                  const lua = await emuReduxLua(scriptPort);
                  await copyText(lua.command, "Copied the Redux command", "Add -iso and -bios, or open the game from Redux’s menu.");
                },
                "Couldn’t make the Redux command",
              )
            }
            disabled={busy !== null}
            title={waitReason}
          >
            Copy Redux command
          </Button>
          <Button
            variant="ghost"
            disabled={busy !== null}
            title={waitReason}
            onClick={() => void run("script", async () => void (await revealPath((await emuReduxLua(scriptPort)).path)), "Couldn’t write the script")}
          >
            Show tarnwick-redux.lua
          </Button>
        </div>
      )}
      <div className="emu-actions">
        {attachedAction("check", "Check the image", async () => setCheck((await emuImageCheck()).message), "Couldn’t check the image")}
        {attachedAction(
          "state",
          "Load boot state",
          async () => {
            const s = await emuLoadBaseState(false);
            notify({ tone: "success", title: "Loaded the boot state", body: s.chunk !== null ? `The game stands in chunk ${s.chunk}.` : s.image.message, duration: 2500 });
            onStatus(await emuStatus());
          },
          "Couldn’t load the boot state",
        )}
        {attachedAction(
          "still",
          "Screenshot",
          async () => {
            const bytes = await emuScreenshot();
            setPicture(URL.createObjectURL(new Blob([bytes])));
          },
          "Couldn’t take a screenshot",
        )}
        {busy && <Spinner size={12} />}
      </div>
      {check && <p className="muted emu-note">{check}</p>}
      {picture && <img className="emu-still" src={picture} alt="The emulator’s screen" />}
    </section>
  );
}

