import { useMemo, useState } from "react";
import { DataList, type ListColumn } from "../components/DataList";
import { NumberField, SearchSelect } from "../components/Fields";
import { Button } from "../components/ui";
import {
  routeRecord,
  areaLabel,
  editedKeys,
  fitsModule,
  formationCount,
  isSoloBattle,
  scriptedOutcome,
  withCandidate,
  zoneMisfits,
  type Edit,
  type Pair,
  type Tables,
} from "../logic/gameData";
import { hex } from "../logic/hexText";
import { Refused, StoryStrip, type RecordHandle, type TabContext } from "./GameDataTab";

const BATTLE_BEHAVIOUR: [number, string, string, string][] = [
  [1, "Solo: slot 0 fights for you", "0x102–0x107", "The formation's first enemy fights alone from the Baby's slot and the Knight sits out, so it needs a second enemy; the camera mirrors its shots"],
  [2, "Baby's arena", "0x124", "The Baby alone in rounds: random formation, enemy level = round − 3, no rewards, no statuses"],
  [4, "No stealing", "0x112", "A toy's steal never yields an item"],
  [8, "Win ends like a loss", "0x108, 0x114, 0x123", "Game mode 0x10: the Knight is revived to 1 HP"],
  [16, "Boss sound bank", "0x103, 0x104, 0x116, 0x117", "Enemy 0 takes the large SPU layout"],
  [32, "Finale Baby", "0x11D–0x11F", "The Baby obeys command 3 regardless; no transform command"],
  [64, "No Baby action 0xB0", "0x11D, 0x11F", "The Baby's AI swaps action 0xB0 for 0xAA"],
  [128, "Alternate stage", "0x103–0x107, 0x114", "The arena's background variant 1"],
  [65536, "Heal both slots", "0x104", "The area module's heal covers the second slot too"],
];

interface Zone {
  id: number;
  pairs: Pair[];
  arena: number;
  flags: number;
  area: number;
  module: number;
}
interface Story {
  id: number;
  formation: Pair[];
  arena: number;
  flags: number;
  area: number;
  module: number;
  behaviour?: number | null;
}
interface Species {
  id: number;
  group: number[];
  level: number;
}
interface Scripted {
  map: number;
  arena: number;
  species: number;
  area: number;
}
type View = "zones" | "story" | "species";

const two = (n: number) => String(n).padStart(2, "0");

function enemyName(t: Tables, id: number): string {
  const e = t.enemies.find((x) => x.id === id);
  return e?.name || `enemy/${id}`;
}
/** An enemy without a profile fits every module. */
const maskOf = (t: Tables) => (id: number) => t.enemies.find((e) => e.id === id)?.mask;

function enemyOptions(t: Tables, module: number) {
  return [
    { value: 0, label: "—" },
    ...t.enemies
      .filter((e) => !e.proto)
      .map((e) => ({ value: e.id, label: e.name || `enemy/${e.id}`, hint: `lv ${e.level} · ${e.id}`, warn: !fitsModule(e.mask, module) })),
  ];
}

function ModuleNote({ t, misfits, module }: { t: Tables; misfits: number[]; module: number }) {
  if (!misfits.length) return <p className="muted gd-line">Battles here load OVR{two(module)}; enemies marked in amber can't fight here.</p>;
  const names = misfits.map((id) => enemyName(t, id));
  return (
    <p className="gd-warning">
      {names.join(", ")} use{names.length === 1 ? "s" : ""} attacks from other arena modules; battles here load OVR{two(module)}. New ones like that are refused.
    </p>
  );
}

function MismatchChip({ t, misfits }: { t: Tables; misfits: number[] }) {
  return misfits.length ? (
    <span className="gd-chip gd-chip-warn" title={misfits.map((id) => enemyName(t, id)).join(", ")}>
      {misfits.length} module mismatch
    </span>
  ) : (
    <span className="muted">modules ok</span>
  );
}

/** A list of enemies over up to two lines of its row, whole on hover when longer. */
function TwoLines({ text }: { text: string }) {
  return (
    <span className="gd-two-lines" title={text}>
      {text}
    </span>
  );
}

const storyMisfits = (t: Tables, s: Story) =>
  s.formation.filter(([e, c]) => e !== 0 && c > 0).map(([e]) => e).filter((e) => {
    const m = maskOf(t)(e);
    return m !== undefined && !fitsModule(m, s.module);
  });

export function EncountersTab({ ctx }: { ctx: TabContext }) {
  const { view: t, retail, wanted, query } = ctx;
  const enc = t.encounters as unknown as { file: string; tableOffset: number; mirror: string; mirrorOffset: number; mirrorIdentical: boolean; zones: Zone[]; story: Story[]; species: Species[]; scripted: Scripted[] };
  const [view, setView] = useState<View>(() => (["zones", "story", "species"].includes(query.get("view") ?? "") ? (query.get("view") as View) : "zones"));
  const [zoneId, setZoneId] = useState(() => routeRecord(query.get("zone"), 65));
  const [battleId, setBattleId] = useState(() => routeRecord(query.get("battle"), 256));
  const [speciesId, setSpeciesId] = useState(() => routeRecord(query.get("species"), 17));
  const [emptyToo, setEmptyToo] = useState(false);
  const editedZones = useMemo(() => editedKeys("zone", t, retail, wanted), [t, retail, wanted]);
  const editedStory = useMemo(() => editedKeys("story", t, retail, wanted), [t, retail, wanted]);
  const editedSpecies = useMemo(() => editedKeys("species", t, retail, wanted), [t, retail, wanted]);
  const zoneHas = (z: Zone) => z.pairs[0]?.[0] !== 0;
  const battleHas = (s: Story) => s.formation.some(([e, c]) => e !== 0 && c > 0);
  const profileIds = new Set(t.enemies.map((e) => e.id));
  const speciesRows = enc.species.filter((s) => profileIds.has(s.id));
  const zones = enc.zones.filter((z) => emptyToo || zoneHas(z) || z.id === zoneId);
  const battles = enc.story.filter((s) => emptyToo || battleHas(s) || s.id === battleId);
  const dot = (on: boolean) => (on ? <span className="edited-dot gd-inline-dot" aria-label="edited" /> : null);

  const zoneColumns: ListColumn<Zone>[] = [
    { id: "zone", label: "Zone", width: 70, sortKey: (z) => z.id, cell: (z) => <span className="mono">{z.id} {hex(z.id, 2)}{dot(editedZones.has(`zone:${z.id}`))}</span> },
    {
      id: "candidates",
      label: "Candidates",
      width: 240,
      sortKey: (z) => z.pairs.filter(([a]) => a).map(([a]) => enemyName(t, a)).join(" "),
      cell: (z) => <TwoLines text={z.pairs.filter(([a]) => a).map(([a, b]) => (b ? `${enemyName(t, a)} + ${enemyName(t, b)}` : enemyName(t, a))).join(" · ")} />,
    },
    { id: "arena", label: "Arena", width: 56, drop: 3, sortKey: (z) => z.arena, cell: (z) => `bf/${z.arena}` },
    { id: "module", label: "Module", width: 64, drop: 4, sortKey: (z) => z.module, cell: (z) => `OVR${two(z.module)}` },
    { id: "area", label: "Area", width: 44, drop: 1, sortKey: (z) => z.area, cell: (z) => z.area },
    { id: "flags", label: "+0xB", width: 48, drop: 2, sortKey: (z) => z.flags, cell: (z) => z.flags },
    { id: "check", label: "Check", width: 118, drop: 5, sortKey: (z) => zoneMisfits(z.pairs, z.module, maskOf(t)).length, cell: (z) => <MismatchChip t={t} misfits={zoneMisfits(z.pairs, z.module, maskOf(t))} /> },
  ];
  const storyColumns: ListColumn<Story>[] = [
    { id: "battle", label: "Battle", width: 70, sortKey: (s) => s.id, cell: (s) => <span className="mono">{areaLabel(s.id)}{dot(editedStory.has(`story:${s.id}`))}</span> },
    {
      id: "formation",
      label: "Formation",
      width: 240,
      sortKey: (s) => s.formation.filter(([e, c]) => e && c).map(([e]) => enemyName(t, e)).join(" "),
      cell: (s) => <TwoLines text={s.formation.filter(([e, c]) => e && c).map(([e, c]) => `${enemyName(t, e)}${c > 1 ? ` ×${c}` : ""}`).join(" · ")} />,
    },
    { id: "arena", label: "Arena", width: 56, drop: 3, sortKey: (s) => s.arena, cell: (s) => `bf/${s.arena}` },
    { id: "module", label: "Module", width: 64, drop: 4, sortKey: (s) => s.module, cell: (s) => `OVR${two(s.module)}` },
    { id: "area", label: "Area", width: 44, drop: 1, sortKey: (s) => s.area, cell: (s) => s.area },
    { id: "flags", label: "Flags", width: 48, drop: 2, sortKey: (s) => s.flags, cell: (s) => s.flags },
    {
      id: "check",
      label: "Check",
      width: 118,
      drop: 5,
      sortKey: (s) => (scriptedOutcome(s.id) ? -1 : storyMisfits(t, s).length),
      cell: (s) => (scriptedOutcome(s.id) ? <span className="muted">scripted outcome</span> : <MismatchChip t={t} misfits={storyMisfits(t, s)} />),
    },
  ];
  const speciesColumns: ListColumn<Species>[] = [
    { id: "species", label: "Species", width: 60, sortKey: (s) => s.id, cell: (s) => <span className="mono">{s.id}</span> },
    { id: "name", label: "Name", width: 140, sortKey: (s) => enemyName(t, s.id), cell: (s) => <>{enemyName(t, s.id)}{dot(editedSpecies.has(`species:${s.id}`))}</> },
    { id: "group", label: "Group bytes", width: 100, drop: 2, sortKey: (s) => s.group.join(" "), cell: (s) => <span className="mono">{s.group.join(" ")}</span> },
    { id: "level", label: "Rating lv", width: 68, drop: 3, sortKey: (s) => s.level, cell: (s) => s.level },
    {
      id: "staged",
      label: "Staged in",
      width: 140,
      drop: 1,
      sortKey: (s) => (t.enemies.find((e) => e.id === s.id)?.homes ?? []).map((h) => areaLabel(h.area)).join(", "),
      cell: (s) => (t.enemies.find((e) => e.id === s.id)?.homes ?? []).map((h) => areaLabel(h.area)).join(", ") || "—",
    },
  ];
  const scripted = enc.scripted.map((b) => `${areaLabel(b.map)} ${enemyName(t, b.species)} (bf/${b.arena})`).join(", ");
  const zone = enc.zones.find((z) => z.id === zoneId) ?? zones[0];
  const battle = enc.story.find((s) => s.id === battleId) ?? battles[0];
  const species = speciesRows.find((s) => s.id === speciesId) ?? speciesRows[0];

  return (
    <div className="gd-split">
      <section className="gd-list" aria-label="Encounters">
        <p className={enc.mirrorIdentical ? "muted gd-line" : "gd-warning"}>
          Table T in {enc.file} at 0x{hex(enc.tableOffset, 4)}, mirrored in {enc.mirror} at 0x{hex(enc.mirrorOffset, 4)} ({enc.mirrorIdentical ? "identical" : "the copies differ"}). Edits are mirrored into both. Scripted
          battles in the EXE: {scripted || "none"}.
        </p>
        <div className="gd-filter">
          <div className="tabs" role="tablist" aria-label="Encounter view">
            {(
              [
                ["zones", `Zones ${enc.zones.filter(zoneHas).length}`],
                ["story", `Story battles ${enc.story.filter(battleHas).length}`],
                ["species", `Species ${speciesRows.length}`],
              ] as [View, string][]
            ).map(([v, label]) => (
              <button key={v} type="button" role="tab" className="tab" aria-selected={v === view} onClick={() => setView(v)}>
                {label}
              </button>
            ))}
          </div>
          {view !== "species" && (
            <label className="gd-check-inline">
              <input type="checkbox" role="switch" checked={emptyToo} onChange={(e) => setEmptyToo(e.target.checked)} />
              Empty too
            </label>
          )}
          <span className="muted gd-line">
            {view === "zones"
              ? `areas 0x00–0xF3 · ${enc.zones.filter((z) => !zoneHas(z)).length} empty`
              : view === "story"
                ? "battle ids 0x100–0x13F · {species, count} × 3"
                : "128 × 5 B · bytes 0–3 unverified"}
          </span>
        </div>
        {view === "zones" && <DataList id="data.zones" label="Zones" columns={zoneColumns} rows={zones} rowKey={(z) => String(z.id)} selected={zone ? String(zone.id) : null} onSelect={(z) => setZoneId(z.id)} rowHeight={40} centreSelected={1} />}
        {view === "story" && <DataList id="data.story" label="Story battles" columns={storyColumns} rows={battles} rowKey={(s) => String(s.id)} selected={battle ? String(battle.id) : null} onSelect={(s) => setBattleId(s.id)} rowHeight={40} centreSelected={2} />}
        {view === "species" && <DataList id="data.species" label="Species" columns={speciesColumns} rows={speciesRows} rowKey={(s) => String(s.id)} selected={species ? String(species.id) : null} onSelect={(s) => setSpeciesId(s.id)} centreSelected={3} />}
      </section>
      {view === "zones" && zone && <ZoneInspector key={zone.id} zone={zone} ctx={ctx} h={ctx.handle(`zone:${zone.id}`)} />}
      {view === "story" && battle && <StoryInspector key={battle.id} battle={battle} ctx={ctx} h={ctx.handle(`story:${battle.id}`)} />}
      {view === "species" && species && <SpeciesInspector key={species.id} species={species} ctx={ctx} h={ctx.handle(`species:${species.id}`)} />}
    </div>
  );
}

function Frame({
  title,
  chip,
  line,
  h,
  readOnly,
  battle,
  children,
}: {
  title: string;
  chip?: string;
  line: string;
  h: RecordHandle;
  readOnly: boolean;
  /** The zone number or battle id whose story uses are listed. */
  battle?: number;
  children: React.ReactNode;
}) {
  return (
    <section className="gd-inspector" aria-label="Encounter">
      <div className="gd-form-head">
        <h2>{title}</h2>
        {chip && <span className="gd-chip mono">{chip}</span>}
        {h.edited && !readOnly && (
          <span className="gd-edited">
            <span className="edited-dot" aria-label="edited" /> <Button onClick={h.revert}>Revert</Button>
          </span>
        )}
      </div>
      <p className="muted gd-line mono">{line}</p>
      {h.refused && <Refused message={h.refused} onRevert={h.discard} />}
      {battle !== undefined && <StoryStrip kind="battle" value={battle} />}
      {children}
    </section>
  );
}

function ZoneInspector({ zone, ctx, h }: { zone: Zone; ctx: TabContext; h: RecordHandle }) {
  const { view: t, readOnly } = ctx;
  const f = (h.value?.fields ?? zone) as { pairs: Pair[]; arena: number; flags: number; area: number };
  const before = h.retail?.fields as typeof f | undefined;
  const set = (patch: Partial<typeof f>, typing = false) => h.set({ table: "zone", id: zone.id, fields: { pairs: f.pairs, arena: f.arena, flags: f.flags, area: f.area, ...patch } } as Edit, typing);
  const options = enemyOptions(t, zone.module);
  const distinct = [...new Set(f.pairs.flat().filter((id) => id !== 0))];
  const misfits = distinct.filter((id) => {
    const m = maskOf(t)(id);
    return m !== undefined && !fitsModule(m, zone.module);
  });
  const num = (k: "arena" | "flags" | "area", label: string) => (
    <NumberField label={label} value={f[k]} retail={before?.[k]} min={0} max={255} disabled={readOnly} onChange={(v, typing) => set({ [k]: v }, typing)} />
  );
  return (
    <Frame title={`Zone ${zone.id}`} chip={`0x${hex(zone.id, 2)}`} line={`ghost.npc T + 0x280 + ${zone.id} × 13 · mirrored in sys/10`} h={h} readOnly={readOnly} battle={zone.id}>
      <h3>
        Candidates <span className="muted">enemy + partner (— = alone)</span>
      </h3>
      {f.pairs.map(([a, b], k) => (
        <div key={k} className="gd-candidate">
          <span className="mono muted">{k + 1}</span>
          <SearchSelect
            label={`Candidate ${k + 1}`}
            value={a}
            options={options}
            disabled={readOnly}
            disabledReason={k > 0 && f.pairs[k - 1][0] === 0 ? `Candidate ${k} is empty, and the game stops at the first empty candidate: fill it first.` : null}
            onChange={(v) => set({ pairs: withCandidate(f.pairs, k, 0, v) })}
          />
          <span>+</span>
          <SearchSelect
            label={`Candidate ${k + 1} partner`}
            value={b}
            options={options}
            disabled={readOnly}
            disabledReason={a === 0 ? `Candidate ${k + 1} has no enemy: pick one first, then the partner that fights beside it.` : null}
            onChange={(v) => set({ pairs: withCandidate(f.pairs, k, 1, v) })}
          />
        </div>
      ))}
      {!readOnly && f.pairs.some(([a]) => a === 0) && (
        <p className="muted gd-line">A partner is picked once its candidate has an enemy, and a candidate once the one before it has: the game stops at the first empty candidate.</p>
      )}
      <ModuleNote t={t} misfits={misfits} module={zone.module} />
      <h3>Battle and music</h3>
      <div className="gd-grid">
        {num("arena", "Arena (bf/n)")}
        {num("flags", "Field BGM (bgm/n)")}
        {num("area", "Battle area")}
      </div>
      <p className="muted gd-line">Battle area 0 plays as 7 (picks the battle music). Field BGM 0 is silence.</p>
    </Frame>
  );
}

function StoryInspector({ battle, ctx, h }: { battle: Story; ctx: TabContext; h: RecordHandle }) {
  const { view: t, readOnly } = ctx;
  const f = (h.value?.fields ?? battle) as { formation: Pair[]; arena: number; flags: number; area: number };
  const before = h.retail?.fields as typeof f | undefined;
  const set = (patch: Partial<typeof f>, typing = false) =>
    h.set({ table: "story", id: battle.id, fields: { formation: f.formation, arena: f.arena, flags: f.flags, area: f.area, ...patch } } as Edit, typing);
  const setSlot = (k: number, enemy: number, count: number) => set({ formation: f.formation.map((p, i) => (i === k ? ([enemy, count] as Pair) : p)) });
  const bh = ctx.handle(`behaviour:${battle.id}`);
  const word = typeof bh.value?.value === "number" ? (bh.value.value as number) : null;
  const retailWord = typeof bh.retail?.value === "number" ? (bh.retail.value as number) : null;
  const sum = f.formation.reduce((s, [, c]) => s + c, 0);
  const solo = isSoloBattle(battle.id, word);
  const options = enemyOptions(t, battle.module);
  const misfits = f.formation.filter(([e, c]) => e !== 0 && c > 0).map(([e]) => e).filter((e) => {
    const m = maskOf(t)(e);
    return m !== undefined && !fitsModule(m, battle.module);
  });
  const setWord = (next: number) => bh.set({ table: "behaviour", id: battle.id, value: next >>> 0 });
  const num = (k: "arena" | "flags" | "area", label: string) => (
    <NumberField label={label} value={f[k]} retail={before?.[k]} min={0} max={255} disabled={readOnly} onChange={(v, typing) => set({ [k]: v }, typing)} />
  );
  return (
    <Frame title={`Battle 0x${battle.id.toString(16).toUpperCase()}`} line={`ghost.npc T + 0xF80 + ${battle.id - 256} × 9 · mirrored in sys/10`} h={h} readOnly={readOnly} battle={battle.id}>
      <h3>
        Formation <span className="muted">{sum}/3 enemies</span>
      </h3>
      {f.formation.map(([e, c], k) => (
        <div key={k} className="gd-candidate">
          <SearchSelect label={`Slot ${k}`} value={e} options={options} disabled={readOnly} onChange={(v) => setSlot(k, v, v === 0 ? 0 : Math.max(1, c))} />
          <NumberField label="Count" value={c} min={0} max={3} disabled={readOnly} onChange={(v) => setSlot(k, e, v)} />
        </div>
      ))}
      {sum > 3 && <p className="gd-warning">A battle holds 3 enemies.</p>}
      {solo &&
        (formationCount(f.formation) < 2 ? (
          <p className="gd-danger">Solo battle with nobody to fight: slot 0's enemy fights for the player, so the game hangs at its first move at every enemy. Add a second enemy.</p>
        ) : (
          <p className="muted gd-line">Solo battle: slot 0's enemy fights for the player from the Baby's slot; the rest are its opponents.</p>
        ))}
      {scriptedOutcome(battle.id) ? null : <ModuleNote t={t} misfits={misfits} module={battle.module} />}
      <h3>Arena</h3>
      <div className="gd-grid">
        {num("arena", "Arena (bf/n)")}
        {num("flags", "Flags")}
        {num("area", "Battle area")}
      </div>
      {word !== null && (
        <>
          <h3>
            Behaviour <span className="muted">Brimvale base · retail battle ids</span>
          </h3>
          {bh.refused && <Refused message={bh.refused} onRevert={bh.discard} />}
          {BATTLE_BEHAVIOUR.map(([bit, label, ids, note]) => (
            <label key={bit} className="gd-check-inline gd-behaviour" title={note}>
              <input type="checkbox" role="switch" checked={(word & bit) !== 0} disabled={readOnly} onChange={(e) => setWord(e.target.checked ? word | bit : word & ~bit)} />
              {label} · {ids}
              {retailWord !== null && (retailWord & bit) !== (word & bit) && <span className="edited-dot gd-inline-dot" aria-label="edited" />}
            </label>
          ))}
          <div className="gd-grid">
            <NumberField label="Level floor (party + n, 0 = none)" value={(word >>> 8) & 15} min={0} max={15} disabled={readOnly} onChange={(v) => setWord((word & ~0xf00) | (v << 8))} />
          </div>
          <span className="field-label">Can't die</span>
          <div>
            {[1, 2, 3, 4].map((slot) => (
              <label key={slot} className="gd-check-inline">
                <input type="checkbox" role="switch" checked={((word >>> (11 + slot)) & 1) === 1} disabled={readOnly} onChange={() => setWord(word ^ (1 << (11 + slot)))} />
                Slot {slot}
              </label>
            ))}
          </div>
        </>
      )}
    </Frame>
  );
}

function SpeciesInspector({ species, ctx, h }: { species: Species; ctx: TabContext; h: RecordHandle }) {
  const { view: t, readOnly } = ctx;
  const f = (h.value?.fields ?? species) as { group: number[]; level: number };
  const before = h.retail?.fields as typeof f | undefined;
  const set = (patch: Partial<typeof f>, typing = false) => h.set({ table: "species", id: species.id, fields: { group: f.group, level: f.level, ...patch } } as Edit, typing);
  const name = t.enemies.find((e) => e.id === species.id)?.name;
  return (
    <Frame title={name || `species ${species.id}`} chip={`species ${species.id}`} line={`ghost.npc T + ${species.id} × 5 · mirrored in sys/10`} h={h} readOnly={readOnly}>
      <h3>
        Group bytes <span className="muted">unverified</span>
      </h3>
      <div className="gd-grid">
        {["Solo min", "Solo max", "Pair min", "Pair max"].map((label, i) => (
          <NumberField
            key={label}
            label={label}
            value={f.group[i] ?? 0}
            retail={before?.group[i]}
            min={0}
            max={255}
            disabled={readOnly}
            onChange={(v, typing) => set({ group: f.group.map((g, j) => (j === i ? v : g)) }, typing)}
          />
        ))}
      </div>
      <p className="muted gd-line">What these four bytes do isn't confirmed (research 03); they are written as given.</p>
      <h3>Ghost rating</h3>
      <div className="gd-grid">
        <NumberField label="Rating level" value={f.level} retail={before?.level} min={0} max={255} disabled={readOnly} onChange={(v, typing) => set({ level: v }, typing)} />
      </div>
    </Frame>
  );
}
