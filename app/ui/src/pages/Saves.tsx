import { redoKeys, undoKeys } from "../platform";
import { useCallback, useEffect, useMemo, useRef, useState, type DragEvent } from "react";
import { invoke } from "../ipc/client";
import { toCommandError } from "../ipc/errors";
import { isDialogUnavailable, shell } from "../ipc/shell";
import { droppedPath } from "../logic/paths";
import { plainError } from "../logic/plainError";
import { SAMPLE_CARD_NAME, SAMPLE_RUBIES, sampleCard } from "../logic/saveSample";
import { pageToken } from "../platform";
import {
  bitCount,
  blockInUse,
  blockLabel,
  canRedo,
  canUndo,
  currentEdit,
  decodeSlotView,
  editFromView,
  expectedSlot,
  FIELDS,
  firstDifference,
  flagWordCount,
  historySet,
  exportDialog,
  focusRange,
  focusedFieldLine,
  newHistory,
  noteFocus,
  pendingRanges,
  previewBodySum,
  practiceSaveBlock,
  previewSlot,
  pullFromEmulatorNotice,
  previewTitle,
  redo,
  saveChanges,
  saveDisplayName,
  saveIssues,
  saveListTitle,
  slotBytes,
  storedBodySum,
  rawWindowStart,
  undo,
  withCommas,
  type EditHistory,
  type SaveChange,
  type SaveEdit,
} from "../logic/saveModel";
import { discSummary } from "../ipc/commands";
import { navigate, setLeaveGuard, useRoute } from "../router";
import { TAB_BODIES } from "./SaveTabs";
import { hex } from "../logic/hexText";
import { notify } from "../stores/notices";
import { Dialog } from "../components/Dialog";
import { PracticeSaveDialog } from "./SavePractice";
import { PathPrompt } from "../components/PathPrompt";
import { emuLinkStore, startEmuLinkStore } from "../stores/emuLink";
import { useStore } from "../stores/store";
import { inDesktopShell } from "../stores/play";
import { Button, Spinner } from "../components/ui";
import "./Saves.css";

const LAST_CARD = "tw.saves.lastCard";
const OPENABLE = ["mcd", "mcr", "mc", "gme", "vmp", "srm"];
const EXTENSION_LIST = OPENABLE.map((e) => `.${e}`).join(" · ");
const TABS = ["Overview", "Party", "Inventory", "Toys", "Flags", "Position", "Baby", "Raw"];

interface DirEntry {
  block: number;
  state: number;
  name: string;
  checksum: number;
  checksumOk: boolean;
}
interface SaveInfo {
  block: number;
  fileName: string;
  fileNo: number;
  slot: number[] | string;
  titleFw: string;
  iconFrames?: (number[] | string)[];
  headerOk: boolean;
  backupOk: boolean;
  backupEqual: boolean;
  headerMagic: number;
  headerVersion: number;
  headerSum: number;
}
interface CardInfo {
  headerOk: boolean;
  directory: DirEntry[];
  saves: SaveInfo[];
}
interface CardView {
  path: string;
  name: string;
  info: CardInfo;
}

const nameOf = (path: string) => path.slice(Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")) + 1);
const folderOf = (path: string) => path.slice(0, Math.max(path.lastIndexOf("/"), path.lastIndexOf("\\")));
const extensionOf = (path: string) => (path.includes(".") ? path.slice(path.lastIndexOf(".") + 1).toLowerCase() : "");
const plural = (n: number) => (n === 1 ? "" : "s");

function remember(path: string) {
  try {
    localStorage.setItem(LAST_CARD, path);
  } catch {
    // A storage that can't be written is ignored.
  }
}
function remembered(): string | null {
  try {
    return localStorage.getItem(LAST_CARD);
  } catch {
    return null;
  }
}

function failureToast(title: string, error: unknown) {
  const e = plainError(toCommandError(error));
  notify({ tone: "danger", title, body: e.message, detail: e.details ?? undefined });
}

type Typing = { kind: "open" } | { kind: "export"; format: "mcd" | "mcs"; proposed: string } | null;

/** The memory-card editor: open a card, pick a save, edit it and write the card back with a backup. */
export function SavesPage() {
  const { query } = useRoute();
  const emuLive = useStore(emuLinkStore)?.running === true;
  useEffect(() => startEmuLinkStore(), []);
  const pullFromEmulator = () => notify({ tone: "info", ...pullFromEmulatorNotice(inDesktopShell, emuLive) });
  const [card, setCard] = useState<CardView | null>(null);
  const [loading, setLoading] = useState(true);
  const [selected, setSelected] = useState(1);
  const [reload, setReload] = useState(0);
  const [writing, setWriting] = useState(false);
  const [practice, setPractice] = useState<number | null>(null);
  const [waiting, setWaiting] = useState<{ block: number } | { path: string } | { leave: () => void } | null>(null);
  const [tab, setTab] = useState("Overview");
  const [flagCount, setFlagCount] = useState<number | null>(null);
  const [typing, setTyping] = useState<Typing>(null);
  const [dragging, setDragging] = useState(false);
  const [history, setHistory] = useState<EditHistory | null>(null);

  const save = card?.info.saves.find((s) => s.block === selected) ?? null;
  const stored = useMemo(() => (save ? slotBytes(save.slot) : null), [save]);
  const words = flagWordCount(flagCount);
  const view = useMemo(() => (stored ? decodeSlotView(stored, words) : null), [stored, words]);
  const storedEdit = useMemo(() => (view ? editFromView(view) : null), [view]);
  // The preview's editor starts with one change made, once.
  const seeded = useRef(pageToken !== null);
  useEffect(() => {
    const fresh = storedEdit ? newHistory(storedEdit) : null;
    if (fresh && !seeded.current) {
      seeded.current = true;
      setHistory(historySet(fresh, "rubies", { rubies: SAMPLE_RUBIES }, false));
    } else setHistory(fresh);
  }, [storedEdit, reload]);

  const edit = history ? currentEdit(history) : null;
  const changes = storedEdit && edit ? saveChanges(storedEdit, edit) : [];
  const issues = edit ? saveIssues(edit) : [];
  const display = save ? saveDisplayName(save.fileName) : null;

  const open = useCallback(async (path: string, quiet: boolean) => {
    setLoading(true);
    try {
      const info = await invoke<CardInfo>("save_card_read", { path });
      setCard({ path, name: nameOf(path), info });
      setSelected(info.saves[0]?.block ?? 1);
      setReload((r) => r + 1);
      remember(path);
    } catch (error) {
      if (!quiet) failureToast("Couldn’t open the card", error);
    } finally {
      setLoading(false);
    }
  }, []);

  // The save holds as many event-flag words as the mounted base has flags.
  useEffect(() => {
    discSummary().then(
      (d) => setFlagCount(d?.base?.flagCount ?? null),
      () => setFlagCount(null),
    );
  }, []);

  // Leaving the page, or closing the window, with pending changes asks first.
  const pending = changes.length > 0;
  useEffect(() => {
    if (!pending) return;
    const unguard = setLeaveGuard((leave) => {
      setWaiting({ leave });
      return true;
    });
    const onUnload = (e: BeforeUnloadEvent) => e.preventDefault();
    window.addEventListener("beforeunload", onUnload);
    return () => {
      unguard();
      window.removeEventListener("beforeunload", onUnload);
    };
  }, [pending]);

  const asked = query.get("card");
  // An address naming another card while this one has pending changes asks first, as "Open card…" does.
  const pendingNow = useRef(pending);
  pendingNow.current = pending;
  useEffect(() => {
    if (!pageToken) {
      // The browser preview shows its built-in card; nothing is remembered.
      setCard({ path: "", name: SAMPLE_CARD_NAME, info: sampleCard() });
      setSelected(1);
      setLoading(false);
      return;
    }
    const path = asked ?? remembered();
    if (!path) setLoading(false);
    else if (asked && pendingNow.current) setWaiting({ path: asked });
    else void open(path, !asked);
  }, [asked, open]);

  useEffect(() => {
    if (card) void shell.setTitle(`Saves · ${card.name}`).catch(() => undefined);
  }, [card]);

  const set = (key: string, partial: Partial<SaveEdit>, merge: boolean) => setHistory((h) => (h ? historySet(h, key, partial, merge) : h));
  const focus = (key: string | null) => setHistory((h) => (h ? noteFocus(h, key) : h));

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.ctrlKey || e.metaKey) || e.key.toLowerCase() !== "z") return;
      const t = e.target as HTMLElement | null;
      if (t && (t.tagName === "INPUT" || t.tagName === "TEXTAREA")) return;
      e.preventDefault();
      setHistory((h) => (h ? (e.shiftKey ? redo(h) : undo(h)) : h));
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  /** Opens another card, asking first when the open save has pending changes. */
  const openOther = (path: string) => {
    if (changes.length) setWaiting({ path });
    else void open(path, false);
  };

  const chooseCard = async () => {
    if (!pageToken) {
      notify({ tone: "info", title: "Open card…", body: `Preview only: the browser build shows ${SAMPLE_CARD_NAME}.` });
      return;
    }
    try {
      const picked = await shell.dialogOpen({
        title: "Open memory card",
        multiple: false,
        directory: false,
        filters: [{ name: "PlayStation memory card", extensions: ["mcd", "mcr", "mc", "gme", "vmp"] }],
      });
      const path = Array.isArray(picked) ? picked[0] : picked;
      if (path) openOther(path);
    } catch (error) {
      if (isDialogUnavailable(toCommandError(error))) setTyping({ kind: "open" });
      else failureToast("Couldn’t open the card", error);
    }
  };

  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    setDragging(false);
    if (!pageToken) {
      const first = e.dataTransfer.files[0]?.name ?? droppedPath(e.dataTransfer);
      if (first)
        notify({
          tone: "info",
          title: `Open ${nameOf(first)}`,
          body: `Preview only: the browser build shows ${SAMPLE_CARD_NAME}. The desktop app opens dropped cards.`,
        });
      return;
    }
    const path = droppedPath(e.dataTransfer);
    if (!path) return;
    const ext = extensionOf(path);
    if (OPENABLE.includes(ext)) openOther(path);
    else if (ext === "mcs")
      notify({
        tone: "info",
        title: `Can’t import ${nameOf(path)} yet`,
        body: "Importing a single save (.mcs) into a card isn’t supported yet. Drop or open a whole card image (.mcd, .mcr) instead.",
      });
  };
  const dropProps = {
    onDragOver: (e: DragEvent) => {
      e.preventDefault();
      setDragging(true);
    },
    onDragLeave: () => setDragging(false),
    onDrop,
  };

  const chooseBlock = (block: number) => {
    if (block === selected) return;
    if (changes.length) setWaiting({ block });
    else setSelected(block);
  };

  const writeBack = async () => {
    if (!card || !save || !stored || !edit) return;
    if (issues.length) {
      notify({ tone: "danger", title: "Can’t write back yet", body: issues.map((i) => i.message).join(" · ") });
      return;
    }
    const expected = expectedSlot(stored, edit);
    const count = changes.length;
    if (!pageToken) {
      // The preview keeps the written slot and its title in memory.
      notify({
        tone: "success",
        title: `Wrote ${count} change${plural(count)} to ${card.name}`,
        detail: `body sum 0x${hex(previewBodySum(expected), 8)}`,
        body: "Preview: kept in memory. The desktop app writes the card and keeps a backup.",
      });
      const saves = card.info.saves.map((s) => (s.block === selected ? { ...s, slot: Array.from(expected), titleFw: previewTitle(edit, s.fileNo) } : s));
      setCard({ ...card, info: { ...card.info, saves } });
      setReload((r) => r + 1);
      return;
    }
    setWriting(true);
    try {
      const out = await invoke<{ card: CardInfo; backup: string }>("save_card_write", { path: card.path, block: selected, edit });
      const back = out.card.saves.find((s) => s.block === selected);
      const at = back ? firstDifference(slotBytes(back.slot), expected) : null;
      const title = `Wrote ${count} change${plural(count)} to ${card.name}`;
      const detail = `backup ${nameOf(out.backup)} · body sum 0x${hex(previewBodySum(expected), 8)}`;
      if (at === null) notify({ tone: "success", title, detail });
      else notify({ tone: "danger", title, detail, body: `The core wrote a different byte than the preview at slot +0x${hex(at, 3)}. Check the Raw tab.` });
      setCard({ ...card, info: out.card });
      setReload((r) => r + 1);
    } catch (error) {
      failureToast("Write back failed", error);
    } finally {
      setWriting(false);
    }
  };

  const exportTo = async (format: "mcd" | "mcs", out: string) => {
    if (!card) return;
    setTyping(null);
    try {
      const written = await invoke<string>("save_card_export", { path: card.path, block: selected, edit: changes.length ? edit : null, out, format });
      notify({
        tone: "success",
        title: `Exported ${nameOf(written)}`,
        detail: written,
        body: changes.length ? "Pending edits are included; the open card is unchanged." : undefined,
      });
    } catch (error) {
      failureToast("Export failed", error);
    }
  };
  const startExport = async (format: "mcd" | "mcs") => {
    if (!card || !display) return;
    const stem = card.name.includes(".") ? card.name.slice(0, card.name.lastIndexOf(".")) : card.name;
    const proposed = `${folderOf(card.path)}/${format === "mcd" ? `${stem}-edited.mcd` : `${display}.mcs`}`;
    if (!pageToken) {
      notify({ tone: "info", title: `Export ${nameOf(proposed)}`, body: changes.length ? "Pending edits are included; the card on disk is unchanged." : undefined });
      return;
    }
    try {
      const out = await shell.dialogSave(proposed, ...exportDialog(format));
      if (out) await exportTo(format, out);
    } catch (error) {
      if (isDialogUnavailable(toCommandError(error))) setTyping({ kind: "export", format, proposed });
      else failureToast("Export failed", error);
    }
  };

  const prompt =
    typing?.kind === "open" ? (
      <PathPrompt label="Type the path of a memory card" onSubmit={(p) => (setTyping(null), openOther(p))} onCancel={() => setTyping(null)} />
    ) : typing?.kind === "export" ? (
      <PathPrompt label="Type where to export" initial={typing.proposed} submitLabel="Export" onSubmit={(p) => void exportTo(typing.format, p)} onCancel={() => setTyping(null)} />
    ) : null;

  const writeReason = !history ? "Open a save to edit it." : !changes.length ? "Nothing has changed yet." : writing ? "Writing the card…" : undefined;

  return (
    <main className="page saves-page">
      <header className="page-header saves-header">
        <h1>Save editor</h1>
        {card && <span className="muted saves-crumb">{card.name} · {display ?? `block ${selected}`}</span>}
        {card && (
          <div className="saves-actions">
            <Button disabled={!history || !canUndo(history)} title={history && canUndo(history) ? `Undo (${undoKeys})` : "Nothing to undo."} onClick={() => setHistory((h) => (h ? undo(h) : h))}>
              Undo <span className="muted">{undoKeys}</span>
            </Button>
            <Button disabled={!history || !canRedo(history)} title={history && canRedo(history) ? `Redo (${redoKeys})` : "Nothing to redo."} onClick={() => setHistory((h) => (h ? redo(h) : h))}>
              Redo <span className="muted">{redoKeys}</span>
            </Button>
            <Button onClick={pullFromEmulator}>
              <span className={emuLive ? "status-dot status-dot-live" : "status-dot"} aria-hidden /> Pull from emulator
            </Button>
            <Button onClick={() => setPractice(practiceSaveBlock(card.info.directory, selected, !display))}>Practice save…</Button>
          </div>
        )}
        <Button disabled={loading} title={loading ? "Opening a card…" : undefined} onClick={() => void chooseCard()}>
          Open card…
        </Button>
        {card && (
          <Button variant="primary" disabled={!!writeReason} title={writeReason} onClick={() => void writeBack()}>
            {writing ? <Spinner /> : null} Write back {changes.length ? <span className="saves-count">{changes.length}</span> : null}
          </Button>
        )}
      </header>
      {prompt}
      {!card ? (
        loading ? (
          <Spinner />
        ) : (
          <section className={`card saves-drop${dragging ? " over" : ""}`} aria-label="Open a memory card" {...dropProps}>
            <h2>{dragging ? "Drop to open" : "Open a memory card"}</h2>
            <p>
              Drop a 128 KB card image here, or open one: .mcd or .mcr from PCSX-Redux, DuckStation or a card reader. Edits are written back with a backup of the card next to it.
            </p>
            <Button onClick={() => void chooseCard()}>Open card…</Button>
            <p className="muted">{EXTENSION_LIST}</p>
          </section>
        )
      ) : (
        <div className="saves-body">
          <BlockList card={card} words={words} selected={selected} onChoose={chooseBlock} dragging={dragging} dropProps={dropProps} />
          {save && edit && storedEdit && history ? (
            <>
              <section className="saves-main">
                <div className="saves-tabs">
                  <div className="tabs" role="tablist" aria-label="Save sections">
                    {TABS.map((t) => (
                      <button
                        key={t}
                        type="button"
                        role="tab"
                        className="tab"
                        aria-selected={t === tab}
                        onClick={() => setTab(t)}
                      >
                        {t}
                        {changes.some((c) => FIELDS[c.key].tab === t) ? <span className="saves-dot" aria-label="changed" /> : null}
                      </button>
                    ))}
                  </div>
                  <span className="muted" title="The game’s progress record runs from slot offset 0x2C to the body sum: every +0x offset on these tabs counts from its start.">Progress record <span className="mono">0x2C8 B</span></span>
                </div>
                {issues.length ? (
                  <p className="saves-blocked" role="alert">
                    Write back is blocked: {issues.map((i) => i.message).join(" · ")}
                  </p>
                ) : null}
                <TabBody key={`${tab}-${reload}`} tab={tab} stored={storedEdit} edit={edit} view={view!} preview={previewSlot(stored!, edit)} words={words} set={set} focus={focus} go={(to) => navigate(to)} />
              </section>
              <Inspector
                save={save}
                dir={card.info.directory.find((d) => d.block === save.block) ?? null}
                display={display ?? ""}
                stored={stored!}
                edit={edit}
                changes={changes}
                focused={history.focus}
                onExport={(f) => void startExport(f)}
              />
            </>
          ) : (
            <>
              <section className="saves-main">
                <FreeBlock card={card} block={selected} onPractice={setPractice} />
              </section>
              <BlockDetails card={card} block={selected} />
            </>
          )}
        </div>
      )}
      {practice !== null && <PracticeSaveDialog block={practice} onClose={() => setPractice(null)} />}
      {waiting !== null && display ? (
        <Dialog
          title={`Discard ${changes.length} change${plural(changes.length)} to ${display}?`}
          description="They haven’t been written to the card. Write back first to keep them."
          onClose={() => setWaiting(null)}
          footer={
            <>
              <Button onClick={() => setWaiting(null)}>Keep editing</Button>
              <Button
                variant="danger"
                onClick={() => {
                  if ("block" in waiting) setSelected(waiting.block);
                  else if ("path" in waiting) void open(waiting.path, false);
                  else waiting.leave();
                  setWaiting(null);
                }}
              >
                Discard changes
              </Button>
            </>
          }
        />
      ) : null}
    </main>
  );
}

function BlockList({
  card,
  words,
  selected,
  onChoose,
  dragging,
  dropProps,
}: {
  card: CardView;
  words: number;
  selected: number;
  onChoose: (block: number) => void;
  dragging: boolean;
  dropProps: Record<string, unknown>;
}) {
  const used = card.info.directory.filter((d) => blockInUse(d.state)).length;
  return (
    <aside className="saves-blocks">
      <div title={card.path}>
        <strong>{card.name}</strong> <span className="muted">128 KB</span>
      </div>
      <div className="saves-usage" aria-hidden>
        <div style={{ width: `${(100 * used) / 15}%` }} />
      </div>
      <div className="muted">
        {used} of 15 blocks
      </div>
      <ul className="saves-block-list" aria-label="Card blocks">
        {card.info.directory.map((d) => {
          const s = card.info.saves.find((x) => x.block === d.block);
          const cls = `saves-block${d.block === selected ? " selected" : ""}`;
          if (s) {
            const v = decodeSlotView(slotBytes(s.slot), words);
            const minutes = Math.floor(v.playFrames / 3600);
            return (
              <li key={d.block}>
                <button type="button" className={`${cls} saves-block-save`} aria-current={d.block === selected} onClick={() => onChoose(d.block)}>
                  <SaveIcon frames={s.iconFrames ?? []} />
                  <span className="saves-block-text">
                  <strong>{saveListTitle(v)}</strong>
                  <span className="mono">
                    {String(Math.floor(minutes / 60)).padStart(2, "0")}:{String(minutes % 60).padStart(2, "0")}
                  </span>
                  <span className="muted">
                    {[v.location, `map ${v.map}`].filter((part) => part !== "").join(" · ")}
                  </span>
                  <span className="muted mono">{s.fileName}</span>
                  <span className="muted">
                    {withCommas(v.rubies)} rubies · {withCommas(v.steps)} steps · {bitCount(v.flags)} flags
                  </span>
                  </span>
                </button>
              </li>
            );
          }
          return (
            <li key={d.block}>
              <button type="button" className={`${cls} saves-block-plain`} aria-current={d.block === selected} onClick={() => onChoose(d.block)}>
                <span className="mono">{String(d.block).padStart(2, "0")}</span> {blockLabel(d.state, d.name)} <span className="muted mono">0x{hex(d.state, 2)}</span>
              </button>
            </li>
          );
        })}
      </ul>
      <div className={`saves-list-drop muted${dragging ? " over" : ""}`} {...dropProps}>
        {dragging ? "Drop to open this card" : "Drop a card to open it"} · {EXTENSION_LIST}
      </div>
    </aside>
  );
}

/** The save's 16 × 16 icon drawn at 32 pixels; with two or more frames it cycles every 260 ms. */
function SaveIcon({ frames }: { frames: (number[] | string)[] }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const pictures = useMemo(() => frames.map(slotBytes).filter((f) => f.length === 16 * 16 * 4), [frames]);
  const [frame, setFrame] = useState(0);
  useEffect(() => {
    if (pictures.length < 2) return;
    const timer = window.setInterval(() => setFrame((f) => (f + 1) % pictures.length), 260);
    return () => window.clearInterval(timer);
  }, [pictures.length]);
  useEffect(() => {
    const picture = pictures[frame % Math.max(1, pictures.length)];
    const context = canvas.current?.getContext("2d");
    if (picture && context) context.putImageData(new ImageData(new Uint8ClampedArray(picture), 16, 16), 0, 0);
  }, [pictures, frame]);
  return <canvas ref={canvas} className="saves-icon" width={16} height={16} aria-hidden />;
}

function FreeBlock({ card, block, onPractice }: { card: CardView; block: number; onPractice: (block: number) => void }) {
  const d = card.info.directory.find((x) => x.block === block);
  const state = d?.state ?? 0xa0;
  if (state === 0xa0)
    return (
      <div className="saves-free">
        <p className="muted mono">block {block} · directory state 0xA0</p>
        <h2>This block is free</h2>
        <p>Guardian’s Crusade saves take one 8 KB block. Make a practice save here, or import one from another card.</p>
        <Button onClick={() => onPractice(practiceSaveBlock(card.info.directory, block, true))}>Practice save…</Button>
      </div>
    );
  return (
    <div className="saves-free">
      <h2>Block {block} · not a Guardian’s Crusade save</h2>
      <p className="muted mono">
        Directory frame {block} · state 0x{hex(state, 2)} · 8,192 B
      </p>
    </div>
  );
}

/** The right-hand details of a block without a save: free or not, and its directory frame. */
function BlockDetails({ card, block }: { card: CardView; block: number }) {
  const state = card.info.directory.find((x) => x.block === block)?.state ?? 0xa0;
  return (
    <aside className="saves-inspector" aria-label="Block details">
      <h2>{state === 0xa0 ? `Block ${block} · free` : `Block ${block} · not a Guardian’s Crusade save`}</h2>
      <p className="muted mono">
        Directory frame {block} · state 0x{hex(state, 2)} · 8,192 B
      </p>
    </aside>
  );
}

function TabBody({ tab, ...props }: { tab: string } & Parameters<(typeof TAB_BODIES)["Overview"]>[0]) {
  const Body = TAB_BODIES[tab] ?? TAB_BODIES.Overview;
  return <Body {...props} />;
}

function Inspector({
  save,
  dir,
  display,
  stored,
  edit,
  changes,
  focused,
  onExport,
}: {
  save: SaveInfo;
  dir: DirEntry | null;
  display: string;
  stored: Uint8Array;
  edit: SaveEdit;
  changes: SaveChange[];
  focused: string | null;
  onExport: (format: "mcd" | "mcs") => void;
}) {
  const fresh = storedBodySum(stored) === previewBodySum(stored);
  const preview = previewSlot(stored, edit);
  const title = previewTitle(edit, save.fileNo);
  const mark = (ok: boolean) => (ok ? "✓" : "✗");
  const pendingAt = pendingRanges(changes, stored, preview);
  const focus = focusRange(focused);
  const start = rawWindowStart(focus);
  const inRanges = (at: number, ranges: [number, number][]) => ranges.some(([a, b]) => at >= a && at < b);
  const line = focusedFieldLine(focused, edit, changes);
  return (
    <aside className="saves-inspector" aria-label="Save details">
      <h2>
        {display} · block {save.block}
      </h2>
      <p className="muted">Written by the game’s own OVR05 save code</p>
      <div className="saves-chips">
        <span className="saves-chip">8 KB</span>
        <span className="saves-chip mono">slot 0xC00</span>
        <span className="saves-chip mono">progress @ slot 0x2C</span>
      </div>
      <h3>Integrity</h3>
      <ul className="saves-integrity">
        <li>
          {mark(dir?.checksumOk ?? false)} Directory frame XOR <span className="mono">0x{hex(dir?.checksum ?? 0, 2)}</span>
        </li>
        <li>
          {mark(save.headerMagic === 0x58285592)} Header magic, v0x{hex(save.headerVersion, 3)} <span className="mono">0x{hex(save.headerMagic, 8)}</span>
        </li>
        <li>
          {mark(save.headerOk)} Header sum @ 0x400 <span className="mono">0x{hex(save.headerSum, 8)}</span>
        </li>
        <li>
          {mark(save.backupOk)} Backup @ 0x480 {save.backupEqual ? "= primary" : save.backupOk ? "differs, valid" : "invalid"}
        </li>
        <li>
          Body sum @ 0x2F4 <span className="mono">0x{hex(storedBodySum(stored), 8)}</span> · Fresh-file rule {fresh ? "✓" : "✗"} · written, never checked on load.{" "}
          {changes.length ? `New value on write 0x${hex(previewBodySum(preview), 8)}.` : "Unchanged on write."}
        </li>
      </ul>
      <h3>
        Raw · file offset{" "}
        <span className="mono">
          0x{hex(start, 3)}–0x{hex(start + 112 - 1, 3)}
        </span>
      </h3>
      <div className="saves-window mono" aria-label="Raw window">
        {Array.from({ length: 14 }, (_, r) => {
          const at = start + 8 * r;
          const bytes = Array.from(preview.subarray(at - 0xc00, at - 0xc00 + 8));
          return (
            <div key={r} className="saves-window-row">
              <span className="muted">{hex(at, 4)}</span>
              <span>
                {bytes.map((b, i) => {
                  const where = at + i;
                  const cls = inRanges(where, pendingAt) ? "pending" : inRanges(where, [focus]) ? "focused" : "";
                  return (
                    <span key={i} className={cls} data-at={`0x${hex(where, 3)}`}>
                      {hex(b, 2)}
                    </span>
                  );
                })}
              </span>
              <span className="muted">{bytes.map((b) => (b >= 0x20 && b <= 0x7e ? String.fromCharCode(b) : ".")).join("")}</span>
            </div>
          );
        })}
      </div>
      <h3>Pending changes</h3>
      <ul className="saves-changes">
        {changes.map((c) => (
          <li key={c.key}>{`${c.label} +0x${hex(FIELDS[c.key].start, 2)} · ${c.old} → ${c.now}`}</li>
        ))}
        {line ? <li className="muted">{line}</li> : null}
        {!changes.length && !line ? <li className="muted">None.</li> : null}
      </ul>
      <h3>
        Card title · SJIS <span className="muted">{title === save.titleFw ? "matches stored" : "changes on write"}</span>
      </h3>
      <p className="saves-title">
        {title.slice(0, 14)}
        <br />
        {title.slice(14)}
      </p>
      <div className="saves-export">
        <Button onClick={() => onExport("mcd")}>Export .mcd</Button>
        <Button onClick={() => onExport("mcs")}>Export .mcs</Button>
      </div>
    </aside>
  );
}
