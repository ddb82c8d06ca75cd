import { useEffect, useState } from "react";
import { Button } from "../components/ui";
import { PathPrompt } from "../components/PathPrompt";
import { emuSetPath, emuSetup, type EmuPathKind, type SetupItem, type SetupReport } from "../ipc/emu";
import { toCommandError } from "../ipc/errors";
import { isDialogUnavailable, shell } from "../ipc/shell";
import { chooseDialog, itemFails, unusableTitle } from "../logic/emuSetup";
import { notify } from "../stores/notices";
import { revealPath } from "../stores/reveal";

const LABELS: Record<EmuPathKind, string> = { redux: "PCSX-Redux", bios: "BIOS" };

/** The Emulator section: the emulator program, the BIOS dump and the private profile. */
export function EmulatorSection() {
  const [report, setReport] = useState<SetupReport | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [prompt, setPrompt] = useState<EmuPathKind | null>(null);

  useEffect(() => {
    let live = true;
    emuSetup()
      .then((r) => live && setReport(r))
      .catch((e) => live && setFailure(toCommandError(e).message));
    return () => {
      live = false;
    };
  }, []);

  const save = async (which: EmuPathKind, path: string | null) => {
    setBusy(true);
    try {
      const next = await emuSetPath(which, path);
      setReport(next);
      const item = next[which];
      if (path !== null && !item.ok) notify({ tone: "info", title: unusableTitle(which), body: item.detail });
    } catch (e) {
      const err = toCommandError(e);
      notify({ tone: "danger", title: path === null ? "Couldn’t clear the path" : "Couldn’t save the path", body: err.message, detail: err.code });
    }
    setBusy(false);
  };

  const choose = async (which: EmuPathKind) => {
    try {
      const picked = await shell.dialogOpen(chooseDialog(which));
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (path) await save(which, path);
    } catch (e) {
      const err = toCommandError(e);
      if (isDialogUnavailable(err)) setPrompt(which);
      else notify({ tone: "danger", title: "Couldn’t save the path", body: err.message, detail: err.code });
    }
  };

  const waiting = report === null ? (failure ?? "Reading the emulator set-up…") : undefined;
  const row = (which: EmuPathKind, item: SetupItem | undefined) => (
    <div className="settings-row" key={which}>
      <div className="settings-row-text">
        <div className="settings-row-label">{LABELS[which]}</div>
        <div className={item && itemFails(item) ? "error-text" : "muted"} title={item?.path ?? undefined}>
          {item?.detail ?? waiting}
        </div>
      </div>
      <Button disabled={busy || !item} title={waiting ?? (busy ? "Saving the path…" : undefined)} onClick={() => void choose(which)}>
        {item?.path ? "Change…" : "Choose…"}
      </Button>
      {item?.path && (
        <Button variant="ghost" disabled={busy} title={busy ? "Saving the path…" : undefined} onClick={() => void save(which, null)}>
          Clear
        </Button>
      )}
    </div>
  );

  return (
    <section className="card settings-section" id="emulator" aria-label="Emulator">
      <h2 className="section-title">Emulator</h2>
      <p className="muted">Test your edits in PCSX-Redux: choose the program you installed and a dump of your PlayStation’s BIOS.</p>
      {row("redux", report?.redux)}
      {row("bios", report?.bios)}
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-label">Redux profile</div>
          <div className="muted mono" title={report?.profile}>
            {report?.profile ?? waiting}
          </div>
        </div>
        <Button
          disabled={!report}
          title={report ? "PCSX-Redux keeps its settings, memory cards and logs for Tarnwick here." : waiting}
          onClick={() => {
            if (report) {
              void revealPath(report.profile, "the profile folder", {
                title: "There’s no profile folder yet",
                body: "Tarnwick makes it the first time it launches PCSX-Redux.",
              });
            }
          }}
        >
          Show the profile folder
        </Button>
      </div>
      {prompt && (
        <PathPrompt
          label={prompt === "redux" ? "The PCSX-Redux program" : "The PlayStation BIOS dump (512 KB)"}
          placeholder={prompt === "redux" ? "/path/to/pcsx-redux" : "/path/to/bios.bin"}
          submitLabel="Choose"
          onCancel={() => setPrompt(null)}
          onSubmit={(path) => {
            const which = prompt;
            setPrompt(null);
            void save(which, path);
          }}
        />
      )}
    </section>
  );
}
