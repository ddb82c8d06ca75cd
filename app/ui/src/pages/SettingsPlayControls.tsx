// Settings › Play controls (`/settings#play-controls`): the key and the
// gamepad button of every PlayStation button, each changed by pressing the
// new one; a key or button another button had moves over to it in exchange.
// While shown it follows the connected gamepads and the buttons they hold, and
// copies a report of the pads for a bug report.

import { useEffect, useRef, useState } from "react";
import { inprocGamepadCapture, inprocGamepadReport } from "../ipc/play";
import { BUTTON_LABELS, controlsHint, gamepadLabel, keyLabel, padHardwareLabel } from "../logic/play";
import { PAD_BUTTONS, rebind } from "../logic/padButtons";
import { heldButtons } from "../logic/padWatch";
import { plainText } from "../logic/plainError";
import { Button } from "../components/ui";
import { copyText } from "../stores/clipboard";
import { notify } from "../stores/notices";
import { followPads, inDesktopShell, inputStore, setInput, startInputStore } from "../stores/play";
import { useStore } from "../stores/store";

const CAPTURE_MS = 8000;
const NOT_IN_SHELL = "Controls are kept by the desktop app.";

type Waiting = { kind: "key" | "gamepad"; button: string } | null;

export function PlayControlsSection() {
  const input = useStore(inputStore);
  const [waiting, setWaiting] = useState<Waiting>(null);
  const [saving, setSaving] = useState(false);
  const sectionRef = useRef<HTMLElement | null>(null);

  useEffect(() => startInputStore(), []);
  useEffect(() => followPads(), []);
  const held = new Set(heldButtons(input.held));
  const [reporting, setReporting] = useState(false);

  const copyReport = async () => {
    setReporting(true);
    try {
      const report = await inprocGamepadReport();
      await copyText(report, "Gamepad report copied", report.split("\n")[0]);
    } catch (e) {
      notify({ tone: "danger", title: "Couldn’t read the gamepads", body: plainText(e) });
    } finally {
      setReporting(false);
    }
  };

  const save = async (change: { keys?: Record<string, string>; gamepad?: Record<string, string> }) => {
    setSaving(true);
    try {
      await setInput(change);
    } catch (e) {
      notify({ tone: "danger", title: "Couldn’t change the controls", body: plainText(e) });
    } finally {
      setSaving(false);
    }
  };

  // The next key pressed anywhere binds the button waiting for one; Escape gives up.
  useEffect(() => {
    if (waiting?.kind !== "key") return undefined;
    const onKey = (e: KeyboardEvent) => {
      e.preventDefault();
      e.stopPropagation();
      const button = waiting.button;
      setWaiting(null);
      if (e.code === "Escape" || e.code === "") return;
      void save({ keys: rebind(input.keys, button, e.code) });
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [waiting, input.keys]);

  const captureGamepad = async (button: string) => {
    setWaiting({ kind: "gamepad", button });
    try {
      const pressed = await inprocGamepadCapture(CAPTURE_MS);
      if (pressed === null) {
        notify({ tone: "info", title: "No gamepad button pressed", body: `Nothing was pressed within ${CAPTURE_MS / 1000} s.` });
      } else {
        await save({ gamepad: rebind(input.gamepad, button, pressed) });
      }
    } catch (e) {
      notify({ tone: "danger", title: "Couldn’t read the gamepad", body: plainText(e) });
    } finally {
      setWaiting(null);
    }
  };

  const busyReason = !inDesktopShell
    ? NOT_IN_SHELL
    : saving
      ? "Saving the controls…"
      : waiting
        ? waiting.kind === "key"
          ? `Press a key for ${BUTTON_LABELS[waiting.button]?.label ?? waiting.button} (Esc to keep it).`
          : `Press a gamepad button for ${BUTTON_LABELS[waiting.button]?.label ?? waiting.button}.`
        : null;

  return (
    <section className="card settings-section" id="play-controls" aria-label="Play controls" ref={sectionRef}>
      <h2 className="section-title">Play controls</h2>
      <p className="muted">
        The keys and gamepad buttons the game on the Play screen takes. Click a binding, then press the new key or button; one
        another button had moves over to it.
      </p>
      <table className="settings-controls">
        <thead>
          <tr>
            <th scope="col">Button</th>
            <th scope="col">Keyboard</th>
            <th scope="col">Gamepad</th>
          </tr>
        </thead>
        <tbody>
          {PAD_BUTTONS.map((b) => {
            const label = BUTTON_LABELS[b.name];
            const keyWaits = waiting?.kind === "key" && waiting.button === b.name;
            const padWaits = waiting?.kind === "gamepad" && waiting.button === b.name;
            return (
              <tr key={b.name} className={held.has(b.name) ? "settings-held" : undefined}>
                <th scope="row">
                  <span className="settings-glyph" aria-hidden>
                    {label.glyph}
                  </span>{" "}
                  {label.label}
                </th>
                <td>
                  <Button
                    variant="ghost"
                    aria-label={`${label.label} key`}
                    disabled={busyReason !== null && !keyWaits}
                    title={busyReason ?? `Change the key for ${label.label}`}
                    onClick={() => setWaiting(keyWaits ? null : { kind: "key", button: b.name })}
                  >
                    {keyWaits ? "Press a key…" : keyLabel(input.keys[b.name])}
                  </Button>
                </td>
                <td>
                  <Button
                    variant="ghost"
                    aria-label={`${label.label} gamepad button`}
                    disabled={busyReason !== null}
                    title={busyReason ?? `Change the gamepad button for ${label.label}`}
                    onClick={() => void captureGamepad(b.name)}
                  >
                    {padWaits ? "Press a button…" : gamepadLabel(input.gamepad[b.name])}
                  </Button>
                  {held.has(b.name) && <span className="settings-held-mark">held</span>}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
      <div className="settings-row">
        <div className="settings-row-text">
          <div className="settings-row-label">Gamepads</div>
          <div className="muted">
            {input.pads.length === 0
              ? "none connected"
              : input.pads.map((p) => [p.name, padHardwareLabel(p.vendor, p.product)].filter(Boolean).join(" · ")).join(", ")}
          </div>
        </div>
        <Button
          variant="ghost"
          disabled={!inDesktopShell || reporting}
          title={!inDesktopShell ? NOT_IN_SHELL : "Copy a report of the gamepads Tarnwick sees, with their connects and disconnects"}
          onClick={() => void copyReport()}
        >
          Copy report
        </Button>
      </div>
      <p className="muted" role="note">
        {controlsHint(input.keys)}
      </p>
    </section>
  );
}
