// The chunk inspector beside every view of the World page: the chunk's name
// and place, the game camera, its geometry and mesh budget, textures and
// contents, and the OBJ export and warp actions.

import { useEffect, useRef, useState } from "react";
import { Button } from "../components/ui";
import { PathPrompt } from "../components/PathPrompt";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import { isDialogUnavailable, shell } from "../ipc/shell";
import {
  type ChunkRecord,
  chunkPlace,
  exportFolderName,
  exportNotice,
  meshBudget,
  packTip,
  textureLines,
} from "../logic/worldMap";
import { notify } from "../stores/notices";
import type { PlayState } from "../stores/play";
import { type PackRecord, worldWarp } from "../stores/world";
import { GameCameraBox } from "./WorldCamera";

const grouped = (n: number) => n.toLocaleString("en-US");

export function ChunkInspector({
  id,
  record,
  packs,
  label,
  onRename,
  onOpen,
  game,
  warpWhy,
  reading = false,
}: {
  id: number;
  record: ChunkRecord | undefined;
  /** Whether the world is still being read: a chunk without a record may yet have one. */
  reading?: boolean;
  packs: readonly PackRecord[];
  label: string | undefined;
  onRename: (name: string) => void;
  onOpen: (id: number) => void;
  game: PlayState;
  /** Why a warp can't run, or null. */
  warpWhy: string | null;
}) {
  const [editing, setEditing] = useState(false);
  const [draft, setDraft] = useState("");
  const [prompt, setPrompt] = useState(false);
  const [replace, setReplace] = useState<string | null>(null);
  const [exporting, setExporting] = useState(false);
  const [warping, setWarping] = useState(false);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    setEditing(false);
    setReplace(null);
  }, [id]);
  useEffect(() => {
    if (editing) field.current?.focus();
  }, [editing]);

  const exportTo = async (dir: string, overwrite: boolean) => {
    setExporting(true);
    try {
      const reply = await invoke<{ dir: string; files: string[] }>("world_chunk_export", { id, dir, replace: overwrite });
      const n = exportNotice(id, reply);
      notify({ ...n, duration: 6000 });
      setReplace(null);
    } catch (e) {
      const err = toCommandError(e);
      if (err.code === "EXPORT_EXISTS" && !overwrite) setReplace(dir);
      else notify({ tone: "danger", title: "Export failed", detail: err.message });
    } finally {
      setExporting(false);
    }
  };
  const startExport = async () => {
    try {
      const dir = await shell.dialogFolder(`Export chunk ${id} to a folder`);
      if (dir) await exportTo(dir, false);
    } catch (e) {
      const err = toCommandError(e);
      if (isDialogUnavailable(err)) setPrompt(true);
      else notify({ tone: "danger", title: "Export failed", detail: err.message });
    }
  };

  const store = () => {
    onRename(draft);
    setEditing(false);
  };
  const budget = record ? meshBudget(record.meshEnd) : null;
  const textures = record ? textureLines(record) : null;
  const pack = record?.pack != null ? packs.find((p) => p.id === record.pack) : undefined;

  return (
    <aside className="world-inspector" aria-label="Chunk inspector">
      <div className="world-insp-title">
        {editing ? (
          <input
            ref={field}
            className="input"
            value={draft}
            placeholder={`Name for chunk ${id}`}
            aria-label={`Name for chunk ${id}`}
            onChange={(e) => setDraft(e.target.value)}
            onBlur={store}
            onKeyDown={(e) => {
              if (e.key === "Enter") store();
              if (e.key === "Escape") {
                e.preventDefault();
                e.stopPropagation();
                setEditing(false);
              }
            }}
          />
        ) : (
          <h2 className={label ? undefined : "mono"}>{label ?? `chunk ${id}`}</h2>
        )}
        {!editing && (
          <button
            type="button"
            className="btn btn-ghost world-small"
            onClick={() => {
              setDraft(label ?? "");
              setEditing(true);
            }}
          >
            {label ? "Rename" : "+ Add name"}
          </button>
        )}
      </div>
      <p className="muted world-insp-place">
        {label && <span className="mono">chunk/{id} · </span>}
        {chunkPlace(id)}
      </p>

      <GameCameraBox chunk={id} game={game} />

      <section className="world-insp-section" aria-label="Geometry">
        <h3>Geometry</h3>
        {record ? (
          <dl>
            <dt>Draw groups</dt>
            <dd className="mono">{grouped(record.groups)}</dd>
            <dt>Polygons</dt>
            <dd className="mono">{grouped(record.polygons)}</dd>
            <dt>Vertices</dt>
            <dd className="mono">{grouped(record.vertices)}</dd>
          </dl>
        ) : (
          <p className="muted">{reading ? "Reading the world…" : "The disc has no mesh for this chunk."}</p>
        )}
        {budget && (
          <div className="world-budget">
            <div className="world-budget-head">
              <span>Mesh budget</span>
              <span className="mono">{budget.text}</span>
            </div>
            <div className={`bar bar-thin tone-${budget.tone}`} role="meter" aria-label="Mesh budget" aria-valuenow={Math.round(budget.fill * 100)} aria-valuemin={0} aria-valuemax={100}>
              <div className="bar-fill" style={{ width: `${budget.fill * 100}%` }} />
            </div>
          </div>
        )}
      </section>

      {textures && (
        <section className="world-insp-section" aria-label="Textures">
          <h3>Textures</h3>
          <dl>
            <dt>Own page</dt>
            <dd className="mono">{textures.own}</dd>
            <dt>Shared</dt>
            <dd className="mono">{textures.shared}</dd>
          </dl>
        </section>
      )}

      <section className="world-insp-section" aria-label="Contents">
        <h3>Contents</h3>
        <dl>
          <dt>NPC pack</dt>
          <dd>
            {record?.pack != null ? (
              <button type="button" className="world-link mono" title={packTip(record.pack)} onClick={() => onOpen(id)}>
                npc/{record.pack} · {pack?.actors ?? 0} actors
              </button>
            ) : (
              "inherited"
            )}
          </dd>
          <dt>Collision</dt>
          <dd className="mono">{record ? `128×128 · ${record.heights.distinct} heights` : "—"}</dd>
          <dt>Doors here</dt>
          <dd className="mono">{record?.doors ?? "—"}</dd>
        </dl>
      </section>

      {prompt && (
        <PathPrompt
          label={`Type the folder to export chunk ${id} to`}
          submitLabel="Export"
          onCancel={() => setPrompt(false)}
          onSubmit={(dir) => {
            setPrompt(false);
            void exportTo(dir, false);
          }}
        />
      )}
      {replace && (
        <div className="world-replace" role="alertdialog" aria-label="Replace the export">
          <p>{exportFolderName(id)} is already in that folder. Replace it?</p>
          <div className="world-replace-actions">
            <Button variant="danger" disabled={exporting} onClick={() => void exportTo(replace, true)}>
              Replace
            </Button>
            <Button variant="ghost" onClick={() => setReplace(null)}>
              Keep it
            </Button>
          </div>
        </div>
      )}
      <footer className="world-insp-foot">
        <Button onClick={() => void startExport()} disabled={exporting || !record} title={!record ? (reading ? "Reading the world…" : "The disc has no mesh for this chunk") : undefined}>
          Export OBJ…
        </Button>
        <Button
          disabled={warpWhy !== null || warping}
          title={warpWhy ?? (warping ? `Warping to chunk ${id}…` : undefined)}
          onClick={() => {
            setWarping(true);
            void worldWarp(id, null).finally(() => setWarping(false));
          }}
        >
          Warp emulator here
        </Button>
      </footer>
    </aside>
  );
}
