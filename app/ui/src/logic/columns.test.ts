import { describe, expect, test } from "vitest";
import { chooserLabel, columnWidths, fitByRank, fitColumns, NO_CHOICE, toggleColumn, type ColumnChoice, type ColumnSpec } from "./columns";

const COLUMNS: ColumnSpec[] = [
  { id: "edited", label: "", min: 22, always: true },
  { id: "id", label: "ID", min: 70, always: true },
  { id: "name", label: "Name", min: 110 },
  { id: "lba", label: "LBA", min: 64 },
  { id: "sectors", label: "Sectors", min: 64 },
  { id: "cap", label: "Loader cap", min: 84 },
  { id: "alias", label: "Alias", min: 70 },
];

describe("fitting columns to the room", () => {
  test.each([
    // room, choice, shown, without room
    [600, NO_CHOICE, ["edited", "id", "name", "lba", "sectors", "cap", "alias"], []],
    [420, NO_CHOICE, ["edited", "id", "name", "lba", "sectors", "cap"], ["alias"]],
    [340, NO_CHOICE, ["edited", "id", "name", "lba", "sectors"], ["cap", "alias"]],
    // Picked columns claim room first, the latest pick before the others.
    [340, { off: [], picked: ["alias"] }, ["edited", "id", "name", "lba", "alias"], ["sectors", "cap"]],
    // A narrower column still takes what room is left after a wider one couldn't.
    [340, { off: [], picked: ["cap", "alias"] }, ["edited", "id", "lba", "cap", "alias"], ["name", "sectors"]],
    // The marker and the id stay, even with no room at all.
    [10, NO_CHOICE, ["edited", "id"], ["name", "lba", "sectors", "cap", "alias"]],
  ] as [number, ColumnChoice, string[], string[]][])("%i px, %o", (room, choice, shown, noRoom) => {
    const fit = fitColumns(COLUMNS, choice, room);
    expect(fit.shown).toEqual(shown);
    expect(fit.noRoom).toEqual(noRoom);
    // Every column is shown, off, or waiting for room: none is lost.
    expect([...fit.shown, ...fit.noRoom, ...fit.off].sort()).toEqual(COLUMNS.map((c) => c.id).sort());
  });

  test("a column turned off leaves its room to the others; the id can't be turned off", () => {
    const fit = fitColumns(COLUMNS, { off: ["name", "id", "gone"], picked: [] }, 340);
    expect(fit).toEqual({ shown: ["edited", "id", "lba", "sectors", "cap"], noRoom: ["alias"], off: ["name"] });
  });
});

describe("the column chooser", () => {
  test("reaches every hidden column in one click, and turns a shown one off", () => {
    let choice: ColumnChoice = NO_CHOICE;
    let fit = fitColumns(COLUMNS, choice, 340);
    expect(chooserLabel(fit)).toBe("Columns · 2 hidden");
    for (const id of ["alias", "cap"]) {
      choice = toggleColumn(choice, fit, id);
      fit = fitColumns(COLUMNS, choice, 340);
      expect(fit.shown).toContain(id);
    }
    expect(fit.noRoom).toEqual(["name", "sectors"]);
    choice = toggleColumn(choice, fit, "lba");
    fit = fitColumns(COLUMNS, choice, 340);
    expect(fit.off).toEqual(["lba"]);
    expect(fit.shown).toEqual(["edited", "id", "sectors", "cap", "alias"]);
    choice = toggleColumn(choice, fit, "lba");
    expect(fitColumns(COLUMNS, choice, 340).shown).toContain("lba");
    expect(chooserLabel(fitColumns(COLUMNS, NO_CHOICE, 600))).toBe("Columns");
  });
});

describe("column widths", () => {
  const shown = [
    { id: "id", label: "ID", min: 70, width: 100 },
    { id: "cap", label: "Loader cap", min: 100, width: 100 },
  ];
  test("every column gets its narrowest, and the rest of the room by preference", () => {
    expect(columnWidths(shown, 170)).toEqual([70, 100]);
    expect(columnWidths(shown, 370)).toEqual([170, 200]);
    expect(columnWidths(shown, 370, { id: 300 })).toEqual([220, 150]);
    // Less room than the narrowest widths: they stay, the table is cut rather than squeezed.
    expect(columnWidths(shown, 100)).toEqual([70, 100]);
  });
});

describe("columns left out by their rank", () => {
  const cols = [
    { id: "id", width: 40 },
    { id: "name", width: 120 },
    { id: "kind", width: 80, drop: 2 },
    { id: "note", width: 160, drop: 1 },
    { id: "price", width: 60, drop: 2 },
  ];
  test.each([
    [460, ["id", "name", "kind", "note", "price"]],
    [459, ["id", "name", "kind", "price"]],
    [300, ["id", "name", "kind", "price"]],
    [299, ["id", "name", "kind"]],
    [239, ["id", "name", "price"]],
    [219, ["id", "name"]],
    [10, ["id", "name"]],
  ])("%i px show %j", (room, ids) => {
    expect([...fitByRank(cols, room)].sort()).toEqual([...ids].sort());
  });
});
