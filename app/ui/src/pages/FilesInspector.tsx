import { useEffect, useState } from "react";
import type { BuildPlan } from "../ipc/buildTypes";
import { fsRead } from "../ipc/commands";
import type { DiscSummary, SubTableRow } from "../ipc/types";
import { SECTOR } from "../logic/buildPlan";
import {
  CHUNK_BYTES,
  externalTooltip,
  headerTarget,
  headerTrailer,
  kindDescription,
  loaderFacts,
  ORPHANS,
  plannedExtent,
  ramBase,
  readHeader,
  secondTooltip,
  symbolShort,
  toysAround,
  WORLD_RAM,
  type FileRow,
} from "../logic/files";
import { hex } from "../logic/hexText";
import { firstBytesRead, hexLines, imageOffset, replaceRefusal } from "../logic/filesActions";
import { shortTime } from "../logic/times";
import { Button } from "../components/ui";
import { editorLink, editorLinkBlock, noEditorReason } from "../logic/fileLinks";

const n = (v: number) => v.toLocaleString("en-US");
const pad2 = (v: number) => String(v).padStart(2, "0");


const ORPHAN_REPLACE = "Nothing references it: give it an entry from the patcher first";
export interface InspectorActions {
  exportRaw: (row: FileRow) => void;
  replace: (row: FileRow) => void;
  revert: (row: FileRow) => void;
  openEditor: (row: FileRow) => void;
}

/** The first 48 bytes of the row as the disc has them; null while reading or when the read failed. */
function useFirstBytes(row: FileRow | null): Uint8Array | null {
  const [bytes, setBytes] = useState<{ key: string; data: Uint8Array } | null>(null);
  const read = row ? firstBytesRead(row) : null;
  const key = read ? `${read.global}:${read.offset}` : "";
  useEffect(() => {
    if (!read) return;
    let live = true;
    fsRead(read.global, read.offset, read.len).then(
      (list) => live && setBytes({ key, data: Uint8Array.from(list) }),
      () => live && setBytes(null),
    );
    return () => {
      live = false;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  return bytes && bytes.key === key ? bytes.data : null;
}

function Meter({ value, cap }: { value: number; cap: number }) {
  const pct = cap > 0 ? (value / cap) * 100 : 0;
  const tone = pct > 100 ? "over" : pct >= 90 ? "near" : "ok";
  return (
    <span className={`cap-meter cap-${tone}`} aria-hidden>
      <span style={{ width: `${Math.min(100, pct)}%` }} />
    </span>
  );
}

function HexView({ bytes }: { bytes: Uint8Array | null }) {
  return (
    <div className="hex-view mono" aria-label="First bytes">
      {bytes &&
        hexLines(bytes).map((l) => (
          <div key={l.offset} className="hex-line">
            <span className="hex-offset">{l.offset}</span>
            <span className="hex-bytes">{l.bytes.join(" ")}</span>
            <span className="hex-ascii">{l.ascii}</span>
          </div>
        ))}
    </div>
  );
}

function Field({ label, children, trail }: { label: string; children: React.ReactNode; trail?: string }) {
  return (
    <section className="insp-field">
      <h3 className="insp-label">
        {label}
        {trail && <span className="insp-trail">{trail}</span>}
      </h3>
      {children}
    </section>
  );
}

export function Inspector({
  row,
  rows,
  plan,
  disc,
  subTable,
  readOnly,
  actions,
}: {
  row: FileRow | null;
  rows: readonly FileRow[];
  plan: BuildPlan | null;
  disc: DiscSummary | null;
  subTable: SubTableRow | null;
  readOnly: boolean;
  actions: InspectorActions;
}) {
  const first = useFirstBytes(row);
  if (!row) {
    return (
      <aside className="files-inspector" aria-label="Inspector">
        <p className="muted insp-empty">Select a file to see its table entry, loader and first bytes.</p>
      </aside>
    );
  }
  if (row.type === "orphan") {
    const at = ORPHANS.findIndex(([lba]) => lba === row.lba) + 1;
    const { before, after } = toysAround(rows, row.lba);
    return (
      <aside className="files-inspector" aria-label="Inspector">
        <h2 className="insp-title">Unreferenced extent</h2>
        <p className="muted">Orphan {at} of 8 in the LT region</p>
        <div className="chips">
          <span className="chip mono">LBA {row.lba}</span>
          <span className="chip mono">{row.sectors} sectors</span>
          <span className="chip mono">{n(row.sectors * SECTOR)} bytes</span>
        </div>
        <Field label="Not referenced by any table entry">
          <p>No entry in the 493-entry table points here, and the ISO folders are empty. The game never reads these sectors.</p>
        </Field>
        <Field label="Between">
          <p className="mono">
            {before ? `${before.id} @ ${before.lba}` : "—"} · {after ? `${after.id} @ ${after.lba}` : "—"}
          </p>
        </Field>
        <Field label="Header guess">
          <p className="mono">u32 0x20 · TOY-shaped</p>
        </Field>
        <Field label="Likely">
          <p>A cut Zazizi Ruz: it starts with the TOY header size (0x20). This is a guess until the sections decode.</p>
        </Field>
        <div className="insp-buttons">
          <Button variant="primary" onClick={() => actions.exportRaw(row)}>
            Export raw
          </Button>
          <Button disabled title={ORPHAN_REPLACE} aria-description={ORPHAN_REPLACE}>
            Replace…
          </Button>
        </div>
      </aside>
    );
  }

  const e = row.entry!;
  const isChunk = row.type === "chunk";
  const planned = plannedExtent(row, plan);
  const loader = loaderFacts(row.kind, row.id, e.index);
  const base = ramBase(row.kind, row.id);
  const size = isChunk ? CHUNK_BYTES : row.sectors * SECTOR;
  const header = first && !isChunk ? readHeader(row.kind, row.id, e.index, first, size) : null;
  const editor = editorLink(row);
  const editorOff = editor ? editorLinkBlock(row, header) : null;
  const replaceTitle = readOnly ? "Tarnwick edits and builds the USA release only, for now" : (replaceRefusal(row) ?? undefined);
  const replaceOff = replaceTitle !== undefined;
  // What the buttons that are off can't do, each said once under them.
  const extractOff = row.sectors === 0 ? "The entry has no sectors to extract." : null;
  // A read-only release says once, above the page, why Replace… is off.
  const replaceLine = replaceTitle && !readOnly ? `Replace…: ${replaceTitle}.` : null;
  const offLines = [extractOff, replaceLine, editor ? editorOff : `Open in editor: ${noEditorReason(row)}.`].filter((l): l is string => l !== null);
  const retail = row.sectors;
  const showIndex = row.kind !== "null" && row.kind !== "world";
  const symbol = subTable ? symbolShort(subTable.symbol) : "";

  let capNote: string;
  if (row.cap) {
    const c = row.cap.sectors;
    if (planned.blocked) capNote = `Retail ${retail} / ${c} · over the cap: the build leaves it retail`;
    else if (row.staged) {
      const left = c - planned.sectors;
      capNote = `Retail ${retail} / ${c} · ${left > 0 ? `${left} sectors` : `${planned.item?.spare ?? 0} B`} left after your edit`;
    } else capNote = `${c - retail} sectors spare in retail`;
  } else if (isChunk) capNote = "Fixed size: exactly 125 sectors (0x3E800), read by byte offset";
  else if (row.kind === "movie") capNote = "Streamed: no load cap";
  else capNote = "Cap not measured yet (unverified)";

  return (
    <aside className="files-inspector" aria-label="Inspector">
      <h2 className="insp-title">{row.name ?? row.id}</h2>
      {row.staged && <p className="insp-edited">Edited {shortTime(row.staged.modified, new Date())}</p>}
      <p className="muted">{kindDescription(row.kind, row.id)}</p>
      <div className="chips">
        <span className="chip mono">{row.id}</span>
        <span className="chip mono">global #{e.global}</span>
        <span className="chip mono">{n(size)} B</span>
      </div>

      <Field label="Table entry · as stored" trail={`EXE +0x${hex(e.exeOffset)}`}>
        <div className="raw-row">
          <div className="raw-group">
            <div className="raw-boxes">
              {e.raw.slice(0, 4).map((b, i) => (
                <span key={i} className={i === 3 ? "raw-box raw-dashed" : "raw-box"}>
                  {hex(b, 2)}
                </span>
              ))}
            </div>
            <span className="raw-caption">BCD min · sec · frame · 0</span>
          </div>
          <div className="raw-group">
            <div className="raw-boxes">
              {e.raw.slice(4, 8).map((b, i) => (
                <span key={i} className="raw-box">
                  {hex(b, 2)}
                </span>
              ))}
            </div>
            <span className="raw-caption">sectors · u32 LE</span>
          </div>
        </div>
        <dl className="insp-facts">
          <dt>Decoded</dt>
          <dd className="mono">
            {row.kind === "null" ? `${e.msf.map(pad2).join(":")} · 0 sectors` : `LBA ${e.extent.lba} · ${e.extent.sectors} sectors`}
          </dd>
          {isChunk && (
            <>
              <dt>Chunk</dt>
              <dd className="mono">
                +0x{hex(row.chunk! * CHUNK_BYTES)} → LBA {row.lba}
              </dd>
            </>
          )}
          <dt>In RAM</dt>
          <dd className="mono">
            0x{hex(e.vaddr, 8)} · {symbol}
            {showIndex && !isChunk ? `[${e.index}]` : ""}
          </dd>
          {row.ext && (
            <>
              <dt>Extractor</dt>
              <dd className="mono" title={externalTooltip(row.ext)}>
                {row.ext.name}
              </dd>
            </>
          )}
          {row.second && (
            <>
              <dt>{row.second.label}</dt>
              <dd className="mono" title={secondTooltip(row.second)}>
                {row.second.name}
              </dd>
            </>
          )}
          {row.aliases.length > 0 && (
            <>
              <dt>Same extent as</dt>
              <dd className="mono">{row.aliases.join(", ")}</dd>
            </>
          )}
          {planned.relocates && (
            <>
              <dt>Planned · LBA {planned.lba}</dt>
              <dd className="mono">
                {planned.sectors} sectors, LBA {planned.lba}–{planned.lba + planned.sectors - 1}
              </dd>
            </>
          )}
        </dl>
      </Field>

      {row.kind !== "null" && loader && (
        <Field label="Loaded by">
          <p>{isChunk ? `World chunk → 0x${hex(WORLD_RAM, 8)} + slot` : `${loader.what} → ${loader.dest}`}</p>
          <p className="mono muted">
            {loader.loader} · {loader.type}
          </p>
          {row.cap ? (
            <div className="cap-line">
              <span className="mono">
                Cap 0x{hex(row.cap.bytes)} = {row.cap.sectors} sectors{row.cap.inference ? " (inference)" : ""}
              </span>
              <Meter value={planned.sectors} cap={row.cap.sectors} />
              <span className={planned.blocked ? "mono danger" : "mono"}>
                {planned.sectors} / {row.cap.sectors} · {Math.round((planned.sectors / row.cap.sectors) * 100)}%
              </span>
            </div>
          ) : null}
          <p className="muted insp-note">{capNote}</p>
        </Field>
      )}

      {header?.kind === "good" && (
        <Field label="Offset header" trail={headerTrailer(row.kind, base)}>
          <div className="header-words mono">
            {header.words.map((w) => (
              <div key={w.offset} className="header-word">
                <span>+0x{hex(w.offset, 2)}</span>
                <span>{w.label}</span>
                <span>{headerTarget(w.value, base)}</span>
              </div>
            ))}
          </div>
        </Field>
      )}
      {header?.kind === "bad" && (
        <p className="insp-warning">The header doesn't look like a {row.kind} file. Export raw still works.</p>
      )}

      {row.sectors > 0 && (
        <Field label="First bytes · retail" trail="read-only">
          <HexView bytes={first} />
          {disc && (
            <p className="muted mono insp-note">
              {disc.fileName} @ {imageOffset(row.lba)}
            </p>
          )}
        </Field>
      )}

      <div className="insp-buttons">
        <Button disabled={extractOff !== null} title={extractOff ?? undefined} aria-description={extractOff ?? undefined} onClick={() => actions.exportRaw(row)}>
          Extract…
        </Button>
        <Button disabled={replaceOff} title={replaceTitle} aria-description={replaceTitle} onClick={() => actions.replace(row)}>
          Replace…
        </Button>
        {row.staged && !readOnly && <Button onClick={() => actions.revert(row)}>Revert to retail</Button>}
        {editor ? (
          <Button disabled={editorOff !== null} title={editorOff ?? undefined} aria-description={editorOff ?? undefined} onClick={() => actions.openEditor(row)}>
            {editor.label}
          </Button>
        ) : (
          <Button disabled title={noEditorReason(row)} aria-description={noEditorReason(row)}>
            Open in editor
          </Button>
        )}
      </div>
      {offLines.map((line) => (
        <p key={line} className="muted insp-note insp-off">
          {line}
        </p>
      ))}
    </aside>
  );
}
