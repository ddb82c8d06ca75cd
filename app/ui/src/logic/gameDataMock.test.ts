import { describe, expect, it } from "vitest";
import { editedKeys, fieldsOf, recordFor, shownEnemy, shownEnemyEdits, undo, withDrafts } from "./gameData";
import { MOCK_DATA, previewStart, SEED_EDITS } from "./gameDataMock";

describe("the browser preview's tables", () => {
  const t = MOCK_DATA;
  it("hold every table with the rows the page counts on", () => {
    expect(t.enemies.map((e) => e.id)).toEqual(Array.from({ length: 110 }, (_, i) => i + 2));
    expect(t.items).toHaveLength(215);
    expect(t.items.every((r, i) => r.id === i)).toBe(true);
    expect(t.toys.roster).toHaveLength(72);
    expect(t.toys.unlisted.map((f) => f.asset)).toEqual(["toy/72"]);
    expect(t.shops.shops).toHaveLength(23);
    expect(t.shops.poolUsed).toBeLessThanOrEqual(t.shops.poolSize);
    expect(t.encounters.zones).toHaveLength(244);
    expect(t.encounters.story.map((s) => s.id)).toEqual(Array.from({ length: 64 }, (_, i) => 256 + i));
    expect(t.growth.exp).toHaveLength(99);
    expect(t.growth.templates.map((r) => r.name)).toEqual(["Knight", "Baby"]);
  });

  it("aliased shops name each other", () => {
    const shop = (id: number) => t.shops.shops.find((s) => s.id === id)!;
    expect([shop(2).sharedWith, shop(5).sharedWith, shop(7).sharedWith, shop(4).sharedWith]).toEqual([[5, 7], [2, 7], [2, 5], []]);
  });

  it.each(["item:1", "drop:12", "shop:4", "toy:22", "abilities:22", "species:17", "zone:65", "story:256", "scripted:0", "template:0", "template:1"])(
    "names the record %s the page opens on",
    (key) => expect(recordFor(key, t)).not.toBeNull(),
  );

  it("starts with nothing edited but the seeded enemy, and one step that takes it back", () => {
    for (const table of ["item", "shop", "toy", "zone", "story", "species", "template"]) expect(editedKeys(table, withDrafts(t, new Map()), t, new Map()).size, table).toBe(0);
    const start = previewStart();
    const edited = shownEnemyEdits(start.drafts, start.project.enemies, start.retail.enemies);
    expect([...edited]).toEqual([[17, { hpBase: 6, chanceB: 51 }]]);
    const seventeen = start.project.enemies.find((e) => e.id === 17)!;
    const retail = fieldsOf(t.enemies.find((e) => e.id === 17)!);
    expect([retail.hpBase, retail.chanceB]).not.toEqual([6, 51]);
    const back = undo(start.drafts)!;
    expect(shownEnemy(back, seventeen)).toEqual(retail);
    expect([...SEED_EDITS.keys()]).toEqual([17]);
  });
});
