// What the House workbench works on in a plain browser, without the desktop
// application: the built-in presets and the four styles, read from the same
// files the core's presets and style table are tested against.

import type { HousePreset, HouseDesign, HouseStyle, PropEntry } from "./house";
import styleTable from "../../../tw-core/house/testdata/style_table.txt?raw";

const presetFiles = import.meta.glob<HouseDesign>("../../../tw-core/house/testdata/presets/*.min.json", { eager: true, import: "default" });

/** The presets by file name ("cottage"), in name order. */
export const SAMPLE_PRESETS: HousePreset[] = Object.entries(presetFiles)
  .map(([file, design]) => ({ id: file.replace(/^.*\//, "").replace(/\.min\.json$/, ""), design }))
  .sort((a, b) => a.id.localeCompare(b.id));

/** The styles' head rows ("key | name | town | chunk | pitch | top | shape") and their retail swatches. */
export function readStyleTable(text: string): HouseStyle[] {
  const styles: HouseStyle[] = [];
  for (const line of text.split("\n")) {
    if (line.startsWith("#") || !line.trim()) continue;
    const cells = line.split(" | ");
    if (cells.length === 7 && /^\d+$/.test(cells[3])) {
      const [key, name, town, chunk, pitch, top, shape] = cells;
      styles.push({ key, name, town, chunk: Number(chunk), pitch: Number(pitch), top: Number(top), shape: shape.trim() === "hip" ? "hip" : "gable", palettes: { roof: [], trim: [], walls: [] } });
      continue;
    }
    const swatch = /^(\S+) (roof|trim|walls) swatches$/.exec(cells[0]);
    const style = swatch && styles.find((s) => s.key === swatch[1]);
    if (style && swatch) style.palettes[swatch[2] as "roof" | "trim" | "walls"] = cells.slice(1).map((c) => ({ key: c.split(" ")[0] }));
  }
  return styles;
}

export const SAMPLE_STYLES: HouseStyle[] = readStyleTable(styleTable);

/**
 * The yard props, with the stock catalogue's names, in the yard props' order. Their footprints and polygon counts
 * are a likely size each: the desktop app cuts the real ones from the disc.
 */
export const SAMPLE_YARD_PROPS: PropEntry[] = (
  [
    ["well", "Well", 2, 2, 40],
    ["stone-well", "Stone well", 2, 2, 48],
    ["barrel", "Barrel", 1, 1, 10],
    ["barrels", "Two barrels", 2, 1, 20],
    ["tub", "Tub", 1, 1, 8],
    ["hay-cart", "Hay cart", 3, 2, 36],
    ["birdhouse", "Birdhouse", 1, 1, 12],
    ["signpost", "Signpost", 1, 1, 10],
    ["planter", "Brick planter", 2, 1, 14],
    ["flower", "Flower", 1, 1, 4],
    ["grass", "Grass tufts", 1, 1, 4],
    ["fern", "Small fern", 1, 1, 6],
    ["pine", "Pine", 1, 1, 16],
    ["rock", "Rock", 1, 1, 8],
    ["stumps", "Tree stumps", 2, 1, 12],
  ] as const
).map(([id, name, w, h, polygons]) => ({ id, name, w, h, polygons }));
