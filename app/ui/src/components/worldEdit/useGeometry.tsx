// The "Chunk geometry" menu's "Geometry · Blender" entries: import an OBJ
// into the open chunk (its walk cells re-baked), export the chunk as OBJ,
// and re-bake the walk heights under changed geometry.

import { useState } from "react";
import { invoke } from "../../ipc/client";
import { toCommandError } from "../../ipc/errors";
import { isDialogUnavailable, shell } from "../../ipc/shell";
import type { ProjectSummary } from "../../ipc/types";
import { importText, type ImportReply } from "../../logic/brushes";
import type { EditLogSaver } from "../../logic/editLog";
import { exportFolderName, exportNotice } from "../../logic/worldMap";
import { notify } from "../../stores/notices";
import { adoptWorldEdit } from "../../stores/worldEditLog";
import { Dialog } from "../Dialog";
import { PathPrompt } from "../PathPrompt";
import { Button } from "../ui";

export function useGeometry(g: { chunk: number | null; readOnly: boolean; saver: EditLogSaver; rebake: () => void; reread: () => void }) {
  const [asking, setAsking] = useState<"import" | "export" | null>(null);
  const [busy, setBusy] = useState(false);

  const importFrom = async (path: string) => {
    if (g.chunk === null) return;
    setBusy(true);
    try {
      await g.saver.waitForSaves();
      const reply = await invoke<ImportReply & { project: ProjectSummary | null }>("edits_chunk_import", { chunk: g.chunk, path, rebake: true });
      adoptWorldEdit(reply.project);
      notify({ tone: "success", title: `Imported geometry into chunk/${g.chunk}`, body: importText(reply), duration: 7000 });
      g.reread();
    } catch (e) {
      const err = toCommandError(e);
      notify({ tone: "danger", title: "Import failed", body: err.message, detail: err.code || undefined, duration: 8000 });
    } finally {
      setBusy(false);
    }
  };
  /** The folder whose earlier export would be replaced, while the page asks. */
  const [replacing, setReplacing] = useState<string | null>(null);
  const exportTo = async (dir: string, replace = false) => {
    if (g.chunk === null) return;
    try {
      const reply = await invoke<{ dir: string; files: string[] }>("world_chunk_export", { id: g.chunk, dir, replace });
      notify({ ...exportNotice(g.chunk, reply), duration: 6000 });
    } catch (e) {
      const err = toCommandError(e);
      if (err.code === "EXPORT_EXISTS" && !replace) setReplacing(dir);
      else notify({ tone: "danger", title: "Export failed", detail: err.message });
    }
  };
  /** The native dialog, or a typed path where there is none. */
  const ask = async (kind: "import" | "export") => {
    try {
      const chosen =
        kind === "import"
          ? await shell.dialogOpen({ title: `Import map.obj into chunk ${g.chunk}`, multiple: false, directory: false, filters: [{ name: "OBJ", extensions: ["obj"] }] })
          : await shell.dialogFolder(`Export chunk ${g.chunk} to a folder`);
      const path = Array.isArray(chosen) ? chosen[0] : chosen;
      if (!path) return;
      if (kind === "import") await importFrom(path);
      else await exportTo(path);
    } catch (e) {
      const err = toCommandError(e);
      if (isDialogUnavailable(err)) setAsking(kind);
      else notify({ tone: "danger", title: kind === "import" ? "Import failed" : "Export failed", detail: err.message });
    }
  };

  const why = g.readOnly ? "The project is read-only" : busy ? "An import is running" : undefined;
  const items = (close: () => void) => (
    <>
      <p className="world-pop-title">Geometry · Blender</p>
      <button type="button" role="menuitem" className="menu-item" disabled={why !== undefined} title={why} onClick={() => (close(), void ask("import"))}>
        Import OBJ…
      </button>
      <button type="button" role="menuitem" className="menu-item" onClick={() => (close(), void ask("export"))}>
        Export OBJ…
      </button>
      <button type="button" role="menuitem" className="menu-item" disabled={g.readOnly} title={g.readOnly ? "The project is read-only" : undefined} onClick={() => (close(), g.rebake())}>
        Re-bake heights under changed geometry
      </button>
    </>
  );
  const replaceDialog = replacing !== null && g.chunk !== null && (
    <Dialog
      title="Replace the export?"
      description={`${exportFolderName(g.chunk)} is already in that folder. Replace it?`}
      onClose={() => setReplacing(null)}
      footer={
        <>
          <Button onClick={() => setReplacing(null)}>Keep it</Button>
          <Button
            variant="danger"
            onClick={() => {
              const dir = replacing;
              setReplacing(null);
              void exportTo(dir, true);
            }}
          >
            Replace
          </Button>
        </>
      }
    />
  );
  const pathPrompt = asking && (
    <PathPrompt
      label={asking === "import" ? `Type the path of the OBJ to import into chunk ${g.chunk}` : `Type the folder to export chunk ${g.chunk} to`}
      submitLabel={asking === "import" ? "Import" : "Export"}
      onCancel={() => setAsking(null)}
      onSubmit={(path) => {
        const kind = asking;
        setAsking(null);
        void (kind === "import" ? importFrom(path) : exportTo(path));
      }}
    />
  );
  const prompt = (
    <>
      {pathPrompt}
      {replaceDialog}
    </>
  );
  return { items, prompt };
}
