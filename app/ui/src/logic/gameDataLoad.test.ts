import { describe, expect, it } from "vitest";
import { CommandError } from "../ipc/errors";
import type { Tables } from "./gameData";
import { askTables, commandsOfEdit, loadGameData, withReplies, type Ask, type RetailKeep } from "./gameDataLoad";
import { MOCK_DATA } from "./gameDataMock";

const COMMANDS = ["data_enemies", "data_items", "data_toys", "data_shops", "data_encounters", "data_growth"];

/** The replies of a set of tables, as the data commands give them. */
function replies(t: Tables): Record<string, unknown> {
  return {
    data_enemies: t.enemies,
    data_items: { items: t.items, dropRemap: t.remap },
    data_toys: t.toys,
    data_shops: t.shops,
    data_encounters: t.encounters,
    data_growth: t.growth,
  };
}

/** The project differs from retail in one enemy's level and one item's price. */
const PROJECT: Tables = {
  ...MOCK_DATA,
  enemies: MOCK_DATA.enemies.map((e) => (e.id === 17 ? { ...e, level: 40 } : e)),
  items: MOCK_DATA.items.map((r) => (r.id === 1 ? { ...r, price: 999 } : r)),
};

/** A back end answering from the two table sets; `empty` lists "command" or "command retail" that answer nothing. */
function backEnd(opts: { empty?: string[]; fail?: string } = {}) {
  const asked: string[] = [];
  const ask: Ask = async (command, args) => {
    const name = args.retail ? `${command} retail` : command;
    asked.push(name);
    if (opts.fail === name) throw new CommandError("NO_DISC", "No disc is open.");
    if (opts.empty?.includes(name)) return null;
    return replies(args.retail ? MOCK_DATA : PROJECT)[command] as never;
  };
  return { ask, asked };
}

describe("loading the Game Data tables", () => {
  it("asks the retail copies once per visit and the project's tables on every load", async () => {
    const b = backEnd();
    const keep: RetailKeep = {};
    const first = await loadGameData(b.ask, keep);
    expect(b.asked.sort()).toEqual([...COMMANDS, ...COMMANDS.map((c) => `${c} retail`)].sort());
    expect(first.project.enemies.find((e) => e.id === 17)!.level).toBe(40);
    expect(first.retail.enemies.find((e) => e.id === 17)!.level).toBe(MOCK_DATA.enemies.find((e) => e.id === 17)!.level);
    expect(first.retail.items[1].price).toBe(MOCK_DATA.items[1].price);
    expect(first.project.items[1].price).toBe(999);
    b.asked.length = 0;
    const second = await loadGameData(b.ask, keep);
    expect(b.asked.sort()).toEqual([...COMMANDS].sort());
    expect(second.retail.items[1].price).toBe(MOCK_DATA.items[1].price);
  });

  it.each([
    ["a retail item table that answers nothing", ["data_items retail"], { items: 999, enemyLevel: "retail" }],
    ["retail enemies that answer nothing", ["data_enemies retail"], { items: "retail", enemyLevel: 40 }],
    ["both", ["data_growth retail", "data_enemies retail"], { items: 999, enemyLevel: 40 }],
  ] as const)("with %s the project's own tables stand in for them", async (_, empty, want) => {
    const b = backEnd({ empty: [...empty] });
    const { retail } = await loadGameData(b.ask, {});
    expect(retail.items[1].price).toBe(want.items === "retail" ? MOCK_DATA.items[1].price : want.items);
    expect(retail.enemies.find((e) => e.id === 17)!.level).toBe(want.enemyLevel === "retail" ? MOCK_DATA.enemies.find((e) => e.id === 17)!.level : want.enemyLevel);
  });

  it("fails naming the project tables that answered nothing", async () => {
    const b = backEnd({ empty: ["data_toys", "data_growth"] });
    await expect(loadGameData(b.ask, {})).rejects.toThrow("The editor answered nothing for the Quinder Toys, party growth.");
  });

  it("forgets the kept retail copies when a load fails, and asks for them again", async () => {
    const keep: RetailKeep = {};
    await loadGameData(backEnd().ask, keep);
    await expect(loadGameData(backEnd({ fail: "data_shops" }).ask, keep)).rejects.toMatchObject({ code: "NO_DISC" });
    const b = backEnd();
    await loadGameData(b.ask, keep);
    expect(b.asked.filter((c) => c.endsWith(" retail")).sort()).toEqual(COMMANDS.map((c) => `${c} retail`).sort());
  });
});

describe("asking again after a save", () => {
  it.each([
    // Item and toy texts share the EXE's text slots; the enemies' homes come from the encounters.
    ["item", ["data_items", "data_toys"]],
    ["toy", ["data_items", "data_toys"]],
    ["drop", ["data_items", "data_enemies"]],
    ["shop", ["data_shops"]],
    ["abilities", ["data_toys"]],
    ["zone", ["data_encounters", "data_enemies"]],
    ["story", ["data_encounters", "data_enemies"]],
    ["species", ["data_encounters", "data_enemies"]],
    ["behaviour", ["data_encounters", "data_enemies"]],
    ["scripted", ["data_encounters", "data_enemies"]],
    ["template", ["data_growth"]],
    ["enemy", ["data_enemies"]],
    ["unknown", COMMANDS],
  ])("an edit of %s asks %j", (table, commands) => {
    expect([...commandsOfEdit(table)].sort()).toEqual([...commands].sort());
  });

  it("asks only the named project tables and lays their replies over the tables, the others kept", async () => {
    const b = backEnd();
    const replies = await askTables(b.ask, ["data_items", "data_toys"]);
    expect(b.asked.sort()).toEqual(["data_items", "data_toys"]);
    const laid = withReplies(MOCK_DATA, replies);
    expect(laid).toEqual({ ...MOCK_DATA, items: PROJECT.items, remap: PROJECT.remap, toys: PROJECT.toys });
    expect(laid.items.find((r) => r.id === 1)?.price).toBe(999);
    // The tables no reply names stay the same objects, so nothing drawing them draws again.
    for (const k of ["enemies", "shops", "encounters", "growth"] as const) expect(laid[k]).toBe(MOCK_DATA[k]);
    // Each reply stands for its own table.
    const all = withReplies(MOCK_DATA, await askTables(b.ask, COMMANDS as never));
    expect(all).toEqual(PROJECT);
  });

  it("keeps every row a reply gives as it was, and the whole table when nothing in it changed", () => {
    const again = JSON.parse(JSON.stringify(MOCK_DATA.items)) as typeof MOCK_DATA.items;
    const same = withReplies(MOCK_DATA, [["data_items", { items: again, dropRemap: [...MOCK_DATA.remap] }]]);
    expect(same.items).toBe(MOCK_DATA.items);
    expect(same.remap).toBe(MOCK_DATA.remap);
    const toys = withReplies(MOCK_DATA, [["data_toys", JSON.parse(JSON.stringify(MOCK_DATA.toys))]]);
    expect(toys.toys).toBe(MOCK_DATA.toys);

    const priced = again.map((r) => (r.id === 2 ? { ...r, price: r.price + 1 } : r));
    const one = withReplies(MOCK_DATA, [["data_items", { items: priced, dropRemap: MOCK_DATA.remap }]]);
    expect(one.items).not.toBe(MOCK_DATA.items);
    expect(one.items).toEqual(priced);
    one.items.forEach((r, i) => (r.id === 2 ? expect(r).not.toBe(MOCK_DATA.items[i]) : expect(r).toBe(MOCK_DATA.items[i])));
    // A row more or less is a new table.
    const shorter = withReplies(MOCK_DATA, [["data_items", { items: again.slice(1), dropRemap: MOCK_DATA.remap }]]);
    expect(shorter.items).toEqual(again.slice(1));
  });

  it("fails naming a table that answered nothing", async () => {
    await expect(askTables(backEnd({ empty: ["data_encounters"] }).ask, ["data_encounters", "data_enemies"])).rejects.toThrow(
      "The editor answered nothing for the encounter tables.",
    );
    await expect(askTables(backEnd({ fail: "data_growth" }).ask, ["data_growth"])).rejects.toMatchObject({ code: "NO_DISC" });
  });
});
