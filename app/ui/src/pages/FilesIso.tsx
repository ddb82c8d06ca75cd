import type { IsoDirEntry } from "../ipc/buildTypes";
import type { DiscSummary, FsTable } from "../ipc/types";
import { releaseById } from "../data/releases";
import { type FileRegion } from "../logic/files";
import { hex } from "../logic/hexText";
import { Button } from "../components/ui";
import type { MenuEntry } from "./filesDialogs";

const n = (v: number) => v.toLocaleString("en-US");

/** What the game reads where a root entry lies. */
function readsThere(e: IsoDirEntry, exe: string, tableOffset: string, region: FileRegion | undefined): string {
  if (e.name === "SYSTEM.CNF") return `BOOT = cdrom:\\${exe};1`;
  if (e.name === exe) return `the EXE · hidden table at +${tableOffset}`;
  if (region) return `${region.long}${` · ${region.files} files`}${region.orphans ? ` + ${region.orphans} orphans` : ""}`;
  return "";
}

/** The ISO view: the root directory an ISO tool sees, against what the game really reads. */
export function IsoView({
  root,
  disc,
  table,
  regions,
  selected,
  onSelect,
  onShowRegion,
  onMenu,
  exportIso,
  extractRegion,
  copy,
}: {
  root: IsoDirEntry[] | null;
  disc: DiscSummary | null;
  table: FsTable | null;
  regions: FileRegion[];
  selected: string | null;
  onSelect: (name: string) => void;
  onShowRegion: (r: FileRegion) => void;
  onMenu: (x: number, y: number, entries: MenuEntry[]) => void;
  exportIso: (e: IsoDirEntry) => void;
  extractRegion: (r: FileRegion) => void;
  copy: (text: string) => void;
}) {
  const release = releaseById(table?.release ?? disc?.release.id);
  const exe = release?.exe ?? disc?.release.exeName ?? "";
  const tableOffset = release?.tableOffset ?? "";
  const entries = root ?? [];
  const files = entries.filter((e) => !e.isDir).length;
  const folders = entries.length - files;
  const regionOf = (e: IsoDirEntry) => (e.isDir ? regions.find((r) => r.name === e.name) : undefined);
  const sel = entries.find((e) => e.name === selected) ?? null;
  const selRegion = sel ? regionOf(sel) : undefined;
  const firstRam = table?.entries[0]?.vaddr ?? 0x801b4304;

  const menuFor = (e: IsoDirEntry): MenuEntry[] => {
    const r = regionOf(e);
    const list: MenuEntry[] = [{ label: e.name, header: true }];
    if (!e.isDir) list.push({ label: "Extract…", run: () => exportIso(e) });
    if (r) {
      list.push({ label: `Extract ${r.name} files to folder…`, run: () => extractRegion(r) });
      list.push({ label: "Show in the table", run: () => onShowRegion(r) });
    }
    list.push({ label: "", separator: true }, { label: "Copy", header: true });
    list.push({ label: "Name", indent: true, run: () => copy(e.name) });
    list.push({ label: "LBA", indent: true, run: () => copy(String(e.lba)) });
    list.push({ label: "Size", indent: true, run: () => copy(String(e.size)) });
    return list;
  };

  return (
    <div className="files-columns">
      <nav className="files-tree" aria-label="ISO9660 root">
        <h2 className="section-title">
          ISO9660 root <span className="mono">{entries.length}</span>
        </h2>
        <p className="muted mono tree-sub">PVD LBA 16 · root dir LBA {disc?.volume.rootLba ?? 22}</p>
        <ul className="tree">
          {entries.map((e) => (
            <li key={e.name}>
              <button type="button" className={`tree-item${selected === e.name ? " is-active" : ""}`} onClick={() => onSelect(e.name)}>
                <span className="tree-label mono">{e.name}</span>
                <span className="spacer" />
                <span className="tree-count muted">{e.isDir ? "empty" : `${n(e.size)} B`}</span>
              </button>
            </li>
          ))}
        </ul>
      </nav>

      <section className="files-list" aria-label="ISO9660 (decoy)">
        <div className="list-head">
          <h2 className="list-title">ISO9660 (decoy)</h2>
        </div>
        <div className="list-lines muted">
          <span>
            {files} files · {folders} empty folders · what an ISO tool sees
          </span>
          <span>the game never reads them</span>
        </div>
        <div className="list-scroll">
          {root === null ? (
            <p className="muted list-empty">Reading the disc directory…</p>
          ) : (
            <table className="files-table files-iso-table">
              <thead>
                <tr>
                  <th>Name</th>
                  <th>LBA</th>
                  <th>Size</th>
                  <th>What the game reads there</th>
                </tr>
              </thead>
              <tbody>
                {entries.map((e) => (
                  <tr
                    key={e.name}
                    aria-selected={selected === e.name}
                    className={selected === e.name ? "is-selected" : undefined}
                    onClick={() => onSelect(e.name)}
                    onContextMenu={(ev) => {
                      ev.preventDefault();
                      onSelect(e.name);
                      onMenu(ev.clientX, ev.clientY, menuFor(e));
                    }}
                  >
                    <td className="mono">{e.name}</td>
                    <td className="mono">{n(e.lba)}</td>
                    <td className="mono">{e.isDir ? "0 records" : `${n(e.size)} B`}</td>
                    <td className="muted">{readsThere(e, exe, tableOffset, regionOf(e))}</td>
                  </tr>
                ))}
              </tbody>
            </table>
          )}
        </div>
        <footer className="list-foot muted">Folder LBAs mark where each hidden-table region starts</footer>
      </section>

      <aside className="files-inspector" aria-label="Inspector">
        {!sel ? (
          <p className="muted insp-empty">Select an entry of the ISO root.</p>
        ) : (
          <>
            <h2 className="insp-title mono">{sel.name}</h2>
            <p className="muted">{sel.isDir ? "Empty directory · decoy" : sel.name === "SYSTEM.CNF" ? "Boot configuration" : "PlayStation executable"}</p>
            <section className="insp-field">
              <h3 className="insp-label">Directory record</h3>
              <p className="mono">
                LBA {n(sel.lba)} · {n(sel.size)} B · {sel.isDir ? "only . and .." : "file"}
              </p>
            </section>
            {selRegion ? (
              <section className="insp-field">
                <h3 className="insp-label">What the game reads instead</h3>
                <p>
                  {selRegion.name} · LBA {n(selRegion.lba)}–{n(selRegion.end)}
                </p>
                <p className="muted">
                  {selRegion.long} · {selRegion.files} files{selRegion.orphans ? ` + ${selRegion.orphans} orphans` : ""}
                </p>
                {selRegion.first && (
                  <p className="mono">
                    First file {selRegion.first.id} @ {selRegion.first.lba}
                  </p>
                )}
                <p className="muted insp-note">The folder has no records. The game seeks straight to the raw LBAs in the hidden table.</p>
                <Button onClick={() => onShowRegion(selRegion)}>Show {selRegion.name} in the hidden table</Button>
              </section>
            ) : (
              <section className="insp-field">
                <h3 className="insp-label">Notes</h3>
                <p>
                  {sel.name === "SYSTEM.CNF"
                    ? `Tells the BIOS to boot ${exe}. The only real file besides the EXE.`
                    : `${n(sel.size)} bytes, size-locked. The ${table?.entries.length ?? release?.tableEntries ?? 493}-entry hidden file table lives inside it at +${tableOffset} (RAM 0x${hex(firstRam, 8)}).`}
                </p>
              </section>
            )}
          </>
        )}
      </aside>
    </div>
  );
}
