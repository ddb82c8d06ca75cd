import { useEffect, useState } from "react";
import { invoke } from "../ipc/client";
import type { ProjectSummary } from "../ipc/types";
import {
  canSaveStart,
  canStartHere,
  chunkHint,
  chunkValid,
  FACING_ARROWS,
  FACING_NAMES,
  flagRefusal,
  flagText,
  itemCounts,
  itemRefusal,
  levelInput,
  listedNumber,
  packHint,
  parseFlag,
  savedStartDetail,
  searchItems,
  startCardLines,
  startMovedNotice,
  startPositionLine,
  type BootInfo,
  type BootPackOf,
  type BootSetReply,
  type StartCard,
  type StartEdit,
  type StartSetReply,
} from "../logic/newGameStart";
import { plainText } from "../logic/plainError";
import { notify } from "../stores/notices";
import { setCurrentProject } from "../stores/projects";
import { Dialog } from "./Dialog";
import { Button, Switch } from "./ui";

/**
 * The new game's start under the New game card: where it begins (on a base
 * that keeps its start as data) and what it starts with. Both are read again
 * on every project change (`rev`); the start card also after the start moved.
 */
export function NewGameStart({ project, readOnly }: { project: ProjectSummary | null; readOnly: string | null }) {
  const rev = project?.manifestRev ?? null;
  const onBase = project?.base != null;
  const [boot, setBoot] = useState<BootInfo | null>(null);
  const [card, setCard] = useState<StartCard | null>(null);
  // Grows when the start moved or its card was saved: the card is read again.
  const [moved, setMoved] = useState(0);
  useEffect(() => {
    let live = true;
    if (!onBase) {
      setBoot(null);
      return;
    }
    invoke<BootInfo>("boot_get").then(
      (b) => live && setBoot(b),
      () => live && setBoot(null),
    );
    return () => {
      live = false;
    };
  }, [rev, onBase]);
  useEffect(() => {
    let live = true;
    invoke<StartCard>("start_get").then(
      (c) => live && setCard(c),
      () => live && setCard(null),
    );
    return () => {
      live = false;
    };
  }, [rev, moved, onBase]);
  return (
    <>
      {boot?.supported && <StartPositionRow boot={boot} readOnly={readOnly} onMoved={() => setMoved((m) => m + 1)} />}
      {card && <StartCardRow card={card} readOnly={readOnly} onSaved={() => setMoved((m) => m + 1)} />}
    </>
  );
}

function StartPositionRow({ boot, readOnly, onMoved }: { boot: BootInfo; readOnly: string | null; onMoved: () => void }) {
  const [open, setOpen] = useState(false);
  const line = startPositionLine(boot);
  return (
    <div className="start-row" role="group" aria-label="Start position">
      <span className="field-label">Starts on</span>{" "}
      <span className="mono" title={line.title}>
        {line.text}
      </span>{" "}
      <Button variant="ghost" disabled={readOnly !== null} title={readOnly ?? undefined} onClick={() => setOpen(true)}>
        Change…
      </Button>
      {open && (
        <StartPositionDialog
          boot={boot}
          onClose={() => setOpen(false)}
          onDone={() => {
            setOpen(false);
            onMoved();
          }}
        />
      )}
    </div>
  );
}

function StartPositionDialog({ boot, onClose, onDone }: { boot: BootInfo; onClose: () => void; onDone: () => void }) {
  const [chunkText, setChunkText] = useState(String(boot.chunk));
  const [x, setX] = useState(String(boot.x));
  const [z, setZ] = useState(String(boot.z));
  const [facing, setFacing] = useState(boot.facing);
  const [pack, setPack] = useState(boot.pack === null ? "" : String(boot.pack));
  const [packOf, setPackOf] = useState<BootPackOf | null>(null);
  const [newAreas, setNewAreas] = useState<number[]>([]);
  const [busy, setBusy] = useState(false);
  const chunk = chunkText === "" ? null : Number(chunkText);
  const valid = chunkValid(chunk, newAreas);
  useEffect(() => {
    invoke<number[]>("world_new_areas").then(setNewAreas, () => setNewAreas([]));
  }, []);
  useEffect(() => {
    let live = true;
    setPackOf(null);
    if (!valid || chunk === null) return;
    invoke<BootPackOf>("boot_pack_of", { chunk }).then(
      (a) => {
        if (!live) return;
        setPackOf(a);
        if (a.pack !== null) setPack(String(a.pack));
      },
      () => live && setPackOf(null),
    );
    return () => {
      live = false;
    };
  }, [chunk, valid]);
  const locked = packOf?.table === true && packOf.pack !== null;
  const coord = (t: string) => /^-?\d+$/.test(t) && Math.abs(Number(t)) <= 32767;
  const ok = canStartHere(chunk, newAreas, locked, pack) && coord(x) && coord(z);
  const save = async () => {
    setBusy(true);
    try {
      const reply = await invoke<BootSetReply>("boot_set", { chunk, x: Number(x), z: Number(z), facing, pack: locked ? null : Number(pack) });
      if (reply.project) setCurrentProject(reply.project);
      notify({ tone: "success", ...startMovedNotice(chunk!, reply.info) });
      onDone();
    } catch (e) {
      notify({ tone: "danger", title: "Couldn't move the start", body: plainText(e) });
    } finally {
      setBusy(false);
    }
  };
  return (
    <Dialog
      title="Where a new game starts"
      width={520}
      description="This base keeps the start as data, so it can be any chunk of the game or one of this project's new areas. A starter scene goes on the spot to show the Knight, as in the Knight's house (chunk 326)."
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={!ok || busy} onClick={() => void save()}>
            {busy ? "Moving the start…" : "Start here"}
          </Button>
        </>
      }
    >
      <div className="start-form">
        <label>
          Chunk
          <input inputMode="numeric" value={chunkText} onChange={(e) => setChunkText(e.target.value.replace(/\D/g, ""))} />
        </label>
        <label>
          x
          <input inputMode="numeric" value={x} onChange={(e) => setX(e.target.value.replace(/[^\d-]/g, ""))} />
        </label>
        <label>
          z
          <input inputMode="numeric" value={z} onChange={(e) => setZ(e.target.value.replace(/[^\d-]/g, ""))} />
        </label>
        <p className="muted">
          {chunkHint(chunk, newAreas)} · x {x} · z {z}
        </p>
        <label>
          Facing
          <select value={facing} onChange={(e) => setFacing(Number(e.target.value))}>
            {FACING_ARROWS.map((arrow, i) => (
              <option key={arrow} value={i}>
                {arrow} {FACING_NAMES[i]}
              </option>
            ))}
          </select>
        </label>
        <label>
          NPC pack
          <input inputMode="numeric" value={pack} disabled={locked} onChange={(e) => setPack(e.target.value.replace(/\D/g, ""))} />
        </label>
        {valid && chunk !== null && packOf && <p className="muted">{packHint(chunk, packOf)}</p>}
        {boot.areaCapacity > 0 && (
          <p className="muted">
            The base names packs for up to {boot.areaCapacity} new areas; {boot.areasNamed} named so far.
          </p>
        )}
      </div>
    </Dialog>
  );
}

function StartCardRow({ card, readOnly, onSaved }: { card: StartCard; readOnly: string | null; onSaved: () => void }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="start-row" role="group" aria-label="Starts with">
      <span className="field-label">Starts with</span>
      {startCardLines(card, readOnly !== null).map((l) => (
        <div key={l} className="muted">
          {l}
        </div>
      ))}
      {card.supported && (
        <Button variant="ghost" disabled={readOnly !== null} title={readOnly ?? undefined} onClick={() => setOpen(true)}>
          Change…
        </Button>
      )}
      {open && (
        <StartCardDialog
          card={card}
          onClose={() => setOpen(false)}
          onSaved={() => {
            setOpen(false);
            onSaved();
          }}
        />
      )}
    </div>
  );
}

function StartCardDialog({ card, onClose, onSaved }: { card: StartCard; onClose: () => void; onSaved: () => void }) {
  // A template row at level 0 holds no level yet: the dialog starts it at 1.
  const [level, setLevel] = useState(String(Math.max(1, card.knight.level)));
  const [babyLevel, setBabyLevel] = useState(String(Math.max(1, card.babyMember.level)));
  const [baby, setBaby] = useState(card.baby);
  const [rubies, setRubies] = useState(card.rubies === null ? "" : String(card.rubies));
  const [items, setItems] = useState<number[]>(card.items);
  const [flags, setFlags] = useState<number[]>(card.flags);
  const [flagInput, setFlagInput] = useState("");
  const [query, setQuery] = useState("");
  const [all, setAll] = useState<{ id: number; name: string }[] | null>(null);
  const [busy, setBusy] = useState(false);
  useEffect(() => {
    invoke<{ items: { id: number; name: string }[] }>("data_items", {}).then(
      (r) => setAll(r.items.map((i) => ({ ...i, id: listedNumber(i.id) }))),
      () => setAll([]),
    );
  }, []);
  const name = (id: number) => all?.find((i) => i.id === id)?.name ?? `#${id}`;
  const stat = (m: StartCard["knight"], text: string) => {
    const row = /^\d+$/.test(text) ? m.levels[Number(text) - 1] : undefined;
    return row ? `HP ${row[0]} · PP ${row[1]}` : "";
  };
  const parsed = parseFlag(flagInput);
  const refusal = parsed === null ? null : flagRefusal(parsed, card.flagCount, flags);
  const addFlag = () => {
    if (parsed === null || refusal !== null) return;
    setFlags([...flags, parsed]);
    setFlagInput("");
  };
  const ok = canSaveStart(level, babyLevel, rubies);
  const save = async () => {
    const edit: StartEdit = { level: Number(level), babyLevel: Number(babyLevel), baby, rubies: rubies === "" ? null : Number(rubies), items, flags };
    setBusy(true);
    try {
      const reply = await invoke<StartSetReply>("start_set", { edit });
      if (reply.project) setCurrentProject(reply.project);
      notify({ tone: "success", title: "Saved what a new game starts with", detail: savedStartDetail(edit, reply.info) });
      onSaved();
    } catch (e) {
      notify({ tone: "danger", title: "Couldn't save the start", body: plainText(e) });
    } finally {
      setBusy(false);
    }
  };
  const gives = [...card.baseEquipped, ...card.baseKeyItems];
  const found = all ? searchItems(all, query) : [];
  return (
    <Dialog
      title="What a new game starts with"
      width={560}
      description={`Levels go into the base's party templates. The rest is given by the starter scene in npc/${card.pack ?? "?"} before the Knight takes control, so it's in every save from then on.`}
      onClose={onClose}
      footer={
        <>
          <Button onClick={onClose}>Cancel</Button>
          <Button variant="primary" disabled={!ok || busy} onClick={() => void save()}>
            {busy ? "Saving…" : "Save the start"}
          </Button>
        </>
      }
    >
      <div className="start-form">
        <label>
          Knight's level
          <input inputMode="numeric" value={level} onChange={(e) => setLevel(levelInput(e.target.value))} />
          <span className="muted">{stat(card.knight, level)}</span>
        </label>
        <Switch checked={baby} onChange={setBaby} label="The Baby is in the party" />
        {baby ? (
          <label>
            The Baby's level
            <input inputMode="numeric" value={babyLevel} onChange={(e) => setBabyLevel(levelInput(e.target.value))} />
            <span className="muted">{stat(card.babyMember, babyLevel)}</span>
          </label>
        ) : (
          <p className="muted">Joins later in the story, or never</p>
        )}
        <label>
          Rubies
          <input inputMode="numeric" value={rubies} onChange={(e) => setRubies(e.target.value.replace(/\D/g, ""))} />
        </label>
        <p className="muted">0–999,999. Empty keeps the base's {card.rubiesNow}.</p>
        <label>
          Items
          <input type="search" value={query} placeholder="Part of a name, or its number" onChange={(e) => setQuery(e.target.value)} />
        </label>
        <p className="muted">{itemCounts(items, card)}</p>
        {items.length > 0 && (
          <ul className="start-chips">
            {items.map((id, i) => (
              <li key={`${id}-${i}`}>
                {name(id)}{" "}
                <button type="button" className="link" aria-label={`Remove ${name(id)}`} onClick={() => setItems(items.filter((_, j) => j !== i))}>
                  ×
                </button>
              </li>
            ))}
          </ul>
        )}
        {all === null ? (
          <p className="muted">Loading items…</p>
        ) : query.trim() !== "" && found.length === 0 ? (
          <p className="muted">No item matches.</p>
        ) : (
          query.trim() !== "" && (
            <ul className="start-found">
              {found.map((it) => {
                const no = itemRefusal(it.id, items, card);
                return (
                  <li key={it.id}>
                    <button type="button" className="link" disabled={no !== null} onClick={() => setItems([...items, it.id])}>
                      {it.name} <span className="muted mono">{it.id}</span>
                    </button>{" "}
                    {no && <span className="muted">{no}</span>}
                  </li>
                );
              })}
            </ul>
          )
        )}
        <p className="muted">The base also gives {gives.length > 0 ? gives.map(name).join(", ") : "its equipment and two key items"}.</p>
        <label>
          Story flags set at the start
          <input
            value={flagInput}
            onChange={(e) => setFlagInput(e.target.value)}
            onKeyDown={(e) => {
              if (e.key === "Enter") {
                e.preventDefault();
                addFlag();
              }
            }}
          />
        </label>
        <p className={refusal ? "error-text" : "muted"}>{parsed === null ? "Hex, as on the Flags screen" : (refusal ?? `Flag ${flagText(parsed)}`)}</p>
        <Button disabled={parsed === null || refusal !== null} onClick={addFlag}>
          Add flag
        </Button>
        {flags.length > 0 && (
          <ul className="start-chips">
            {flags.map((f) => (
              <li key={f}>
                {flagText(f)}{" "}
                <button type="button" className="link" aria-label={`Remove flag ${flagText(f)}`} onClick={() => setFlags(flags.filter((g) => g !== f))}>
                  ×
                </button>
              </li>
            ))}
          </ul>
        )}
        {card.extraOps > 0 && (
          <p className="muted">
            The starter scene has {card.extraOps} op{card.extraOps === 1 ? "" : "s"} of its own (screen 11). They stay, after these.
          </p>
        )}
      </div>
    </Dialog>
  );
}
