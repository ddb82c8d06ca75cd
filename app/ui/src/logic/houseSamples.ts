// What the House workbench works on in a plain browser, without the desktop
// application: the built-in presets and the four styles, read from the same
// files the core's presets and style table are tested against.

import type { HousePreset, HouseDesign, HouseStyle } from "./house";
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
