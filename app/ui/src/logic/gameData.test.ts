import { describe, expect, it } from "vitest";
import { growByOdds } from "./balance";
import { MOCK_DATA } from "./gameDataMock";
import { sortRows } from "./listTable";
import {
  routeRecord,
  alsoChangedTitle,
  arenaLabel,
  areaLabel,
  balanceChecks,
  changeFields,
  clashNotice,
  doneSending,
  dropItem,
  editedKeys,
  emptyDrafts,
  enemyKey,
  fieldName,
  fieldsOf,
  fieldValues,
  formationCount,
  heldValues,
  isSoloBattle,
  itemById,
  listedLevels,
  recordFor,
  redo,
  ruleText,
  sameRecord,
  saveCalls,
  scriptedOutcome,
  sendingFailed,
  settleDrafts,
  shopPoolUse,
  shopShareText,
  shownEnemy,
  shownEnemyEdits,
  spreadText,
  startSending,
  tabOfPath,
  toyEffectLabel,
  toyLines,
  toySortKey,
  trimmedSeq,
  unknownBytesLine,
  seqScriptLine,
  undo,
  wantedRecords,
  wantedValues,
  withDrafts,
  withEnemyFields,
  withFieldValues,
  keyOf,
  withAttackPath,
  withCandidate,
  withKindHigh,
  type Drafts,
  type Edit,
  type EnemyFields,
  type EnemyProfile,
  type FieldValues,
  type ItemRow,
  type Json,
  type SaveCall,
  zoneMisfits,
  type Tables,
} from "./gameData";

function item(id: number, name: string, price: number) {
  return { id, name, price, cls: 0, stat: 0, val: 0, stat2: 0, val2: 0, elem: 0, desc: "", nameRoom: 15, descRoom: 37, descShared: 0 };
}
function enemy(id: number, over: Partial<EnemyProfile> = {}): EnemyProfile {
  return {
    id, file: id, species: id, name: `Foe ${id}`, proto: false, size: 920, profOfs: 0, dims: [1, 2, 3, 4], level: 2, hpBase: 0,
    bonus: [0, 0, 0, 0], ai: 0, aff: 0, imm: 0, gold: 0, exp: 0, dropA: 0, dropB: 0, chanceA: 0, chanceB: 0,
    atk: [], w: [], wl: [], mask: 0xffffffff, ...over,
  };
}
function tables(): Tables {
  return {
    enemies: [enemy(17), enemy(18)],
    items: [item(0, "", 0), item(1, "Herb", 10), item(2, "Tonic", 30), ...Array.from({ length: 17 }, (_, i) => item(198 + i, `Key ${i}`, 0))],
    remap: [0, 1, 2, 3],
    toys: { roster: [], unlisted: [] },
    shops: { file: "ovr/2", tableOffset: 0, poolOffset: 0, poolSize: 100, poolUsed: 10, shops: [
      { id: 4, ptr: 100, offset: 0, items: [1, 2], sharedWith: [5] },
      { id: 5, ptr: 100, offset: 4, items: [1, 2], sharedWith: [4] },
      { id: 6, ptr: 200, offset: 8, items: [2], sharedWith: [] },
    ] },
    encounters: { species: [], zones: [], story: [], scripted: [] },
    growth: {
      templates: [{ name: "Knight", hp: 18, pp: 5, maxHp: 18, maxPp: 5, level: 1, spd: 5, atk: 6, def: 7, ppStat: 3, luck: 128, element: 0, affinity: 0, exp: 0 }],
      expStep: 15, expVerified: true, exp: [15, 33], levelUp: { picks: 3, cases: ["atk", "def", "spd", "pp", "atk", "def", "spd"], verified: true },
    },
  };
}
const withEnemy = (t: Tables, id: number, over: Partial<EnemyProfile>): Tables => ({ ...t, enemies: t.enemies.map((e) => (e.id === id ? { ...e, ...over } : e)) });
const withItem = (t: Tables, id: number, over: Partial<ItemRow>): Tables => ({ ...t, items: t.items.map((r) => (r.id === id ? { ...r, ...over } : r)) });

// The page's own steps: a field set on the enemy form, a price typed on the Items tab.
function setEnemy(d: Drafts, t: Tables, id: number, values: Partial<EnemyFields>, merge = false): Drafts {
  const p = t.enemies.find((e) => e.id === id)!;
  const shown = shownEnemy(d, p);
  return changeFields(d, enemyKey(id), fieldsOf(p), shown, { ...shown, ...values }, merge)!;
}
function priceTo(d: Drafts, t: Tables, id: number, price: number, merge = false): Drafts {
  const key = `item:${id}`;
  const held = fieldValues(recordFor(key, t)!);
  const shown = { ...held, ...wantedValues(d, key) };
  return changeFields(d, key, held, shown, { ...shown, price }, merge)!;
}
/** A commit: every waiting record goes, and the calls it makes against the tables. */
function saveAll(d: Drafts, t: Tables): { drafts: Drafts; calls: SaveCall[] } {
  const { drafts, batch } = startSending(d, () => true);
  return { drafts, calls: batch.flatMap(([key, record]) => saveCalls(key, record, t)) };
}
/** A call's two sides: an enemy's `read` and `fields`, a record's `read` and `edit`. */
const sidesOf = (c: SaveCall): [FieldValues, FieldValues] =>
  c.command === "edits_enemy_stage" ? [c.args.read as FieldValues, c.args.fields as FieldValues] : [fieldValues(c.args.read as Edit), fieldValues(c.args.edit as Edit)];
type Changed = Record<string, [Json, Json]>;
/** The fields a call changes (the editor writes only those): [as read, as wanted]. */
function changedIn(c: SaveCall): Changed {
  const [read, want] = sidesOf(c);
  return Object.fromEntries(Object.keys(want).filter((f) => JSON.stringify(read[f]) !== JSON.stringify(want[f])).map((f) => [f, [read[f], want[f]]]));
}
/** The fields a call names alike on both sides. */
function sameIn(c: SaveCall): FieldValues {
  const [read, want] = sidesOf(c);
  return Object.fromEntries(Object.keys(want).filter((f) => JSON.stringify(read[f]) === JSON.stringify(want[f])).map((f) => [f, want[f]]));
}
const withoutFields = (values: FieldValues, fields: string[]) => Object.fromEntries(Object.entries(values).filter(([f]) => !fields.includes(f)));
const keyOfCall = (c: SaveCall) => (c.command === "edits_enemy_stage" ? enemyKey(c.args.index as number) : keyOf(c.args.edit as Edit));

describe("tabs", () => {
  it.each([
    ["/p/data/toys", "toys"],
    ["/p/data/growth", "growth"],
    ["/p/data/", null],
    ["/p/data/bogus", null],
  ])("%s", (path, tab) => expect(tabOfPath(path)).toBe(tab));
});

describe("records and drafts", () => {
  it("names the records of every key kind, none for a missing row", () => {
    const t = tables();
    expect(recordFor("item:1", t)).toEqual({ table: "item", id: 1, fields: { name: "Herb", price: 10, cls: 0, stat: 0, val: 0, stat2: 0, val2: 0, elem: 0, desc: "" } });
    expect(recordFor("drop:3", t)).toEqual({ table: "drop", code: 3, item: 3 });
    expect(recordFor("drop:4", t)).toBeNull();
    expect(recordFor("shop:4", t)).toEqual({ table: "shop", id: 4, items: [1, 2] });
    expect(recordFor("template:0", t)?.fields).toMatchObject({ name: "Knight", maxHp: 18 });
    expect(recordFor("item:999", t)).toBeNull();
  });

  it("a shop's split flag is not part of equality", () => {
    expect(sameRecord({ table: "shop", id: 4, items: [1] }, { table: "shop", id: 4, items: [1], split: true })).toBe(true);
    expect(sameRecord(null, null)).toBe(true);
    expect(sameRecord(null, { table: "drop", code: 1, item: 1 })).toBe(false);
  });

  it.each<[string, Edit, FieldValues, Edit]>([
    ["an item: its fields record", { table: "item", id: 1, fields: { name: "Herb", price: 10 } }, { name: "Herb", price: 10 }, { table: "item", id: 1, fields: { name: "Herb", price: 7 } }],
    ["a drop: the item beside its code", { table: "drop", code: 3, item: 3 }, { item: 3 }, { table: "drop", code: 3, item: 7 }],
    ["a shop: its list is one field", { table: "shop", id: 4, items: [1, 2] }, { items: [1, 2] }, { table: "shop", id: 4, items: 7 }],
    ["a behaviour: its value", { table: "behaviour", id: 257, value: 1 }, { value: 1 }, { table: "behaviour", id: 257, value: 7 }],
    ["a template: by index", { table: "template", index: 0, fields: { hp: 18 } }, { hp: 18 }, { table: "template", index: 0, fields: { hp: 7 } }],
  ])("a record's fields by name: %s", (_, edit, values, seven) => {
    expect(fieldValues(edit)).toEqual(values);
    const field = Object.keys(values).at(-1)!;
    expect(withFieldValues(edit, { [field]: 7 })).toEqual(seven);
  });

  it("a change equal to what is shown drafts nothing; a field typed back to the value it was read at leaves the drafts", () => {
    const t = tables();
    const item = fieldValues(recordFor("item:1", t)!);
    expect(changeFields(emptyDrafts(), "item:1", item, item, { ...item })).toBeNull();
    let d = changeFields(emptyDrafts(), "item:1", item, item, { ...item, price: 99 })!;
    expect(d.pending.get("item:1")).toEqual({ price: { read: 10, want: 99, undo: false } });
    d = changeFields(d, "item:1", item, { ...item, price: 99 }, item)!;
    expect(d.pending.size).toBe(0);
    expect(d.undo).toHaveLength(2);
  });

  it("101 changes keep the newest 100 undo steps; a change after an undo empties redo", () => {
    const t = tables();
    let d = emptyDrafts();
    for (let p = 1; p <= 101; p++) d = priceTo(d, t, 1, 100 + p);
    expect(d.undo).toHaveLength(100);
    expect(d.undo[0].fields.price).toEqual({ before: 101, after: 102 });
    d = undo(d)!;
    expect(d.redo).toHaveLength(1);
    expect(wantedValues(d, "item:1").price).toBe(200);
    d = priceTo(d, t, 1, 7);
    expect(d.redo).toHaveLength(0);
  });

  it("typing 1, 12, 120 in one visit is one undo step of the field; the next visit makes its own", () => {
    const t = tables();
    let d = priceTo(emptyDrafts(), t, 1, 1);
    d = priceTo(d, t, 1, 12, true);
    d = priceTo(d, t, 1, 120, true);
    expect(d.undo).toEqual([{ key: "item:1", fields: { price: { before: 10, after: 120 } } }]);
    d = priceTo(d, t, 2, 5, true);
    expect(d.undo).toHaveLength(2);
    d = undo(undo(d)!)!;
    expect(d.pending.size).toBe(0);
    let e = setEnemy(emptyDrafts(), t, 17, { level: 1 });
    e = setEnemy(e, t, 17, { level: 12 }, true);
    e = setEnemy(e, t, 17, { level: 120 }, true);
    expect(e.undo).toEqual([{ key: "enemy:17", fields: { level: { before: 2, after: 120 } } }]);
    expect(undo(e)!.pending.size).toBe(0);
  });

  it("a shop's split is sent with its list and is no undo step of its own", () => {
    const t = tables();
    const shop = fieldValues(recordFor("shop:4", t)!);
    const d = changeFields(emptyDrafts(), "shop:4", shop, shop, { ...shop, items: [1], split: true })!;
    expect(d.undo).toEqual([{ key: "shop:4", fields: { items: { before: [1, 2], after: [1] } } }]);
    const [call] = saveAll(d, t).calls;
    expect(call.args).toEqual({ edit: { table: "shop", id: 4, items: [1], split: true }, read: { table: "shop", id: 4, items: [1, 2] } });
    // Until it is saved the split stays a draft, whatever a load brings.
    expect(settleDrafts(d, t).pending.get("shop:4")).toBe(d.pending.get("shop:4"));
  });
});

describe("tables with drafts", () => {
  it("lays items, drops and shared shop lists over the project tables", () => {
    const t = tables();
    const change = (d: Drafts, key: string, values: FieldValues) => {
      const held = fieldValues(recordFor(key, t)!);
      return changeFields(d, key, held, held, { ...held, ...values })!;
    };
    let d = change(emptyDrafts(), "item:1", { price: 55 });
    d = change(d, "drop:3", { item: 501 });
    d = change(d, "shop:4", { items: [2] });
    const v = withDrafts(t, wantedRecords(d, t));
    expect(v.items[1].price).toBe(55);
    expect(v.remap[3]).toBe(501);
    expect(v.shops.shops.map((s) => s.items)).toEqual([[2], [2], [2]]);
    expect(t.items[1].price).toBe(10);
    expect([...editedKeys("item", v, t, wantedRecords(d, t))]).toEqual(["item:1"]);
    expect([...editedKeys("shop", v, t, wantedRecords(d, t))]).toEqual(["shop:4", "shop:5"]);
    const split = change(emptyDrafts(), "shop:4", { items: [1], split: true });
    expect(withDrafts(t, wantedRecords(split, t)).shops.shops.map((s) => s.items)).toEqual([[1], [1, 2], [2]]);
  });
});

describe("drafts laid over shared tables", () => {
  it("copies only what each kind of draft changes and never the project's tables", () => {
    const t = structuredClone(MOCK_DATA);
    const before = structuredClone(t);
    const cases: { edit: Edit; changed: (v: Tables) => unknown; want: unknown; untouched: (v: Tables) => unknown }[] = [
      { edit: { table: "item", id: 1, fields: { price: 77 } }, changed: (v) => v.items[1].price, want: 77, untouched: (v) => v.items[2] },
      { edit: { table: "drop", code: 2, item: 9 }, changed: (v) => v.remap[2], want: 9, untouched: (v) => v.items },
      { edit: { table: "toy", row: 3, fields: { pp: 99 } }, changed: (v) => v.toys.roster[3].pp, want: 99, untouched: (v) => v.toys.roster[4] },
      { edit: { table: "abilities", toy: 3, fields: { dims: [1, 1, 1] } }, changed: (v) => (v.toys.roster[3].file as Record<string, Json>).dims, want: [1, 1, 1], untouched: (v) => v.toys.unlisted },
      { edit: { table: "species", id: 5, fields: { level: 39 } }, changed: (v) => v.encounters.species[5].level, want: 39, untouched: (v) => v.encounters.zones },
      { edit: { table: "zone", id: 50, fields: { arena: 2 } }, changed: (v) => v.encounters.zones[50].arena, want: 2, untouched: (v) => v.encounters.zones[51] },
      { edit: { table: "story", id: 257, fields: { arena: 3 } }, changed: (v) => v.encounters.story[1].arena, want: 3, untouched: (v) => v.encounters.story[2] },
      { edit: { table: "behaviour", id: 258, value: 4 }, changed: (v) => v.encounters.story[2].behaviour, want: 4, untouched: (v) => v.encounters.species },
      { edit: { table: "scripted", index: 1, fields: { arena: 1 } }, changed: (v) => v.encounters.scripted[1].arena, want: 1, untouched: (v) => v.encounters.scripted[0] },
      { edit: { table: "template", index: 0, fields: { hp: 30 } }, changed: (v) => v.growth.templates[0].hp, want: 30, untouched: (v) => v.growth.exp },
    ];
    for (const c of cases) {
      const v = withDrafts(t, new Map([[keyOf(c.edit), c.edit]]));
      expect(c.changed(v), c.edit.table).toEqual(c.want);
      expect(c.untouched(v), c.edit.table).toBe(c.untouched(t));
      expect(v.enemies, c.edit.table).toBe(t.enemies);
    }
    // Every kind at once, twice over the same rows.
    const all = new Map<string, Edit>(cases.map((c) => [keyOf(c.edit), c.edit]));
    all.set("item:2", { table: "item", id: 2, fields: { price: 5 } });
    const v = withDrafts(t, all);
    for (const c of cases) expect(c.changed(v), c.edit.table).toEqual(c.want);
    expect(v.items[2].price).toBe(5);
    expect(t).toEqual(before);
  });
});

describe("enemy edits", () => {
  it("the form shows the project's fields with the drafts over them; the list marks what differs from retail", () => {
    const project = [enemy(17, { bonus: [0, 3, 0, 0] }), enemy(18), enemy(99)];
    const retail = [enemy(17), enemy(18)];
    expect([...shownEnemyEdits(emptyDrafts(), project, retail)]).toEqual([[17, { atk: 3 }]]);
    const t = { ...tables(), enemies: project };
    const d = setEnemy(emptyDrafts(), t, 18, { gold: 40, size: 9 });
    expect(shownEnemy(d, project[1])).toMatchObject({ gold: 40, size: 9, level: 2 });
    expect([...shownEnemyEdits(d, project, retail)]).toEqual([[17, { atk: 3 }], [18, { size: 9, gold: 40 }]]);
  });
  it("the fields an answer holds go back into the profile's places", () => {
    const fields = { ...fieldsOf(enemy(17)), size: 5, width: 8, atk: 3, stat: 4, level: 9, name: "Held" };
    const p = withEnemyFields(enemy(17), fields);
    expect(fieldsOf(p)).toEqual(fields);
    expect([p.dims, p.bonus, p.size]).toEqual([[5, 2, 3, 8], [0, 3, 0, 4], 920]);
  });
});

// The page's saves: what each call names, as the editor's command takes it.
describe("saving only what the user changed", () => {
  const seventeen = { index: 17 };
  const cases: [string, (t: Tables) => Tables, { index: number; changed: Changed }[]][] = [
    ["nobody else saved", (t) => t, [{ ...seventeen, changed: { hpBase: [0, 555] } }]],
    ["an agent changed another field of the same enemy", (t) => withEnemy(t, 17, { level: 77 }), [{ ...seventeen, changed: { hpBase: [0, 555] } }]],
    // Read as the draft was made from, not as the page read it again: the editor tells the clash.
    ["an agent changed the same field", (t) => withEnemy(t, 17, { hpBase: 700 }), [{ ...seventeen, changed: { hpBase: [0, 555] } }]],
    ["an agent changed another enemy", (t) => withEnemy(t, 18, { gold: 99 }), [{ ...seventeen, changed: { hpBase: [0, 555] } }]],
  ];
  it.each(cases)("a save after the page read the tables again: %s", (_, agent, want) => {
    const t = tables();
    const d = setEnemy(emptyDrafts(), t, 17, { hpBase: 555 });
    // The page reads the tables again (an agent's change) before the save goes.
    const now = agent(t);
    const { calls } = saveAll(settleDrafts(d, now), now);
    expect(calls.map((c) => ({ index: c.args.index, changed: changedIn(c) }))).toEqual(want);
    for (const c of calls) {
      expect(c.command).toBe("edits_enemy_stage");
      expect(c.undo).toBe(false);
      expect(c.args.undo).toBeUndefined();
      // Every other field is the project's as the page last read it, on both sides.
      expect(sameIn(c)).toEqual(withoutFields(heldValues("enemy:17", now)!, ["hpBase"]));
    }
  });

  it("a table record names its key, the fields as read and as wanted", () => {
    const t = tables();
    const d = priceTo(emptyDrafts(), t, 1, 99);
    const renamed = withItem(t, 1, { name: "Agent Herb" });
    const [call] = saveAll(settleDrafts(d, renamed), renamed).calls;
    expect(call.command).toBe("data_set");
    expect(call.args.edit).toMatchObject({ table: "item", id: 1, fields: { name: "Agent Herb", price: 99 } });
    expect(call.args.read).toMatchObject({ table: "item", id: 1, fields: { name: "Agent Herb", price: 10 } });
    expect(changedIn(call)).toEqual({ price: [10, 99] });
  });

  it("a load that brings the wanted value settles the draft; one that brings another keeps it as read", () => {
    const t = tables();
    const d = setEnemy(emptyDrafts(), t, 17, { hpBase: 555 });
    expect(settleDrafts(d, withEnemy(t, 17, { hpBase: 555 })).pending.size).toBe(0);
    expect(settleDrafts(d, withEnemy(t, 17, { hpBase: 700 })).pending.get("enemy:17")).toEqual({ hpBase: { read: 0, want: 555, undo: false } });
  });

  it("typing while a save is under way is measured from the value being saved; a failed save waits again from its first read", () => {
    const t = tables();
    let d = setEnemy(emptyDrafts(), t, 17, { hpBase: 555 });
    d = startSending(d, () => true).drafts;
    expect(shownEnemy(d, t.enemies[0]).hpBase).toBe(555);
    d = setEnemy(d, t, 17, { hpBase: 556, level: 5 });
    expect(d.pending.get("enemy:17")).toEqual({ hpBase: { read: 555, want: 556, undo: false }, level: { read: 2, want: 5, undo: false } });
    // Answered: the sent field leaves, what was typed since waits.
    const answered = doneSending(d, "enemy:17", ["hpBase"]);
    expect(answered.sending.size).toBe(0);
    expect(answered.pending).toEqual(d.pending);
    // Refused: nothing of it was saved, so it waits again measured from the first read.
    const failed = sendingFailed(d, "enemy:17");
    expect(failed.sending.size).toBe(0);
    expect(failed.pending.get("enemy:17")).toEqual({ hpBase: { read: 0, want: 556, undo: false }, level: { read: 2, want: 5, undo: false } });
  });
});

// The user's edit of enemy/17's HP base (0 → 555) or item 1's price (10 → 99)
// is saved; another hand then saves, the page reads the tables again, and the
// user undoes the edit, then redoes it.
describe("undo and redo take back only the user's own fields", () => {
  type Case = [string, string, (t: Tables) => Tables, Changed, Changed];
  const cases: Case[] = [
    ["the same field", "enemy:17", (t) => withEnemy(t, 17, { hpBase: 700 }), { hpBase: [555, 0] }, { hpBase: [0, 555] }],
    ["another field of the same enemy", "enemy:17", (t) => withEnemy(t, 17, { level: 77 }), { hpBase: [555, 0] }, { hpBase: [0, 555] }],
    ["another enemy", "enemy:17", (t) => withEnemy(t, 18, { gold: 99 }), { hpBase: [555, 0] }, { hpBase: [0, 555] }],
    ["another field of the same item", "item:1", (t) => withItem(t, 1, { name: "Agent Herb" }), { price: [99, 10] }, { price: [10, 99] }],
    ["the same field of an item", "item:1", (t) => withItem(t, 1, { price: 5 }), { price: [99, 10] }, { price: [10, 99] }],
  ];
  it.each(cases)("after another hand's edit of %s", (_, key, agent, undone, redone) => {
    const t = tables();
    let d = key === "enemy:17" ? setEnemy(emptyDrafts(), t, 17, { hpBase: 555 }) : priceTo(emptyDrafts(), t, 1, 99);
    // Saved: the project holds the user's value.
    const sent = saveAll(d, t);
    const saved = key === "enemy:17" ? withEnemy(t, 17, { hpBase: 555 }) : withItem(t, 1, { price: 99 });
    d = settleDrafts(doneSending(sent.drafts, key), saved);
    expect(d.pending.size + d.sending.size).toBe(0);
    const now = agent(saved);
    d = settleDrafts(d, now);

    const back = saveAll(undo(d)!, now);
    expect(back.calls.map((c) => [keyOfCall(c), c.undo, c.args.undo])).toEqual([[key, true, true]]);
    expect(changedIn(back.calls[0])).toEqual(undone);
    // Every other field is sent as the project holds it, on both sides: nothing else is written.
    expect(sameIn(back.calls[0])).toEqual(withoutFields(heldValues(key, now)!, Object.keys(undone)));

    // The undo answered: redo measures from the value the undo left.
    const left = doneSending(back.drafts, key);
    const again = saveAll(redo(left)!, now);
    expect(again.calls.map((c) => [keyOfCall(c), c.undo])).toEqual([[key, true]]);
    expect(changedIn(again.calls[0])).toEqual(redone);
  });

  it("an edit still waiting to be saved is taken back in the page: nothing is sent", () => {
    const t = tables();
    const d = undo(setEnemy(emptyDrafts(), t, 17, { hpBase: 555 }))!;
    expect(saveAll(d, t).calls).toEqual([]);
    expect(shownEnemy(d, t.enemies[0]).hpBase).toBe(0);
    // Redone, it is sent as a redo, measured from the value the undo left.
    expect(redo(d)!.pending.get("enemy:17")).toEqual({ hpBase: { read: 0, want: 555, undo: true } });
  });

  it("an undo while the edit is being saved is a save of its own, measured from the value being saved", () => {
    const t = tables();
    const d = undo(startSending(setEnemy(emptyDrafts(), t, 17, { hpBase: 555 }), () => true).drafts)!;
    expect(d.pending.get("enemy:17")).toEqual({ hpBase: { read: 555, want: 0, undo: true } });
    expect(shownEnemy(d, t.enemies[0]).hpBase).toBe(0);
  });

  it("names the fields in a notice: kept by a save, left by an undo", () => {
    expect(fieldName("enemy:17", "hpBase")).toBe("enemy/17 HP base");
    expect(fieldName("item:1", "price")).toBe("item 1 price");
    expect(clashNotice(["enemy/17 HP base"], false)).toEqual({
      title: "Your edit is kept over an agent's",
      body: "An agent changed enemy/17 HP base while your edit waited to save; your value is saved over it.",
    });
    expect(clashNotice(["enemy/17 level", "a", "b", "c", "d"], true)).toEqual({
      title: "An agent's edit is left in place",
      body: "An agent changed enemy/17 level, a, b, c +1 since your edit, so it is left as the agent saved it.",
    });
  });
});

describe("labels", () => {
  it.each([
    [0xffffffff, "any"],
    [1 << 3, "03 only"],
    [(1 << 3) | (1 << 12), "03·12"],
    [0b111, "3 arenas"],
  ])("arena mask %i is %s", (mask, label) => expect(arenaLabel(mask)).toBe(label));
  it("story battles are hexadecimal areas", () => {
    expect([areaLabel(65), areaLabel(0x11e)]).toEqual(["65", "0x11E"]);
  });
  it("key items are named 500 and up; a drop names its remapped item", () => {
    const t = tables();
    expect(itemById(t, 500)?.name).toBe("Key 0");
    expect(itemById(t, 516)?.name).toBe("Key 16");
    expect(dropItem(t, 0)).toBeNull();
    expect(dropItem(t, 2)).toEqual({ id: 2, name: "Tonic" });
    expect(dropItem(t, 9)).toBeNull();
  });
  it("names six of eight also-changed records and counts the rest", () => {
    expect(alsoChangedTitle(["a", "b", "c", "d", "e", "f", "g", "h"])).toBe("Also changed: a, b, c, d, e, f +2");
    expect(alsoChangedTitle(["a"])).toBe("Also changed: a");
  });
});

describe("party growth", () => {
  const rule = { picks: 3, cases: ["atk", "def", "spd", "pp", "atk", "def", "spd"], verified: true };
  it("names the rule by stat in the order of its first case", () => {
    expect(ruleText(rule)).toBe("3 picks of rand() % 7 → ATK 2 : DEF 2 : SPD 2 : PP stat 1");
  });
  it("lists the table's levels from the template's own", () => {
    expect(listedLevels(1).slice(0, 3)).toEqual([1, 2, 3]);
    expect(listedLevels(12).slice(0, 4)).toEqual([12, 15, 20, 25]);
    expect(listedLevels(12).at(-1)).toBe(99);
  });
  it("the Knight at level 1 reaches at level 2 HP 27 (26–28), ATK 8 (7–9), DEF 9 (8–10)", () => {
    const knight = { level: 1, maxHp: 18, maxPp: 5, atk: 6, def: 7, spd: 5, ppStat: 3, luck: 128 };
    const [, two] = growByOdds(knight, rule, 2);
    expect([spreadText(two.maxHp), spreadText(two.atk), spreadText(two.def), spreadText(two.maxPp), spreadText(two.spd)]).toEqual([
      "27 26–28",
      "8 7–9",
      "9 8–10",
      "9 9–10",
      "7 6–8",
    ]);
    const [one] = growByOdds(knight, rule, 1);
    expect(spreadText(one.maxHp)).toBe("18");
  });
});

describe("shops", () => {
  it("says who keeps the old list", () => {
    expect(shopShareText(5, [2, 7], true)).toBe("Shop 5 gets its own copy of the list; shops 2, 7 keep the old one.");
    expect(shopShareText(5, [2], true)).toBe("Shop 5 gets its own copy of the list; shop 2 keeps the old one.");
    expect(shopShareText(5, [2], false)).toBe("The list is shop 2's too: they change with it.");
  });
  it("counts the pool over distinct lists, a split list as one more", () => {
    const shops = tables().shops.shops; // lists at 100 (2 items, shared by 4 and 5) and 200 (1 item)
    expect(shopPoolUse(shops, 6, [2], false)).toBe(3 + 2);
    expect(shopPoolUse(shops, 4, [1, 2, 3], false)).toBe(4 + 2);
    expect(shopPoolUse(shops, 4, [1, 2, 3], true)).toBe(3 + 2 + 4);
  });
});

describe("toys", () => {
  it.each([
    [0x44, "0x44 heal (variant)"],
    [0x41, "0x41 damage (variant)"],
    [0x20, "0x20"],
    [0x01, "0x01 damage"],
    [0x28, "0x28 nothing (no code)"],
  ])("effect %i is %s", (e, label) => expect(toyEffectLabel(e)).toBe(label));
  it("sets the kind's nibbles apart", () => {
    expect(withAttackPath(0x22, true)).toBe(0x21);
    expect(withKindHigh(0x21, 0x10)).toBe(0x11);
    expect(withAttackPath(0x21, false)).toBe(0x20);
  });
});

describe("toy list sorting", () => {
  const phase = (name: string, effect: number) => ({ name, effect, flag: 0, attr: 0, resist: 0, status: 0, target: 0, min: 0, max: 0, timing: 4, kind: 0 });
  const file = (asset: string, name: string, effect: number) => ({ asset, phases: [phase(name, effect)], dims: [1, 2, 3] });
  const row = (n: number, name: string, pp: number, maxHp: number, category: number, desc: string, f: ReturnType<typeof file> | null) => ({
    row: n, name, pp, hp: maxHp, maxHp, rowByte: n, category, flags: 0, target: 0, fx: 0, desc, file: f,
  });
  const lines = toyLines(
    [
      row(0, "Zap", 4, 30, 7, "Hits all", file("toy/0", "Bolt", 1)),
      row(1, "Aid", 9, 10, 6, "", file("toy/1", "Mend", 4)),
      row(2, "Mum", 2, 50, 8, "Quiet", null),
    ],
    [file("toy/72", "Aardvark", 0x01), file("toy/73", "Zebra", 0x44)],
  );
  it("lists the roster rows, then the unlisted files numbered on from the roster", () => {
    expect(lines.map((l) => [l.sel, l.row?.row ?? null, l.file?.asset ?? null])).toEqual([
      [0, 0, "toy/0"],
      [1, 1, "toy/1"],
      [2, 2, null],
      [3, null, "toy/72"],
      [4, null, "toy/73"],
    ]);
  });
  it.each([
    ["row", "asc", [0, 1, 2]],
    ["row", "desc", [2, 1, 0]],
    ["name", "asc", [1, 2, 0]],
    ["pp", "desc", [1, 0, 2]],
    ["hp", "asc", [1, 0, 2]],
    ["category", "asc", [0, 2, 1]],
    // A roster row without a key follows the others, still before the unlisted files.
    ["ability", "asc", [0, 1, 2]],
    ["ability", "desc", [1, 0, 2]],
    ["effect", "desc", [1, 0, 2]],
    ["desc", "asc", [0, 2, 1]],
  ] as const)("by %s %s orders the roster rows only", (column, dir, rows) => {
    const sorted = sortRows(lines, (l) => toySortKey(l, column), dir);
    expect(sorted.map((l) => l.sel)).toEqual([...rows, 3, 4]);
  });
});

describe("enemy sequences and scripts", () => {
  it.each([
    [[0, 24, 96, 0, 0, 0, 0, 0, 0, 0, 0, 0], [0, 12, 40, 80, 0, 0], "seq 0 24 96 · script 0 12 40…", 3],
    [[0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0], [0, 0, 0, 0, 0, 0], "seq 0 · script 0 0 0…", 1],
    [[1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12], [5, 6, 7, 8, 9, 10], "seq 1 2 3 4 5 6 7 8 9 10 11 12 · script 5 6 7…", 12],
    [[7, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0], [3, 0, 0, 0, 0, 0], "seq 7 0 9 · script 3 0 0…", 3],
  ])("%j %j reads %s", (seq, scr, line, count) => {
    expect(seqScriptLine(seq, scr)).toBe(line);
    expect(trimmedSeq(seq)).toHaveLength(count);
  });
});

describe("an enemy's bytes the form leaves alone", () => {
  const base = MOCK_DATA.enemies[0];
  it.each([
    [{ unk16: 4660, unk18: 7, unk19: 255, unk22: 43707, unk24: 0 }, "unknown +0x16 4660 · +0x18 7 · +0x19 255 · +0x22 43707 · +0x24 0 · edit in raw mode"],
    [{ unk16: undefined, unk18: 1, unk19: 2, unk22: 3, unk24: 4 }, "unknown +0x16 ? · +0x18 1 · +0x19 2 · +0x22 3 · +0x24 4 · edit in raw mode"],
  ])("%j reads %s", (bytes, line) => expect(unknownBytesLine({ ...base, ...bytes })).toBe(line));
});

describe("encounters", () => {
  it("an emptied candidate takes its partner and the others move up", () => {
    expect(withCandidate([[5, 6], [7, 0], [8, 9], [0, 0], [0, 0]], 0, 0, 0)).toEqual([[7, 0], [8, 9], [0, 0], [0, 0], [0, 0]]);
    expect(withCandidate([[5, 6], [0, 0], [0, 0], [0, 0], [0, 0]], 1, 0, 3)).toEqual([[5, 6], [3, 0], [0, 0], [0, 0], [0, 0]]);
  });
  it("counts each misfitting occurrence", () => {
    const mask = (id: number) => (id === 5 ? 1 << 2 : 0xffffffff);
    expect(zoneMisfits([[5, 5], [5, 0], [6, 0], [0, 0], [0, 0]], 4, mask)).toEqual([5, 5, 5]);
    expect(zoneMisfits([[5, 5]], 2, mask)).toEqual([]);
  });
  it("knows scripted outcomes and solo battles", () => {
    expect([0x11e, 0x124, 0x125].map(scriptedOutcome)).toEqual([true, false, true]);
    expect([isSoloBattle(0x103, null), isSoloBattle(0x108, null), isSoloBattle(0x108, 1), isSoloBattle(0x103, 0)]).toEqual([true, false, true, false]);
    expect(formationCount([[5, 2], [0, 3], [6, 1]])).toBe(2);
  });
});

describe("balance checks", () => {
  it("names the mask, weights, drops, level and boss areas in order", () => {
    const t = tables();
    const e = enemy(17, { mask: 1 << 4, w: [60, 40, 0, 0, 0, 0], wl: [40, 60, 0, 0, 0, 0], homes: [{ area: 264, arena: 3, module: 4 }, { area: 292, arena: 5, module: 4 }] });
    const f = { ...fieldsOf(e), dropA: 2, level: 120 };
    expect(balanceChecks(t, e, f).map((c) => [c.tone, c.text])).toEqual([
      ["warning", "Uses module-resident effects: only arenas 04 (mask 0x00000010). Placing it elsewhere jumps into unrelated code."],
      ["good", "Weights sum to 100 in both tables."],
      ["good", "Drop code 2 maps to item #2 (identity range 0–6)."],
      ["warning", "Level 120 is above 99; derived HP is clamped to 0x7FFF."],
      ["warning", "Boss-scaled in 0x108 (Knight + 4) when the Knight is above level 120. In 0x124 the level is Knight − 3 and the bonuses are zeroed. The calculator uses level 120; effect-specific code is not modelled."],
    ]);
  });
  it("warns of an empty weight table and says when no boss area is known", () => {
    const e = enemy(18, { homes: null });
    const texts = balanceChecks(tables(), e, fieldsOf(e)).map((c) => c.text);
    expect(texts).toContain("A weight table sums to 0: the game's choice of attack would then divide by zero.");
    expect(texts).toContain("No drop codes set.");
    expect(texts.at(-1)).toBe("No boss area known, so level 2 is used as is. Effect-specific code is not modelled.");
  });
});

describe("record numbers from the route", () => {
  it.each([
    ["0", 22, 0],
    ["5", 22, 5],
    ["261", 256, 261],
    [null, 22, 22],
    ["", 22, 22],
    ["-3", 22, 22],
    ["2.5", 22, 22],
    ["toy", 22, 22],
  ] as const)("%j with fallback %i opens %i", (value, fallback, expected) => {
    expect(routeRecord(value, fallback)).toBe(expected);
  });
});
