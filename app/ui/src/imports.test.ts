import { describe, expect, it } from "vitest";

// Every import between the pages' own files goes one way: a module never
// reaches itself again through what it imports. Type-only imports count too,
// since they tie the two files' meanings together just the same.

const nodeModule = (name: string): Promise<any> => import(/* @vite-ignore */ name);

const SOURCE = /\.(ts|tsx|mts)$/;

/** The relative specifiers a source file imports or re-exports, static or dynamic. */
function importedSpecifiers(source: string): string[] {
  const text = source.replace(/\/\*[\s\S]*?\*\//g, "").replace(/(^|[^:"'`])\/\/.*$/gm, "$1");
  const out: string[] = [];
  const patterns = [/\b(?:import|export)\b[^;"'`]*?\bfrom\s*["']([^"']+)["']/g, /\bimport\s*["']([^"']+)["']/g, /\bimport\s*\(\s*["']([^"']+)["']\s*\)/g];
  for (const re of patterns) for (const m of text.matchAll(re)) if (m[1].startsWith(".")) out.push(m[1].replace(/\?.*$/, ""));
  return out;
}

/** Joins a relative specifier to the folder of the file that names it ("a/b" + "../c" → "a/c"). */
function joined(from: string, spec: string): string {
  const parts = from.split("/").slice(0, -1);
  for (const p of spec.split("/")) {
    if (p === "..") parts.pop();
    else if (p !== ".") parts.push(p);
  }
  return parts.join("/");
}

/** The file a specifier names among `files`, as a bundler resolves it; null for anything else (styles, JSON, pictures). */
function resolved(files: ReadonlySet<string>, from: string, spec: string): string | null {
  const base = joined(from, spec);
  for (const c of [base, `${base}.ts`, `${base}.tsx`, `${base}.mts`, `${base}/index.ts`, `${base}/index.tsx`]) if (files.has(c) && SOURCE.test(c)) return c;
  return null;
}

/** Each group of files that import one another round a circle (strongly connected, two or more files, or one importing itself), sorted. */
function importCircles(sources: ReadonlyMap<string, string>): string[][] {
  const files = new Set(sources.keys());
  const edges = new Map<string, string[]>();
  for (const [file, text] of sources) edges.set(file, importedSpecifiers(text).flatMap((s) => resolved(files, file, s) ?? []));
  // Tarjan's strongly connected components, iterative so a deep chain can't overflow the stack.
  const index = new Map<string, number>();
  const low = new Map<string, number>();
  const stack: string[] = [];
  const onStack = new Set<string>();
  const out: string[][] = [];
  let next = 0;
  for (const root of [...files].sort()) {
    if (index.has(root)) continue;
    const walk: { node: string; edge: number }[] = [{ node: root, edge: 0 }];
    index.set(root, next);
    low.set(root, next++);
    stack.push(root);
    onStack.add(root);
    while (walk.length > 0) {
      const top = walk[walk.length - 1];
      const targets = edges.get(top.node) ?? [];
      if (top.edge < targets.length) {
        const w = targets[top.edge++];
        if (!index.has(w)) {
          index.set(w, next);
          low.set(w, next++);
          stack.push(w);
          onStack.add(w);
          walk.push({ node: w, edge: 0 });
        } else if (onStack.has(w)) low.set(top.node, Math.min(low.get(top.node)!, index.get(w)!));
        continue;
      }
      walk.pop();
      if (walk.length > 0) {
        const parent = walk[walk.length - 1].node;
        low.set(parent, Math.min(low.get(parent)!, low.get(top.node)!));
      }
      if (low.get(top.node) !== index.get(top.node)) continue;
      const group: string[] = [];
      let w: string;
      do {
        w = stack.pop()!;
        onStack.delete(w);
        group.push(w);
      } while (w !== top.node);
      if (group.length > 1 || (edges.get(top.node) ?? []).includes(top.node)) out.push(group.sort());
    }
  }
  return out.sort((a, b) => a[0].localeCompare(b[0]));
}

describe("import circles", () => {
  it("finds what each file imports, however the import is written", () => {
    const text = [
      'import { a, type B } from "./a";',
      "import type {",
      "  C,",
      "  D,",
      '} from "../c";',
      'export { e } from "./e";',
      'export * from "./f";',
      'import "./side.css";',
      'const g = () => import("./g");',
      'import React from "react";',
      '// import { gone } from "./commented";',
      '/* import { gone } from "./commented-block"; */',
      'const url = "http://x.org/a";',
    ].join("\n");
    expect(importedSpecifiers(text).sort()).toEqual(["../c", "./a", "./e", "./f", "./g", "./side.css"]);
  });

  it("tells a circle from a chain, through type imports, folders and index files", () => {
    const cases: { name: string; files: Record<string, string>; circles: string[][] }[] = [
      { name: "a chain", files: { "a.ts": 'import { b } from "./b";', "b.ts": 'import { c } from "./c";', "c.ts": "export const c = 1;" }, circles: [] },
      { name: "two files through a type import", files: { "a.ts": 'import type { B } from "./b";', "b.ts": 'import { a } from "./a";' }, circles: [["a.ts", "b.ts"]] },
      {
        name: "three files across folders, one through an index",
        files: { "logic/a.ts": 'import { b } from "../pages/b";', "pages/b.tsx": 'import { c } from "../logic/c";', "logic/c/index.ts": 'export { a } from "../a";' },
        circles: [["logic/a.ts", "logic/c/index.ts", "pages/b.tsx"]],
      },
      { name: "a file importing itself", files: { "a.ts": 'import { a } from "./a";' }, circles: [["a.ts"]] },
      { name: "a style sheet and a package are no files of ours", files: { "a.tsx": 'import "./a.css";\nimport { b } from "b";', "b.ts": "" }, circles: [] },
      {
        name: "two separate circles",
        files: { "a.ts": 'import "./b";', "b.ts": 'import "./a";', "c.ts": 'import "./d";', "d.ts": 'import("./c");', "e.ts": 'import "./a";' },
        circles: [
          ["a.ts", "b.ts"],
          ["c.ts", "d.ts"],
        ],
      },
    ];
    for (const c of cases) expect(importCircles(new Map(Object.entries(c.files))), c.name).toEqual(c.circles);
  });

  it("none among the pages' sources", async () => {
    const fs = await nodeModule("node:fs");
    const root: URL = new URL("./", import.meta.url);
    const sources = new Map<string, string>();
    const walk = (dir: string) => {
      for (const e of fs.readdirSync(new URL(dir, root), { withFileTypes: true })) {
        const rel = `${dir}${e.name}`;
        if (e.isDirectory()) walk(`${rel}/`);
        else if (SOURCE.test(e.name) && !e.name.endsWith(".d.ts")) sources.set(rel, fs.readFileSync(new URL(rel, root), "utf8"));
      }
    };
    walk("");
    // The walk must have reached the pages, their logic and the renderer, or it proves nothing.
    for (const f of ["App.tsx", "pages/WorldEdit.tsx", "logic/worldEdit.ts", "render3d/index.ts"]) expect(sources.has(f), f).toBe(true);
    expect(importCircles(sources).map((c) => c.join(" ↔ "))).toEqual([]);
  });
});
