import { describe, expect, test } from "vitest";

// The page logic's modules import one another one way: a module that a
// second one imports never imports it back, directly or through others.

/** Every module of this folder (tests left out) by its name, with its text. */
const sources: Record<string, string> = Object.fromEntries(
  Object.entries(import.meta.glob<string>(["./*.ts", "!./*.test.ts"], { query: "?raw", import: "default", eager: true })).map(([file, text]) => [file.replace(/^\.\/|\.ts$/g, ""), text]),
);

/** The modules of this folder each module imports (type imports too: they tie the modules as much). */
function importsOf(texts: Record<string, string>): Map<string, string[]> {
  const graph = new Map<string, string[]>();
  for (const [name, text] of Object.entries(texts)) {
    const deps = [...text.matchAll(/^\s*(?:import|export)\b[^;]*?\bfrom\s+"\.\/([^"/]+)"/gms)].map((m) => m[1].replace(/\.ts$/, ""));
    graph.set(name, [...new Set(deps)].filter((d) => d in texts));
  }
  return graph;
}

/** The circles of a graph: each group of two or more modules that reach one another, names sorted. */
function circles(graph: Map<string, string[]>): string[][] {
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const found: string[][] = [];
  const visit = (v: string) => {
    index.set(v, index.size);
    low.set(v, index.get(v)!);
    stack.push(v);
    onStack.add(v);
    for (const w of graph.get(v) ?? []) {
      if (!index.has(w)) {
        visit(w);
        low.set(v, Math.min(low.get(v)!, low.get(w)!));
      } else if (onStack.has(w)) low.set(v, Math.min(low.get(v)!, index.get(w)!));
    }
    if (low.get(v) !== index.get(v)) return;
    const group: string[] = [];
    let w: string;
    do {
      w = stack.pop()!;
      onStack.delete(w);
      group.push(w);
    } while (w !== v);
    if (group.length > 1) found.push(group.sort());
  };
  for (const v of graph.keys()) if (!index.has(v)) visit(v);
  return found.sort((a, b) => a[0].localeCompare(b[0]));
}

// Circles whose pages belong to other work (the World editor's and the
// House pages' logic): listed so that no new one comes in beside them.
const LEFT_FOR_THEIR_PAGES = [
  ["house", "houseInside"],
  ["placeTool", "worldEdit", "worldEditTriggers"],
];

describe("imports between the page logic's modules", () => {
  test("the finder sees a circle through a type import and one across three modules, and none in a line", () => {
    const graph = importsOf({
      edit: 'import { check } from "./check";\nimport type { Node } from "./tree";\n',
      tree: 'import { firstError, type Check } from "./edit";\n',
      check: "export const check = 1;\n",
      a: 'import { b } from "./b";\n',
      b: 'export { c } from "./c";\n',
      c: 'import { a } from "./a";\n',
      line: 'import { check } from "./check";\nimport { x } from "../ipc/x";\n',
    });
    expect(circles(graph)).toEqual([
      ["a", "b", "c"],
      ["edit", "tree"],
    ]);
  });

  test("the folder has no circle but those left for their pages", () => {
    expect(Object.keys(sources)).toContain("scriptEdit");
    expect(circles(importsOf(sources))).toEqual(LEFT_FOR_THEIR_PAGES);
  });
});
