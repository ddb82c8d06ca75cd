import { describe, expect, test } from "vitest";
import { furnitureWhy, house3dWhy, houseSaveWhy, kitSaveWhy, stockPicturesNote, stockWhy, stylesWhy } from "./missingData";

const NO_PAGE = { code: "CHUNK_BAD_TIM", message: "No texture page (TIM) at 0x2e000." };
const NO_PAGE_DETAILS = "CHUNK_BAD_TIM · No texture page (TIM) at 0x2e000.";
const CODE = /\b[A-Z][A-Z0-9]*(?:_[A-Z0-9]+)+\b/;
const pine = { name: "Pine pair", chunk: 78 };

describe("what the disc lacks, in plain words", () => {
  // Each place says what can't be seen and what still works; the back end's words go on the details line.
  test.each([
    ["3D view outside", house3dWhy(NO_PAGE, false), /^The 3D view can't draw the house: .*texture page.* still work/],
    ["3D view inside", house3dWhy(NO_PAGE, true), /^The 3D view can't draw the inside: .*inside finishes.* still work/],
    ["game camera", house3dWhy(NO_PAGE, false, "The game camera view"), /^The game camera view can't draw the house/],
    ["colours of your own", stylesWhy(NO_PAGE), /Colours of your own .* can't be made; the design keeps the colours it has\.$/],
    ["saving a house", houseSaveWhy(NO_PAGE), /can't be built: .*texture page.*Export still writes it to a file\.$/],
    ["the furniture", furnitureWhy(NO_PAGE), /^The furniture can't be cut: .*texture page.* still work\.$/],
    ["saving a kit item", kitSaveWhy(NO_PAGE, 323), /chunk 323 has no texture page\. The chunk's placements stay as they are/],
    ["a stock picture", stockWhy(NO_PAGE, pine), /^This disc's chunk 78 has no texture page .*“Pine pair” can't be cut from it\.$/],
  ])("%s", (_, why, sentence) => {
    expect(why.message).toMatch(sentence);
    expect(why.message).not.toMatch(CODE);
    expect(why.message).not.toContain("0x2e000");
    expect(why.details).toBe(NO_PAGE_DETAILS);
  });

  test.each([
    [{ code: "SECTOR_OUT_OF_RANGE", message: "sector 41532 is past the end of the image (41532 sectors)" }, "This disc's chunk 78 can't be read, so “Pine pair” can't be cut from it.", "SECTOR_OUT_OF_RANGE · sector 41532 is past the end of the image (41532 sectors)."],
    [{ code: "PREFAB_EMPTY", message: "No prop is centred in that area." }, "This disc's chunk 78 has nothing where “Pine pair” is cut from.", "PREFAB_EMPTY · No prop is centred in that area."],
    [{ code: "STOCK_EMPTY", message: "No piece of chunk 78's rooms stands at cells 1..2 × 3..4." }, "This disc's chunk 78 has nothing where “Pine pair” is cut from.", "STOCK_EMPTY · No piece of chunk 78's rooms stands at cells 1..2 × 3..4."],
    [{ code: "NO_DISC", message: "No disc is open." }, "No disc is open.", "NO_DISC"],
  ])("a stock item's %o", (error, message, details) => {
    expect(stockWhy(error, pine)).toEqual({ message, details });
  });

  test("other failures keep their own sentence, the code on the details line", () => {
    const other = { code: "HOUSE_BAD", message: "the plan has no wing" };
    for (const why of [house3dWhy(other, false), houseSaveWhy(other), kitSaveWhy(other, 1)]) expect(why).toEqual({ message: "The plan has no wing.", details: "HOUSE_BAD" });
    expect(stylesWhy(other)).toEqual({ message: "The styles couldn't be read from the disc. The plan has no wing.", details: "HOUSE_BAD" });
  });

  test("the Library's note counts the pictures and lists each failure once", () => {
    expect(stockPicturesNote(0, [])).toBeNull();
    expect(stockPicturesNote(1, [NO_PAGE_DETAILS])?.message).toMatch(/^1 stock item has no picture: this disc lacks what it is cut from/);
    const note = stockPicturesNote(3, [NO_PAGE_DETAILS, "PREFAB_EMPTY · No prop is centred in that area.", NO_PAGE_DETAILS]);
    expect(note?.message).toMatch(/^3 stock items have no picture: .* Every item with a picture can still be added and placed\.$/);
    expect(note?.details).toBe(`${NO_PAGE_DETAILS}\nPREFAB_EMPTY · No prop is centred in that area.`);
  });
});
