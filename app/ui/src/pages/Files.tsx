import { plainText } from "../logic/plainError";
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent as ReactKeyboardEvent, type MouseEvent as ReactMouseEvent } from "react";
import { releaseById } from "../data/releases";
import type { IsoDirEntry, ManifestRow } from "../ipc/buildTypes";
import { Channel } from "../ipc/channel";
import {
  discSummary,
  filesCancel,
  filesExport,
  filesExtractAll,
  filesReplace,
  filesReplaceCheck,
  fsTable,
  isoRoot,
  projectCurrent,
  projectManifest,
  projectRevert,
} from "../ipc/commands";
import type { FileVersion, ReplaceCheck } from "../ipc/filesTypes";
import { shell } from "../ipc/shell";
import type { DiscSummary, DownloadEvent, FsTable, ProjectSummary } from "../ipc/types";
import {
  applyFilters,
  buildRows,
  capPercent,
  destinationLine,
  FILTERS,
  fileRegions,
  listForId,
  listFromParam,
  listTitle,
  NEW_AREA_FIRST,
  ORPHANS,
  passesFilter,
  plannedExtent,
  rowsOf,
  searchRows,
  sortKey,
  summaryLine,
  externalTooltip,
  type FileRegion,
  type FileRow,
  type FilterId,
  type ListId,
  type MatchedBy,
} from "../logic/files";
import { hex } from "../logic/hexText";
import {
  exportFileName,
  exportId,
  exportTitle,
  exportedDetail,
  extractFolderTitle,
  extractItems,
  extractProgressReduce,
  extractToast,
  jobNumber,
  progressPercent,
  progressText,
  replaceConfirmText,
  replaceRefusal,
  replacedDetail,
  replaceWarnings,
  startProgress,
  type ExtractProgress,
} from "../logic/filesActions";
import { chooserLabel, columnWidths, fitColumns, toggleColumn, type ColumnSpec } from "../logic/columns";
import { layoutKey, nextSort, readLayout, sortRows, writeLayout, type ListLayout } from "../logic/listTable";
import { editorLink, fileLinks, linkOff } from "../logic/fileLinks";
import { fileName } from "../logic/paths";
import { isMac, revealLabel } from "../platform";
import { navigate, useRoute } from "../router";
import { copyText } from "../stores/clipboard";
import { notify } from "../stores/notices";
import { revealPath } from "../stores/reveal";
import { setCurrentProject } from "../stores/projects";
import { startColumnResize } from "../components/columnResize";
import { Dialog } from "../components/Dialog";
import { ReadOnlyNotice } from "../components/ReadOnly";
import { Button, ProgressBar } from "../components/ui";
import { Inspector } from "./FilesInspector";
import { IsoView } from "./FilesIso";
import { ContextMenu, usePathDialogs, type MenuEntry } from "./filesDialogs";
import { usePlan } from "./useProjectData";
import { useWidth } from "./useWidth";
import "./Files.css";

const n = (v: number) => v.toLocaleString("en-US");
const REVEAL_LABEL = revealLabel;
const SWATCHES: Record<string, string> = {
  movie: "#8f6bd8",
  sys: "#6b7a8f",
  world: "#2f9e6e",
  ovr: "#b0743a",
  npc: "#d2563f",
  npcSnd: "#c98a2b",
  fe: "#2e8bc0",
  bgm: "#b8479a",
  bf: "#6f9f2f",
  toy: "#e0a01f",
  pb: "#e06f9f",
  knight: "#4a63c9",
  enemy: "#8a4a3a",
  spare: "#777",
};

// Each column's width share, and the narrowest it can be read at: a column
// without room waits in the column chooser. The ID column, the page's key, is
// never narrower than its widest id (`useIdWidth`).
const COLUMNS: (ColumnSpec & { width: number })[] = [
  { id: "edited", label: "", width: 24, min: 24, always: true },
  { id: "id", label: "ID", width: 96, min: 76, always: true },
  { id: "name", label: "Name · ext. file (1-based)", width: 170, min: 120 },
  { id: "lba", label: "LBA", width: 86, min: 66 },
  { id: "sectors", label: "Sectors", width: 80, min: 66 },
  { id: "cap", label: "Loader cap", width: 110, min: 100 },
  { id: "alias", label: "Alias", width: 80, min: 76 },
];
const LAYOUT = layoutKey("files.entries");

/**
 * The width the ID column needs to show every id whole: the widest id (the
 * longest, in the cells' monospace type) laid out out of sight with a cell's
 * padding, rounded up to the pixel; measured again when the type changes
 * size. `probe` goes on that hidden element.
 */
function useIdWidth(rows: readonly FileRow[]) {
  const widest = useMemo(() => rows.reduce((w, r) => (r.id.length > w.length ? r.id : w), ""), [rows]);
  // The element itself, so a probe drawn anew (the table view back from the ISO view) is measured afresh.
  const [shown, probe] = useState<HTMLSpanElement | null>(null);
  const [width, setWidth] = useState(0);
  useLayoutEffect(() => {
    if (!shown) return;
    const measure = () => setWidth(Math.ceil(shown.getBoundingClientRect().width));
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const ro = new ResizeObserver(measure);
    ro.observe(shown);
    return () => ro.disconnect();
  }, [shown, widest]);
  return { widest, probe, width };
}

interface FirstLoad {
  table: FsTable | null;
  tableError: string | null;
  disc: DiscSummary | null;
  root: IsoDirEntry[] | null;
}

interface Staging {
  rows: ManifestRow[];
  project: ProjectSummary | null;
}


/** What the ISO root lists, counted from the disc: "ISO9660 lists SYSTEM.CNF, SLUS_008.11 and 13 empty folders." */
function isoSummary(root: readonly { name: string; isDir: boolean }[] | null): string {
  if (!root) return "ISO9660 lists only a few files and folders.";
  const files = root.filter((e) => !e.isDir).map((e) => e.name.replace(/;1$/, ""));
  const folders = root.length - files.length;
  const named = files.join(", ") || "no files";
  return folders ? `ISO9660 lists ${named} and ${folders} empty ${folders === 1 ? "folder" : "folders"}.` : `ISO9660 lists ${named}.`;
}


function readSavedLayout(): ListLayout {
  try {
    return readLayout(window.localStorage.getItem(LAYOUT));
  } catch {
    return { w: {} };
  }
}

/** `/p/files`: the hidden file table beside the ISO root, with an inspector and the file actions. */
export function FilesPage() {
  const { query } = useRoute();
  const [first, setFirst] = useState<FirstLoad | null>(null);
  const [staging, setStaging] = useState<Staging>({ rows: [], project: null });
  const [stagingRev, setStagingRev] = useState(0);
  const [view, setView] = useState<"table" | "iso">("table");
  const [list, setList] = useState<ListId | null>(null);
  const [search, setSearch] = useState("");
  const [filters, setFilters] = useState<ReadonlySet<FilterId>>(new Set());
  const [selected, setSelected] = useState<ReadonlySet<string>>(new Set());
  const [primary, setPrimary] = useState<string | null>(null);
  const [anchor, setAnchor] = useState<string | null>(null);
  const [layout, setLayout] = useState<ListLayout>(readSavedLayout);
  const [menu, setMenu] = useState<{ x: number; y: number; entries: MenuEntry[] } | null>(null);
  const [exported, setExported] = useState<ReadonlyMap<string, string>>(new Map());
  const [job, setJob] = useState<{ number: number; progress: ExtractProgress } | null>(null);
  const [confirm, setConfirm] = useState<{ row: FileRow; check: ReplaceCheck; warnings: string[] } | null>(null);
  const [isoSelected, setIsoSelected] = useState<string | null>(null);
  const searchBox = useRef<HTMLInputElement>(null);
  const { ref: listBox, attach: attachList, width: listWidth } = useWidth<HTMLDivElement>();
  const { pick, prompt } = usePathDialogs();

  useEffect(() => {
    let live = true;
    Promise.allSettled([fsTable(), discSummary(), isoRoot()]).then(([table, disc, root]) => {
      if (!live) return;
      setFirst({
        table: table.status === "fulfilled" ? table.value : null,
        tableError: table.status === "rejected" ? plainText(table.reason) : null,
        disc: disc.status === "fulfilled" ? disc.value : null,
        root: root.status === "fulfilled" ? root.value : null,
      });
    });
    return () => {
      live = false;
    };
  }, []);

  // The staged rows and the project, read again after every replace or revert.
  useEffect(() => {
    let live = true;
    Promise.allSettled([projectManifest(), projectCurrent()]).then(([m, p]) => {
      if (!live) return;
      const project = p.status === "fulfilled" ? p.value : null;
      setStaging({ rows: project && m.status === "fulfilled" ? m.value : [], project });
    });
    return () => {
      live = false;
    };
  }, [stagingRev]);

  const table = first?.table ?? null;
  const disc = first?.disc ?? null;
  const release = releaseById(table?.release ?? disc?.release.id);
  const readOnly = release ? !release.editable : false;
  const ids = useMemo(() => staging.rows.map((r) => r.id), [staging.rows]);
  const { plan } = usePlan(ids, table ? staging.rows : null, true, disc);

  const rows = useMemo(() => (table ? buildRows({ table, staged: staging.rows, usa: table.release === "usa" }) : []), [table, staging.rows]);
  const kinds = useMemo(() => table?.subTables.map((s) => s.kind) ?? [], [table]);
  const subTableOf = useCallback((kind: string) => table?.subTables.find((s) => s.kind === kind) ?? null, [table]);

  // The tree item and the selection the address asks for, once the table is there.
  const queryKey = query.toString();
  const [applied, setApplied] = useState<string | null>(null);
  useEffect(() => {
    if (!table || applied === queryKey) return;
    setApplied(queryKey);
    setSearch("");
    setFilters(new Set());
    setView("table");
    const wantId = query.get("id");
    const wantTable = query.get("table");
    let l: ListId = listFromParam(wantTable, kinds);
    let sel: string | null = null;
    if (wantId) {
      const found = rows.find((r) => r.id === wantId);
      if (!wantTable) l = listForId(wantId, rows) ?? l;
      if (found) sel = found.key;
    } else if (!wantTable) {
      sel = rows.find((r) => r.id === "npc/7")?.key ?? null;
    }
    setList(l);
    setSelected(sel ? new Set([sel]) : new Set());
    setPrimary(sel);
    setAnchor(sel);
  }, [table, rows, kinds, applied, queryKey, query]);

  const searching = search.trim().length > 0;
  const activeList: ListId | null = searching ? { kind: "search", text: search } : list;
  const matches = useMemo(() => (searching ? searchRows(rows, search) : []), [rows, search, searching]);
  const matchedBy = useMemo(() => new Map<string, MatchedBy>(matches.map((m) => [m.row.key, m.by])), [matches]);
  const baseRows = useMemo(() => (activeList ? (activeList.kind === "search" ? matches.map((m) => m.row) : rowsOf(activeList, rows)) : []), [activeList, matches, rows]);
  const filtered = useMemo(() => applyFilters(baseRows, filters, plan), [baseRows, filters, plan]);
  const shown = useMemo(
    () => (layout.s ? sortRows(filtered, (r) => sortKey(r, layout.s!.id, plan), layout.s.dir) : filtered),
    [filtered, layout.s, plan],
  );

  // A selection that left the list moves to the first row.
  useEffect(() => {
    if (!list || !table) return;
    if (primary && shown.some((r) => r.key === primary)) return;
    const firstRow = shown[0]?.key ?? null;
    setPrimary(firstRow);
    setAnchor(firstRow);
    setSelected(firstRow ? new Set([firstRow]) : new Set());
  }, [shown, primary, list, table]);

  const current = rows.find((r) => r.key === primary) ?? null;

  useEffect(() => {
    if (primary) listBox.current?.querySelector(`[data-key="${CSS.escape(primary)}"]`)?.scrollIntoView({ block: "nearest" });
  }, [primary, list]);

  useEffect(() => {
    const title = view === "iso" ? (isoSelected ? `Files · ${isoSelected}` : "Files") : current ? `Files · ${current.id}` : "Files";
    shell.setTitle(title).catch(() => {});
  }, [view, current, isoSelected]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if ((isMac ? e.metaKey : e.ctrlKey) && e.key.toLowerCase() === "k") {
        e.preventDefault();
        searchBox.current?.focus();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  // The columns that fit the list's width; the others wait in the column chooser.
  const idColumn = useIdWidth(rows);
  const specs = useMemo(() => COLUMNS.map((c) => (c.id === "id" ? { ...c, min: Math.max(c.min, idColumn.width), width: Math.max(c.width, idColumn.width) } : c)), [idColumn.width]);
  const fit = useMemo(() => fitColumns(specs, { off: layout.x ?? [], picked: layout.c ?? [] }, listWidth), [specs, layout.x, layout.c, listWidth]);
  const columns = specs.filter((c) => fit.shown.includes(c.id));
  const columnMenu = (): MenuEntry[] => [
    { label: "Columns", header: true },
    ...specs.filter((c) => !c.always).map((c) => ({
      label: c.label,
      checked: fit.shown.includes(c.id),
      note: fit.off.includes(c.id) ? "off" : fit.noRoom.includes(c.id) ? "no room" : undefined,
      title: fit.noRoom.includes(c.id) ? "Show it in place of the last column that fits" : undefined,
      run: () => {
        const choice = toggleColumn({ off: layout.x ?? [], picked: layout.c ?? [] }, fit, c.id);
        saveLayout({ ...layout, c: [...choice.picked], x: [...choice.off] });
      },
    })),
  ];

  const saveLayout = (next: ListLayout) => {
    setLayout(next);
    try {
      window.localStorage.setItem(LAYOUT, writeLayout(next));
    } catch {
      // Storage refused: the layout lasts for this page only.
    }
  };

  const chooseList = (l: ListId) => {
    setView("table");
    setSearch("");
    setFilters(new Set());
    setList(l);
    setPrimary(null);
    setAnchor(null);
    setSelected(new Set());
  };

  // ---- Actions ----

  const reloadStaging = () => setStagingRev((r) => r + 1);

  /** Asks where to save one file and exports it there; the path written, or null. */
  const exportFile = async (id: string, what: string, version: FileVersion, title: string, defaultPath: string): Promise<string | null> => {
    let path: string | null;
    try {
      path = await pick({ kind: "save", title, defaultPath });
    } catch (error) {
      notify({ tone: "danger", title: `Couldn’t export ${what}`, body: plainText(error) });
      return null;
    }
    if (!path) return null;
    try {
      const f = await filesExport(id, path, version);
      notify({
        tone: "success",
        title: `Exported ${fileName(path)}`,
        detail: exportedDetail(f),
        duration: 8000,
        action: { label: REVEAL_LABEL, run: () => reveal(path) },
      });
      return path;
    } catch (error) {
      notify({ tone: "danger", title: `Couldn’t export ${what}`, body: plainText(error) });
      return null;
    }
  };

  const exportOne = async (row: FileRow, version: FileVersion) => {
    const path = await exportFile(exportId(row), row.id, version, exportTitle(row, version), exportFileName(row, version));
    if (path) setExported((m) => new Map(m).set(row.key, path));
  };

  const reveal = (path: string) => void revealPath(path);

  const extractMany = async (label: string, targets: readonly FileRow[], version: FileVersion) => {
    if (job) {
      notify({ tone: "info", title: "An extraction is already running", body: "Wait for it to finish or cancel it first.", duration: 6000 });
      return;
    }
    const { items, aliased } = extractItems(targets);
    let dir: string | null;
    try {
      dir = await pick({ kind: "folder", title: extractFolderTitle(label, version) });
    } catch (error) {
      notify({ tone: "danger", title: `Couldn’t extract ${label}`, body: plainText(error) });
      return;
    }
    if (!dir) return;
    const number = jobNumber();
    setJob({ number, progress: startProgress(label, items.length) });
    const channel = new Channel<DownloadEvent>((e) =>
      setJob((j) => (j && j.number === number ? { ...j, progress: extractProgressReduce(j.progress, e) } : j)),
    );
    try {
      const result = await filesExtractAll(number, items, dir, version, `Extracting ${label}`, channel);
      const t = extractToast(result, items.length, aliased);
      notify({
        tone: result.cancelled ? "info" : "success",
        title: t.title,
        detail: t.detail,
        body: t.body || undefined,
        action: { label: REVEAL_LABEL, run: () => reveal(result.index) },
      });
    } catch (error) {
      notify({ tone: "danger", title: `Couldn’t extract ${label}`, body: plainText(error) });
    } finally {
      setJob((j) => (j && j.number === number ? null : j));
    }
  };

  const cancelJob = () => {
    if (!job) return;
    setJob({ ...job, progress: { ...job.progress, stopping: true } });
    filesCancel(job.number).catch(() => {});
  };

  const replace = async (row: FileRow) => {
    const refusal = replaceRefusal(row);
    if (refusal) {
      notify({ tone: "info", title: `Can’t replace ${row.id}`, body: refusal, duration: 6000 });
      return;
    }
    if (readOnly) return;
    if (!staging.project) {
      notify({ tone: "info", title: "Open or create a project to save edits", body: "Replace stages the new file in a project; the disc image is never written.", duration: 8000 });
      return;
    }
    let path: string | null;
    try {
      path = await pick({ kind: "open", title: `Replace ${row.id} with…` });
    } catch (error) {
      notify({ tone: "danger", title: `Can’t replace ${row.id}`, body: plainText(error) });
      return;
    }
    if (!path) return;
    let check: ReplaceCheck;
    try {
      check = await filesReplaceCheck(row.id, path);
    } catch (error) {
      notify({ tone: "danger", title: `Can’t replace ${row.id}`, body: plainText(error) });
      return;
    }
    const warnings = replaceWarnings(row, check);
    if (warnings.length) setConfirm({ row, check, warnings });
    else void doReplace(row, check);
  };

  const doReplace = async (row: FileRow, check: ReplaceCheck) => {
    try {
      const summary = await filesReplace(row.id, check.path);
      if (summary) setCurrentProject(summary);
      if (check.sameAsRetail) {
        notify({ tone: "info", title: `${row.id} matches retail`, body: "The file equals the disc’s bytes, so nothing is staged.", duration: 8000 });
      } else {
        const name = summary?.name ?? staging.project?.name ?? "the project";
        notify({
          tone: "success",
          title: `Replaced ${row.id}`,
          detail: replacedDetail(check),
          body: `Staged in ${name}. The disc is written only when you build.`,
          duration: 8000,
        });
      }
    } catch (error) {
      notify({ tone: "danger", title: `Couldn’t replace ${row.id}`, body: plainText(error) });
    } finally {
      reloadStaging();
    }
  };

  const revert = async (row: FileRow) => {
    try {
      await projectRevert(row.staged?.id ?? row.id);
      notify({ tone: "success", title: `Reverted ${row.id} to retail`, body: "Its staged version was removed from the project.", duration: 6000 });
    } catch (error) {
      notify({ tone: "danger", title: `Couldn’t revert ${row.id}`, body: plainText(error) });
    } finally {
      reloadStaging();
    }
  };

  const openEditor = (row: FileRow) => {
    const link = editorLink(row);
    if (link) navigate(link.route);
  };

  // ---- Menus ----

  const rowMenu = (row: FileRow): MenuEntry[] => {
    const entries: MenuEntry[] = [{ label: `${row.id}${row.ext ? ` · ${row.ext.name}` : ""}`, header: true }];
    entries.push({ label: "Extract…", disabled: row.sectors === 0, note: row.staged ? "edited" : undefined, run: () => void exportOne(row, "current") });
    if (row.staged) entries.push({ label: "Extract retail…", run: () => void exportOne(row, "retail") });
    const done = exported.get(row.key);
    if (done) entries.push({ label: REVEAL_LABEL, run: () => reveal(done) });
    const links = fileLinks(row);
    if (links.length) {
      entries.push({ label: "", separator: true });
      // An entry without sectors holds nothing for a page to show of it.
      for (const l of links) {
        const off = linkOff(l, row);
        entries.push({ label: l.label, disabled: off !== null, note: off ?? undefined, run: () => navigate(l.route) });
      }
    }
    entries.push({ label: "", separator: true });
    const refusal = row.type === "orphan" ? "no entry" : row.kind === "movie" ? "in Audio · Movies" : row.kind === "null" ? "unused" : null;
    const off = readOnly ? "read-only" : refusal;
    entries.push({
      label: "Replace with file…",
      disabled: off !== null,
      note: off ?? (staging.project ? undefined : "needs a project"),
      run: () => void replace(row),
    });
    if (row.staged && !readOnly) entries.push({ label: "Revert to retail", run: () => void revert(row) });
    entries.push({ label: "", separator: true }, { label: "Copy", header: true });
    entries.push({ label: "ID", indent: true, run: () => void copyText(row.id) });
    entries.push({ label: "LBA", indent: true, run: () => void copyText(String(row.lba)) });
    if (row.entry) {
      const archive = row.type === "chunk";
      entries.push({ label: archive ? "Archive EXE offset" : "EXE table offset", indent: true, run: () => void copyText(`0x${hex(row.entry!.exeOffset)}`) });
      entries.push({ label: archive ? "Archive RAM address" : "RAM address", indent: true, run: () => void copyText(`0x${hex(row.entry!.vaddr, 8)}`) });
    }
    return entries;
  };

  const multiMenu = (picked: FileRow[]): MenuEntry[] => {
    const entries: MenuEntry[] = [
      { label: `${picked.length} files selected`, header: true },
      { label: `Extract ${picked.length} files to folder…`, run: () => void extractMany(`${picked.length} files`, picked, "current") },
    ];
    if (picked.some((r) => r.staged)) entries.push({ label: "Extract retail versions…", run: () => void extractMany(`${picked.length} files`, picked, "retail") });
    entries.push({ label: `Copy ${picked.length} ids`, run: () => void copyText(picked.map((r) => r.id).join("\n")) });
    return entries;
  };

  const treeMenu = (l: ListId, label: string): MenuEntry[] => {
    const members = rowsOf(l, rows);
    const entries: MenuEntry[] = [
      { label: `${label} · ${members.length} files`, header: true },
      { label: "Extract all to folder…", run: () => void extractMany(label, members, "current") },
      { label: "Extract all retail…", run: () => void extractMany(label, members, "retail") },
      { label: "Show in the table", run: () => chooseList(l) },
    ];
    if (l.kind === "sub") {
      const firstEntry = members.find((r) => r.entry)?.entry;
      const st = subTableOf(l.fileKind);
      if (firstEntry && st) {
        entries.push({ label: "", separator: true }, { label: "Copy", header: true });
        entries.push({ label: "Table RAM address", indent: true, run: () => void copyText(`0x${hex(firstEntry.vaddr, 8)}`) });
        entries.push({ label: "EXE table offset", indent: true, run: () => void copyText(`0x${hex(firstEntry.exeOffset)}`) });
        entries.push({ label: "Global index", indent: true, run: () => void copyText(String(st.first)) });
      }
    }
    return entries;
  };

  const openRowMenu = (row: FileRow, x: number, y: number) => {
    const picked = shown.filter((r) => selected.has(r.key));
    setMenu({ x, y, entries: picked.length > 1 && selected.has(row.key) ? multiMenu(picked) : rowMenu(row) });
  };

  // ---- Selection ----

  const clickRow = (row: FileRow, e: ReactMouseEvent) => {
    if (e.metaKey || e.ctrlKey) {
      setSelected((s) => {
        const next = new Set(s);
        if (next.has(row.key)) next.delete(row.key);
        else next.add(row.key);
        return next;
      });
      setPrimary(row.key);
      setAnchor(row.key);
      return;
    }
    if (e.shiftKey && anchor) {
      const a = shown.findIndex((r) => r.key === anchor);
      const b = shown.findIndex((r) => r.key === row.key);
      if (a >= 0 && b >= 0) {
        const [lo, hi] = a < b ? [a, b] : [b, a];
        setSelected(new Set(shown.slice(lo, hi + 1).map((r) => r.key)));
        setPrimary(row.key);
        return;
      }
    }
    setSelected(new Set([row.key]));
    setPrimary(row.key);
    setAnchor(row.key);
  };

  const onListKey = (e: ReactKeyboardEvent) => {
    if (e.key === "ArrowDown" || e.key === "ArrowUp") {
      e.preventDefault();
      const at = shown.findIndex((r) => r.key === primary);
      const next = shown[Math.max(0, Math.min(shown.length - 1, at + (e.key === "ArrowDown" ? 1 : -1)))];
      if (next) {
        setSelected(new Set([next.key]));
        setPrimary(next.key);
        setAnchor(next.key);
      }
    } else if ((e.key === "ContextMenu" || (e.key === "F10" && e.shiftKey)) && current) {
      e.preventDefault();
      const el = listBox.current?.querySelector(`[data-key="${CSS.escape(current.key)}"]`)?.getBoundingClientRect();
      openRowMenu(current, el ? el.left + 40 : 200, el ? el.bottom : 200);
    }
  };

  // ---- Render ----

  const regions = useMemo(
    () => (table && disc ? fileRegions(table, disc.sectors, first?.root ?? null, table.release === "usa" ? ORPHANS : []).regions : []),
    [table, disc, first],
  );
  const stagedKinds = new Set(rows.filter((r) => r.staged).map((r) => r.kind));
  const newAreaChunks = rows.filter((r) => r.type === "chunk" && r.chunk! >= NEW_AREA_FIRST).length;
  const labelOf = (kind: string) => subTableOf(kind)?.label ?? kind;
  const title = activeList ? (activeList.kind === "sub" && activeList.fileKind === "null" ? "Null entry" : listTitle(activeList, labelOf)) : "";
  const showChips = activeList && activeList.kind !== "orphans" && !(activeList.kind === "sub" && activeList.fileKind === "null");
  const st = activeList?.kind === "sub" ? subTableOf(activeList.fileKind) : null;
  const entryCount = table?.entries.length ?? 493;
  const isoCount = first?.root?.length ?? 0;

  const treeItem = (l: ListId, label: string, count: number, opts: { prefix?: string; swatch?: string; edited?: boolean; indent?: boolean } = {}) => {
    const active = !searching && list && JSON.stringify(list) === JSON.stringify(l);
    return (
      <li key={JSON.stringify(l)}>
        <button
          type="button"
          className={`tree-item${active ? " is-active" : ""}${opts.indent ? " tree-indent" : ""}`}
          title={`${label}${opts.prefix ? ` · ${opts.prefix}` : ""} · ${count}`}
          onClick={() => chooseList(l)}
          onContextMenu={(e) => {
            e.preventDefault();
            setMenu({ x: e.clientX, y: e.clientY, entries: treeMenu(l, label) });
          }}
        >
          {opts.swatch && <span className="swatch" style={{ background: opts.swatch }} />}
          <span className="tree-label">{label}</span>
          {opts.prefix && <span className="tree-prefix mono">{opts.prefix}</span>}
          {opts.edited && <span className="edited-dot" aria-label="edited" />}
          <span className="spacer" />
          <span className="tree-count mono">{count}</span>
        </button>
      </li>
    );
  };

  const nullRow = table?.subTables.find((s) => s.kind === "null");

  const exportOff =
    view === "iso"
      ? "The ISO view's files are exported from their row's menu."
      : !current
        ? "Select a file to export it."
        : current.sectors === 0
          ? `${current.id} has no sectors to export.`
          : null;

  return (
    <main className="page files-page">
      <header className="files-toolbar">
        <nav className="crumbs" aria-label="Breadcrumb">
          <span>Files</span>
          <span className="crumb-sep">›</span>
          <span>{view === "iso" ? "ISO9660 (decoy)" : title}</span>
          {(view === "iso" ? isoSelected : current?.id) && (
            <>
              <span className="crumb-sep">›</span>
              <span className="mono">{view === "iso" ? isoSelected : current?.id}</span>
            </>
          )}
        </nav>
        <div className="seg" role="tablist" aria-label="View">
          <button type="button" role="tab" aria-selected={view === "table"} className={view === "table" ? "is-on" : ""} onClick={() => setView("table")}>
            Hidden table <span className="mono muted">{entryCount}</span>
          </button>
          <button type="button" role="tab" aria-selected={view === "iso"} className={view === "iso" ? "is-on" : ""} onClick={() => setView("iso")}>
            ISO9660 (decoy) <span className="mono muted">{isoCount}</span>
          </button>
        </div>
        <input
          ref={searchBox}
          className="input files-search"
          type="search"
          aria-label="Search files"
          placeholder="ID, old file name, LBA…"
          value={search}
          onChange={(e) => {
            setSearch(e.target.value);
            setView("table");
          }}
          onKeyDown={(e) => {
            if (e.key === "Escape") setSearch("");
          }}
        />
        <Button
          variant="primary"
          disabled={exportOff !== null}
          title={exportOff ?? undefined}
          aria-description={exportOff ?? undefined}
          onClick={() => current && void exportOne(current, "current")}
        >
          Export raw
        </Button>
      </header>
      {readOnly && release && <ReadOnlyNotice release={release} sentence="Files open, extract and export; Replace… is off." />}

      {job && (
        <div className="card extract-panel" role="status" aria-label="Extraction">
          <div className="extract-head">
            <strong>Extracting {job.progress.label}</strong>
            <span className="muted">{job.progress.steps.join(" · ")}</span>
            <span className="spacer" />
            <span className="mono">{progressPercent(job.progress)}%</span>
            <Button variant="ghost" disabled={job.progress.stopping} onClick={cancelJob}>
              Cancel{job.progress.stopping ? " · stopping…" : ""}
            </Button>
          </div>
          <ProgressBar fraction={progressPercent(job.progress) / 100} thin />
          <div className="muted mono">{progressText(job.progress)}</div>
        </div>
      )}

      {view === "iso" ? (
        <IsoView
          root={first?.root ?? null}
          disc={disc}
          table={table}
          regions={regions}
          selected={isoSelected}
          onSelect={setIsoSelected}
          onShowRegion={(r: FileRegion) => {
            const kind = rows.find((row) => row.id === r.first?.id)?.kind;
            if (r.name === "F") chooseList({ kind: "world", part: "overworld" });
            else if (kind) chooseList({ kind: "sub", fileKind: kind });
          }}
          onMenu={(x, y, entries) => setMenu({ x, y, entries })}
          exportIso={(entry) => {
            const id = disc && entry.lba === disc.exeLba ? "exe" : `lba:${entry.lba}:${entry.size}`;
            void exportFile(id, entry.name, "retail", `Export ${entry.name}`, entry.name);
          }}
          extractRegion={(r) => {
            const members = rows.filter((row) => row.sectors > 0 && row.type !== "chunk" && row.lba >= r.lba && row.lba < r.end);
            void extractMany(r.name, members, "current");
          }}
          copy={(t) => void copyText(t)}
        />
      ) : (
        <div className="files-columns">
          <nav className="files-tree" aria-label="File table">
            <h2 className="section-title">
              Hidden file table <span className="mono">{entryCount}</span>
            </h2>
            {release && (
              <p className="muted mono tree-sub">
                {release.exe} +{release.tableOffset} · 8 B/entry
              </p>
            )}
            <ul className="tree">
              {(table?.subTables ?? [])
                .filter((s) => s.kind !== "null")
                .map((s) => {
                  const prefix = s.kind === "world" ? "chunk/" : s.kind === "knight" ? "+2 shared" : `${s.prefix}/`;
                  const item = treeItem({ kind: "sub", fileKind: s.kind }, s.label, s.count, {
                    prefix,
                    swatch: SWATCHES[s.kind],
                    edited: stagedKinds.has(s.kind),
                  });
                  if (s.kind !== "world") return item;
                  return [
                    item,
                    treeItem({ kind: "world", part: "overworld" }, "Overworld", 324, { prefix: "0–323", indent: true }),
                    treeItem({ kind: "world", part: "interiors" }, "Interiors", 200, { prefix: "324–523", indent: true }),
                    ...(newAreaChunks > 0
                      ? [treeItem({ kind: "world", part: "new" }, "New areas", newAreaChunks, { prefix: "1328–2499", indent: true })]
                      : []),
                  ];
                })}
            </ul>
            <hr className="tree-rule" />
            <ul className="tree">
              {table?.release === "usa" && treeItem({ kind: "orphans" }, "Unreferenced extents", 8)}
              {nullRow && treeItem({ kind: "sub", fileKind: "null" }, "Null entry", nullRow.count, { prefix: `#${nullRow.first}` })}
            </ul>
            <div className="tree-note">
              <strong>Why not the ISO folders?</strong>
              <p className="muted">
                {isoSummary(first?.root ?? null)} The game ignores them and seeks straight to the raw LBAs in this table.
              </p>
            </div>
          </nav>

          <section className="files-list" aria-label="Files">
            <div className="list-head">
              <h2 className="list-title">
                {title} <span className="muted mono">{baseRows.length}</span>
              </h2>
              {table && (
                <Button
                  variant="ghost"
                  className="btn-small column-chooser"
                  aria-haspopup="menu"
                  onClick={(e) => {
                    const r = e.currentTarget.getBoundingClientRect();
                    setMenu({ x: r.left, y: r.bottom + 4, entries: columnMenu() });
                  }}
                >
                  {chooserLabel(fit)}
                </Button>
              )}
              {showChips && (
                <div className="chips">
                  {FILTERS.map((f) => (
                    <button
                      key={f.id}
                      type="button"
                      className={`chip chip-toggle${filters.has(f.id) ? " is-on" : ""}`}
                      aria-pressed={filters.has(f.id)}
                      onClick={() =>
                        setFilters((s) => {
                          const next = new Set(s);
                          if (next.has(f.id)) next.delete(f.id);
                          else next.add(f.id);
                          return next;
                        })
                      }
                    >
                      {f.label} <span className="mono">{baseRows.filter((r) => passesFilter(r, f.id, plan)).length}</span>
                    </button>
                  ))}
                </div>
              )}

            </div>
            {activeList && table && (
              <div className="list-lines muted">

                <span>{summaryLine(activeList, baseRows)}</span>
                <span className="mono">{destinationLine(activeList, st?.loadedTo ?? null, st?.capSectors ?? null, matches.length)}</span>
              </div>
            )}
            <div className="list-scroll" ref={attachList} tabIndex={0} onKeyDown={onListKey}>
              {!table ? (
                <div className="list-empty">
                  <p className="muted">Reading the file table…</p>
                  {first?.tableError && <p className="error-text">{first.tableError}</p>}
                </div>
              ) : (
                <>
                  {idColumn.widest && (
                    <span className="mono files-id-probe" aria-hidden="true" ref={idColumn.probe}>
                      {idColumn.widest}
                    </span>
                  )}
                  <table className="files-table">
                    <colgroup>
                      {/* The list's width shared out, each column at least its narrowest; cells cut their text with a tooltip. */}
                      {columnWidths(columns, listWidth, layout.w).map((w, i) => (
                        <col key={columns[i].id} style={{ width: w }} />
                      ))}
                    </colgroup>
                    <thead>
                      <tr>
                        {columns.map((c) => (
                          <th
                            key={c.id}
                            title={c.label || undefined}
                            aria-sort={layout.s?.id === c.id ? (layout.s.dir === "asc" ? "ascending" : "descending") : undefined}
                            onClick={() => saveLayout({ ...layout, s: nextSort(layout.s, c.id) })}
                          >
                            {c.label}
                            {layout.s?.id === c.id ? (layout.s.dir === "asc" ? " ▲" : " ▼") : ""}
                            <span
                              className="col-resize"
                              onClick={(e) => e.stopPropagation()}
                              onMouseDown={(e) => startColumnResize(e, layout, c.id, c.width, setLayout, saveLayout)}
                            />
                          </th>
                        ))}
                      </tr>
                    </thead>
                    <tbody>
                      {shown.map((row) => (
                        <FileTableRow
                          key={row.key}
                          row={row}
                          columns={fit.shown}
                          plan={plan}
                          selected={selected.has(row.key)}
                          matched={matchedBy.get(row.key) ?? null}
                          onClick={(e) => clickRow(row, e)}
                          onMenu={(e) => {
                            e.preventDefault();
                            if (!selected.has(row.key)) {
                              setSelected(new Set([row.key]));
                              setPrimary(row.key);
                              setAnchor(row.key);
                              setMenu({ x: e.clientX, y: e.clientY, entries: rowMenu(row) });
                            } else openRowMenu(row, e.clientX, e.clientY);
                          }}
                        />
                      ))}
                    </tbody>
                  </table>
                </>
              )}
              {table && searching && shown.length === 0 && (
                <p className="muted list-empty">Nothing matches. Try an id (npc/7), an old file name (NPC08) or an LBA.</p>
              )}
            </div>
            <footer className="list-foot muted">
              <span>
                {shown.length} of {baseRows.length} shown{selected.size > 1 ? ` · ${selected.size} selected` : ""}
              </span>
              <span className="legend">
                <span className="edited-dot" /> edited <span className="edited-ring" /> edited · relocates on build
              </span>
              <span className="spacer" />
              <span>LBA and sectors show the planned build</span>
            </footer>
          </section>

          <Inspector
            row={current}
            rows={rows}
            plan={plan}
            disc={disc}
            subTable={current ? subTableOf(current.kind) : null}
            readOnly={readOnly}
            actions={{
              exportRaw: (r) => void exportOne(r, "current"),
              replace: (r) => void replace(r),
              revert: (r) => void revert(r),
              openEditor,
            }}
          />
        </div>
      )}

      {menu && <ContextMenu x={menu.x} y={menu.y} entries={menu.entries} onClose={() => setMenu(null)} />}
      {prompt}
      {confirm && (
        <Dialog
          title={`Replace ${confirm.row.id} with ${confirm.check.fileName}?`}
          description={replaceConfirmText(confirm.check)}
          width={520}
          onClose={() => setConfirm(null)}
          footer={
            <>
              <Button variant="ghost" onClick={() => setConfirm(null)}>
                Cancel
              </Button>
              <Button
                variant="danger"
                onClick={() => {
                  const c = confirm;
                  setConfirm(null);
                  void doReplace(c.row, c.check);
                }}
              >
                Replace anyway
              </Button>
            </>
          }
        >
          <ul className="replace-warnings">
            {confirm.warnings.map((w) => (
              <li key={w}>{w}</li>
            ))}
          </ul>
        </Dialog>
      )}
    </main>
  );
}

function FileTableRow({
  row,
  columns,
  plan,
  selected,
  matched,
  onClick,
  onMenu,
}: {
  row: FileRow;
  /** The ids of the columns shown, in order. */
  columns: readonly string[];
  plan: ReturnType<typeof usePlan>["plan"];
  selected: boolean;
  matched: MatchedBy | null;
  onClick: (e: ReactMouseEvent) => void;
  onMenu: (e: ReactMouseEvent) => void;
}) {
  const p = plannedExtent(row, plan);
  const pct = capPercent(row, plan);
  const sizeChanged = row.staged && row.type !== "chunk" && p.sectors !== row.sectors;
  const cell = (id: string) => {
    switch (id) {
      case "edited":
        return <td key={id}>{row.staged ? <span className={p.relocates ? "edited-ring" : "edited-dot"} aria-label={p.relocates ? "edited · relocates on build" : "edited"} /> : null}</td>;
      case "id":
        return (
          <td key={id} className="mono">
            {row.id}
          </td>
        );
      case "name":
        return (
          <td key={id} className="cell-name" title={[row.name, row.ext?.name].filter(Boolean).join(" · ") || undefined}>
            {row.type === "orphan" ? (
              <span className="muted">Guess</span>
            ) : (
              <>
                {row.name && <span>{row.name}</span>}
                {row.ext && (
                  <span className="mono muted" title={externalTooltip(row.ext)}>
                    {row.name ? " · " : ""}
                    {row.ext.name}
                  </span>
                )}
                {matched === "ext" && row.ext && <span className="matched"> matched ext. {row.ext.numbering}</span>}
                {matched === "second" && row.second && (
                  <span className="matched">
                    {" "}
                    matched {row.second.label} {row.second.numbering} · {row.second.name}
                  </span>
                )}
              </>
            )}
          </td>
        );
      case "lba":
        return (
          <td key={id} className="mono">
            {p.sectors === 0 ? "—" : p.relocates ? `→ ${n(p.lba)}` : n(p.lba)}
          </td>
        );
      case "sectors":
        return (
          <td key={id} className={`mono${p.blocked ? " danger" : ""}`}>
            {sizeChanged ? `${row.sectors} → ${p.sectors}` : p.sectors}
          </td>
        );
      case "cap":
        return (
          <td key={id}>
            {row.type === "chunk" ? (
              <span className="mono muted">fixed 125</span>
            ) : row.cap && pct !== null ? (
              <span className="cap-cell" title={`${p.sectors} / ${row.cap.sectors} sectors`}>
                <span className={`cap-meter cap-${pct > 100 ? "over" : pct >= 90 ? "near" : "ok"}`}>
                  <span style={{ width: `${Math.min(100, pct)}%` }} />
                </span>
                <span className="mono">{pct}%</span>
              </span>
            ) : (
              <span className="muted">—</span>
            )}
          </td>
        );
      case "alias":
        return (
          <td key={id} className="mono" title={row.aliases.length ? `Same extent as ${row.aliases.join(", ")}` : undefined}>
            {row.aliases.length ? `${row.aliases[0]}${row.aliases.length > 1 ? ` +${row.aliases.length - 1}` : ""}` : ""}
          </td>
        );
      default:
        return null;
    }
  };
  return (
    <tr data-key={row.key} aria-selected={selected} className={selected ? "is-selected" : undefined} onClick={onClick} onContextMenu={onMenu}>
      {columns.map(cell)}
    </tr>
  );
}
