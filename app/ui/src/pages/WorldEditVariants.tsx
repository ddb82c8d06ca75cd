// Story variants on the World editor page: the reply of the open chunk, the
// chip and its menu, the "Chunk geometry" menu's entry, the flag dialog (a new
// variant or a change of its flag) and the remove dialog.

import { useEffect, useId, useMemo, useRef, useState, type ReactNode } from "react";
import { Dialog } from "../components/Dialog";
import { Button } from "../components/ui";
import { invoke } from "../ipc/client";
import { projectCatalogue } from "../ipc/commands";
import { toCommandError } from "../ipc/errors";
import type { ProjectSummary } from "../ipc/types";
import { parseFlag } from "../logic/branchEditor";
import { flagRows, type FlagRow, formatFlag, loadMeanings } from "../logic/flagList";
import {
  chipMenu,
  flagDialog,
  type FlagDialogMode,
  type FlagName,
  flagText,
  madeVariantNotice,
  newVariantEntry,
  removeDialog,
  variantBase,
  variantChip,
  type VariantsInfo,
} from "../logic/worldEditVariants";
import { navigate } from "../router";
import { notify } from "../stores/notices";
import { adoptWorldEdit } from "../stores/worldEditLog";
import { Popover } from "./World";

type Reply = { project: ProjectSummary | null; variant: number | null; info: VariantsInfo };

/** The project's flag list, named flags only; empty while loading or when it can't be read. */
function useFlagList(project: string | null): FlagRow[] {
  const [rows, setRows] = useState<FlagRow[]>([]);
  useEffect(() => {
    let live = true;
    Promise.all([loadMeanings(), projectCatalogue()]).then(
      ([m, c]) => live && setRows(flagRows(m, c, 0x2a0).filter((r) => r.name)),
      () => live && setRows([]),
    );
    return () => {
      live = false;
    };
  }, [project]);
  return rows;
}

/** Holds a header menu; one that would run past the window's right edge opens leftwards instead. */
export function KeptInWindow({ children }: { children: ReactNode }) {
  const box = useRef<HTMLSpanElement>(null);
  const fit = () =>
    requestAnimationFrame(() => {
      const pop = box.current?.querySelector<HTMLElement>(".world-popover");
      if (!pop) return;
      pop.style.left = "";
      pop.style.right = "";
      if (pop.getBoundingClientRect().right > document.documentElement.clientWidth) {
        pop.style.left = "auto";
        pop.style.right = "0";
      }
    });
  useEffect(() => {
    window.addEventListener("resize", fit);
    return () => window.removeEventListener("resize", fit);
  });
  return (
    <span ref={box} className="we-kept" onClickCapture={fit}>
      {children}
    </span>
  );
}

const openChunk = (id: number) => navigate(`/p/world/edit?chunk=${id}`);

export interface VariantsOptions {
  chunk: number | null;
  readOnly: boolean;
  /** The open chunk's pack; npc/0 when it has none. */
  pack: number | null;
  /** The project and its revision: the reply is asked for again when either changes. */
  project: string | null;
  waitForSaves: () => Promise<unknown>;
}

/** The page's variants: its reply, the chip, the menu entry and the dialogs. */
export function useVariants({ chunk: open, readOnly, pack, project, waitForSaves }: VariantsOptions) {
  const chunk = open ?? -1;
  const [info, setInfo] = useState<VariantsInfo | null>(null);
  const [dialog, setDialog] = useState<FlagDialogMode | { kind: "remove"; base: number; variant: number } | null>(null);
  useEffect(() => {
    let live = true;
    if (chunk < 0) return setInfo(null);
    invoke<VariantsInfo>("variants_get", { chunk }).then(
      (r) => live && setInfo(r),
      () => live && setInfo(null),
    );
    return () => {
      live = false;
    };
  }, [chunk, project]);
  const list = useFlagList(project);
  const scope = pack ?? 0;
  const scoped = useMemo(() => list.filter((r) => r.pack === null || r.pack === scope), [list, scope]);
  const name: FlagName = (f) => scoped.find((r) => r.flag === f && r.pack === scope)?.name ?? scoped.find((r) => r.flag === f)?.name ?? null;
  // The reply names the open chunk's own base only once it has arrived for this chunk.
  const current = info && (info.this ? info.this.variant === chunk : info.chunk === chunk) ? info : null;
  const variantOf = variantBase(current);

  const chipView = variantChip(current, name);
  const chip: ReactNode =
    current && chipView ? (
      <KeptInWindow>
      <Popover label="Story variants" button={<span title={chipView.tip}>{chipView.label}</span>}>
        {(close) =>
          chipMenu(current, chunk, readOnly, name).map((it, i) => {
            if (it.kind === "heading") return <p key={i} className="world-pop-title">{it.text}</p>;
            if (it.kind === "separator") return <hr key={i} className="menu-separator" />;
            if (it.kind === "open") {
              return (
                <button key={i} type="button" role="menuitem" className="menu-item" disabled={it.disabled} title={it.disabled ? "This chunk is open" : undefined} onClick={() => (close(), openChunk(it.chunk))}>
                  {it.label}
                  <span className="muted we-menu-note">{it.note}</span>
                </button>
              );
            }
            const act = () => {
              close();
              if (it.action === "new") setDialog({ kind: "new", base: current.chunk });
              else if (it.action === "flag" && current.this) setDialog({ kind: "change", base: current.chunk, variant: current.this.variant, flag: current.this.flag });
              else if (it.action === "remove" && current.this) setDialog({ kind: "remove", base: current.chunk, variant: current.this.variant });
            };
            return (
              <button key={i} type="button" role="menuitem" className="menu-item" disabled={it.why !== null} title={it.why ?? undefined} onClick={act}>
                {it.label}
                {it.why && <span className="muted we-menu-note">{it.why}</span>}
              </button>
            );
          })
        }
      </Popover>
      </KeptInWindow>
    ) : null;

  /** "New variant of this chunk…" for the "Chunk geometry" menu. */
  const menuEntry = (close: () => void) => {
    const e = newVariantEntry({ readOnly, supported: current?.supported ?? false, newArea: chunk >= 1328, variantOf });
    return (
      <button type="button" role="menuitem" className="menu-item" disabled={e.why !== null} title={e.why ?? undefined} onClick={() => (close(), setDialog({ kind: "new", base: chunk }))}>
        New variant of this chunk…
        {e.note && <span className="muted we-menu-note">{e.note}</span>}
      </button>
    );
  };

  const done = (r: Reply) => {
    adoptWorldEdit(r.project);
    setInfo(r.info);
  };
  const dialogs: ReactNode =
    dialog === null ? null : dialog.kind === "remove" ? (
      <RemoveDialog
        base={dialog.base}
        variant={dialog.variant}
        waitForSaves={waitForSaves}
        onClose={() => setDialog(null)}
        onDone={(r) => {
          done(r);
          setDialog(null);
          openChunk(dialog.base);
        }}
      />
    ) : (
      <FlagDialog
        mode={dialog}
        flags={scoped}
        name={name}
        waitForSaves={waitForSaves}
        onClose={() => setDialog(null)}
        onDone={(r, flag) => {
          done(r);
          setDialog(null);
          if (dialog.kind === "new" && r.variant !== null) {
            notify({ tone: "success", ...madeVariantNotice(r.variant, dialog.base, flag, name), duration: 7000 });
            openChunk(r.variant);
          }
        }}
      />
    );
  return { variantOf, chip, menuEntry, dialogs };
}

function FlagDialog({
  mode,
  flags,
  name,
  waitForSaves,
  onClose,
  onDone,
}: {
  mode: FlagDialogMode;
  flags: readonly FlagRow[];
  name: FlagName;
  waitForSaves: () => Promise<unknown>;
  onClose: () => void;
  onDone: (r: Reply, flag: number) => void;
}) {
  const [text, setText] = useState(mode.kind === "change" ? formatFlag(mode.flag) : "");
  const [sending, setSending] = useState(false);
  const typed = parseFlag(text);
  const flag = typed !== null && typed <= 0xffff ? typed : null;
  const view = flagDialog(mode, flag, sending);
  const listId = useId();
  const send = async () => {
    if (flag === null || view.why !== null) return;
    setSending(true);
    try {
      await waitForSaves();
      const r = mode.kind === "new" ? await invoke<Reply>("variant_new", { chunk: mode.base, flag }) : await invoke<Reply>("variant_flag", { variant: mode.variant, flag });
      onDone(r, flag);
    } catch (e) {
      notify({ tone: "danger", title: mode.kind === "new" ? "Couldn't make the variant" : "Couldn't change the flag", body: toCommandError(e).message });
      setSending(false);
    }
  };
  return (
    <Dialog
      title={view.title}
      width={460}
      onClose={() => !sending && onClose()}
      footer={
        <>
          <Button onClick={onClose} disabled={sending}>
            Cancel
          </Button>
          <Button variant="primary" disabled={view.why !== null} title={view.why ?? undefined} onClick={() => void send()}>
            {view.confirm}
          </Button>
        </>
      }
    >
      <p>{view.text}</p>
      <label className="we-check">
        Flag
        <input className="input mono we-number" list={listId} value={text} placeholder="0x1A0" aria-label="Flag" autoFocus onChange={(e) => setText(e.target.value)} onKeyDown={(e) => e.key === "Enter" && void send()} />
      </label>
      <datalist id={listId}>
        {flags.map((r) => (
          <option key={r.key} value={formatFlag(r.flag)}>
            {r.name}
          </option>
        ))}
      </datalist>
      {flag !== null && !view.refusal && <p className="muted mono">{flagText(flag, name)}</p>}
      {text.trim() !== "" && flag === null && <p className="error-text">Type a flag as 0x and hexadecimal digits, or a number.</p>}
      {view.refusal && <p className="error-text">{view.refusal}</p>}
      <p className="muted">{view.note}</p>
    </Dialog>
  );
}

function RemoveDialog({
  base,
  variant,
  waitForSaves,
  onClose,
  onDone,
}: {
  base: number;
  variant: number;
  waitForSaves: () => Promise<unknown>;
  onClose: () => void;
  onDone: (r: Reply) => void;
}) {
  const [sending, setSending] = useState(false);
  const view = removeDialog(variant, base);
  const send = async () => {
    setSending(true);
    try {
      await waitForSaves();
      onDone(await invoke<Reply>("variant_remove", { variant }));
    } catch (e) {
      notify({ tone: "danger", title: "Couldn't remove the variant", body: toCommandError(e).message });
      setSending(false);
    }
  };
  return (
    <Dialog
      title={view.title}
      onClose={() => !sending && onClose()}
      footer={
        <>
          <Button onClick={onClose} disabled={sending}>
            Cancel
          </Button>
          <Button variant="danger" disabled={sending} title={sending ? "Sending" : undefined} onClick={() => void send()}>
            {view.confirm}
          </Button>
        </>
      }
    >
      <p>{view.text}</p>
    </Dialog>
  );
}
