// The Model page's import dialog: a mesh file, lighting, scale and the
// texture beside the mesh; a dry run 200 ms after every change shows what the
// import would do, and "Import" runs it for real, asking once first when it
// resets the model's poses.

import { useEffect, useRef, useState } from "react";
import { Dialog } from "../components/Dialog";
import { Button, ProgressBar, Spinner } from "../components/ui";
import { toCommandError } from "../ipc/errors";
import { isDialogUnavailable, shell } from "../ipc/shell";
import { modelImport } from "../ipc/textures";
import { isAbsolutePath } from "../logic/paths";
import { baseName, budgetLine, fileStem, importLines, isMeshPath, parseScale, resetsPoses, type ImportAnswer } from "../logic/models";

export const DRY_RUN_MS = 200;

/**
 * The native picker for a mesh file: its path, null when the user cancels,
 * undefined when no picker can be shown here (the path is typed instead).
 */
export async function pickMesh(title: string): Promise<string | null | undefined> {
  try {
    const picked = await shell.dialogOpen({ title, multiple: false, directory: false, filters: [{ name: "3D model", extensions: ["obj", "gltf", "glb"] }] });
    return (Array.isArray(picked) ? picked[0] : picked) ?? null;
  } catch (e) {
    if (isDialogUnavailable(toCommandError(e))) return undefined;
    throw e;
  }
}

type Dry = { state: "idle" } | { state: "running" } | { state: "done"; answer: ImportAnswer } | { state: "failed"; message: string };

export function ImportDialog({
  id,
  title,
  onClose,
  onImported,
  onFailed,
  firstPath,
  picker,
}: {
  id: string;
  title: string;
  /** The mesh picked before the dialog opened, or "" when it is to be typed. */
  firstPath: string;
  /** Whether a native file picker can be shown. */
  picker: boolean;
  onClose: () => void;
  onImported: (answer: ImportAnswer, file: string) => void;
  onFailed: (message: string) => void;
}) {
  const heading = `Import a model into ${title}`;
  const [path, setPath] = useState(firstPath);
  const [lighting, setLighting] = useState<"auto" | "prelit">("auto");
  const [scaleText, setScaleText] = useState("1");
  const [texture, setTexture] = useState(true);
  const [dry, setDry] = useState<Dry>({ state: "idle" });
  const [confirming, setConfirming] = useState(false);
  const [importing, setImporting] = useState(false);
  const [pickerGone, setPickerGone] = useState(!picker);
  const run = useRef(0);

  const scale = parseScale(scaleText);
  const field = id.startsWith("sys/6#") || (dry.state === "done" && dry.answer.field);
  const usedLighting = field ? "prelit" : lighting;
  const offered = dry.state === "done" && dry.answer.textureAvailable;
  const pathReady = isAbsolutePath(path.trim()) && isMeshPath(path);
  const inputsWhy = !path.trim() ? "Pick a mesh file first." : !pathReady ? "Give the full path of an .obj, .gltf or .glb file." : scale === null ? "Scale must be a number above 0." : null;

  // The dry run: 200 ms after the last change of an input.
  useEffect(() => {
    const mine = ++run.current;
    setConfirming(false);
    if (inputsWhy !== null) {
      setDry({ state: "idle" });
      return;
    }
    const timer = setTimeout(() => {
      setDry({ state: "running" });
      modelImport(id, path.trim(), { scale: scale!, lighting: usedLighting }, texture, true).then(
        (answer) => mine === run.current && setDry({ state: "done", answer }),
        (e) => mine === run.current && setDry({ state: "failed", message: toCommandError(e).message }),
      );
    }, DRY_RUN_MS);
    return () => clearTimeout(timer);
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [id, path, usedLighting, scaleText, texture]);

  const pick = async () => {
    try {
      const picked = await pickMesh(heading);
      if (picked === undefined) setPickerGone(true);
      else if (picked) setPath(picked);
    } catch (e) {
      setDry({ state: "failed", message: toCommandError(e).message });
    }
  };

  const resets = dry.state === "done" && resetsPoses(dry.answer);
  const importWhy = inputsWhy ?? (dry.state === "running" || dry.state === "idle" ? "Wait for the dry run." : dry.state === "failed" ? "The dry run refused this mesh." : null);
  const doImport = async () => {
    if (resets && !confirming) {
      setConfirming(true);
      return;
    }
    setConfirming(false);
    setImporting(true);
    try {
      const answer = await modelImport(id, path.trim(), { scale: scale!, lighting: usedLighting }, texture && offered, false);
      onImported(answer, baseName(path.trim()));
    } catch (e) {
      setImporting(false);
      onFailed(toCommandError(e).message);
    }
  };

  const report = dry.state === "done" ? importLines(dry.answer) : null;
  return (
    <Dialog
      title={heading}
      width={560}
      onClose={onClose}
      footer={
        <div className="model-import-foot">
          {resets && dry.state === "done" && (
            <span className="model-import-warn" role="note">
              {confirming ? `Import anyway? All ${dry.answer.replaced.poses} poses go back to the rest shape.` : `Resets all ${dry.answer.replaced.poses} poses: the vertex count changes.`}
            </span>
          )}
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={importWhy !== null || importing} title={importWhy ?? undefined} onClick={() => void doImport()}>
            {importing ? "Importing…" : confirming ? "Import and reset poses" : "Import"}
          </Button>
        </div>
      }
    >
      <div className="model-import">
        <label className="field-label" htmlFor="model-import-path">
          Mesh file
        </label>
        <div className="model-import-row">
          <input id="model-import-path" className="input mono" placeholder="/path/to/mesh.obj" value={path} onChange={(e) => setPath(e.target.value)} />
          <Button onClick={() => void pick()} disabled={pickerGone} title={pickerGone ? "No file picker here: type the path." : undefined}>
            Choose…
          </Button>
        </div>
        <div className="model-import-grid">
          <label className="field-label" htmlFor="model-import-lighting">
            Lighting
          </label>
          <select
            id="model-import-lighting"
            className="input"
            value={usedLighting}
            disabled={field}
            title={field ? "Field models are always prelit." : undefined}
            onChange={(e) => setLighting(e.target.value as "auto" | "prelit")}
          >
            {field ? (
              <option value="prelit">Prelit (field models always are)</option>
            ) : (
              <>
                <option value="auto">Lit where the mesh has normals</option>
                <option value="prelit">Prelit</option>
              </>
            )}
          </select>
          <label className="field-label" htmlFor="model-import-scale">
            Scale
          </label>
          <input id="model-import-scale" className="input" inputMode="decimal" value={scaleText} onChange={(e) => setScaleText(e.target.value)} aria-invalid={scale === null} />
        </div>
        {offered && (
          <label className="model-import-check">
            <input type="checkbox" checked={texture} onChange={(e) => setTexture(e.target.checked)} /> Also import {fileStem(path)}.png into the model's texture
          </label>
        )}
        <div className="model-import-report" aria-label="Dry run" role="region">
          {inputsWhy && <p className="muted">{inputsWhy}</p>}
          {dry.state === "running" && (
            <p className="muted">
              <Spinner /> Dry run…
            </p>
          )}
          {dry.state === "failed" && (
            <p className="model-import-error" role="alert">
              {dry.message}
            </p>
          )}
          {report && dry.state === "done" && (
            <>
              <ul className="model-import-lines">
                {report.lines.map((l) => (
                  <li key={l}>{l}</li>
                ))}
              </ul>
              {dry.answer.replaced.budgets.map((b) => (
                <div key={b.what} className="model-budget">
                  <span>{budgetLine(b)}</span>
                  <ProgressBar fraction={b.cap > 0 ? b.used / b.cap : 1} thin />
                </div>
              ))}
              {report.warnings.map((w) => (
                <p key={w} className="model-import-warn">
                  {w}
                </p>
              ))}
            </>
          )}
        </div>
      </div>
    </Dialog>
  );
}
