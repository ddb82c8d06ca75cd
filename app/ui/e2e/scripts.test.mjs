// The script edit commands from a page's own socket, against the usa-packs
// image (npc/3: actors 0 and 2 share one program, actor 1 runs another):
// read, check, stage, read back and restore; two stagings of one pack at
// once both land; without a project nothing stages.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk as ok, openFromWelcome, useEditorSession, waitForHeld, withPage } from "./harness.mjs";

const session = useEditorSession();

const source = (page, slot) => ok(page, "edits_script_source", { index: 3, slot });

describe("script edits", () => {
  test("with a disc and no project, programs read and check but don't stage", async () => {
    await withPage(session, "scripts-no-project", ["project_create"], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-packs"]);
      // The open finished; the project it goes on to create is held back.
      await waitForHeld(page, "project_create");
      const shown = await source(page, 2);
      assert.deepEqual(shown.slots, [0, 2]);
      assert.equal(shown.edited, false);
      assert.match(shown.dsl, /^\/\/ npc\/3 · actor 2 · D\+0x[0-9A-F]{4} · also runs for actor 0\n/);

      const checked = await ok(page, "edits_script_check", { index: 3, slot: 2, dsl: `${shown.dsl}say "Howdy"\n` });
      assert.deepEqual(checked.diagnostics, []);
      assert.equal(checked.plan.identical, false);
      assert.equal(checked.plan.newStrings, 1);
      const broken = await ok(page, "edits_script_check", { index: 3, slot: 2, dsl: "say (\n" });
      assert.equal(broken.plan, null);
      assert.equal(broken.diagnostics[0].severity, "error");

      // The tree form is checked the same way; a jump to a label it lacks is staging's sentence, at no line.
      const treeChecked = await ok(page, "edits_script_check_tree", { index: 3, slot: 2, tree: shown.tree });
      assert.deepEqual(treeChecked.diagnostics, []);
      assert.equal(treeChecked.plan.identical, true);
      const lost = await ok(page, "edits_script_check_tree", { index: 3, slot: 2, tree: [{ kind: "op", op: 0x2f, args: [{ kind: "label", name: "Gone" }], at: null }, ...shown.tree] });
      assert.equal(lost.plan, null);
      assert.deepEqual(lost.diagnostics.map((d) => [d.severity, d.line, d.code, d.message]), [["error", 0, "ASM_LABEL_UNKNOWN", "No label `Gone` in this program."]]);

      const refused = await callInPage(page, "edits_script_stage", { index: 3, slot: 2, dsl: shown.dsl });
      assert.deepEqual(refused, { ok: false, error: { code: "NO_PROJECT", message: "Open or create a project to save edits." } });
    });
  });

  test("a program stages, reads back and is restored; two stagings of one pack both land", async () => {
    await withPage(session, "scripts-staged", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-packs"]);
      await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: 60000 });

      const retail = await source(page, 0);
      const edited = `${retail.dsl}say "Howdy, stranger"\n`;
      const staged = await ok(page, "edits_script_stage", { index: 3, slot: 0, dsl: edited });
      assert.equal(staged.check.plan.identical, false);
      assert.equal(staged.source.edited, true);
      assert.equal(staged.source.at, staged.check.plan.at);
      assert.equal(staged.project.changedFiles, 1);
      assert.deepEqual(await source(page, 0), staged.source);
      assert.equal((await source(page, 2)).at, staged.source.at, "the sharing actor runs the new program too");

      const invalid = await callInPage(page, "edits_script_stage", { index: 3, slot: 0, dsl: "end\nsay (\n" });
      assert.equal(invalid.ok, false);
      assert.equal(invalid.error.code, "SCRIPT_INVALID");
      assert.match(invalid.error.message, /^Line 2: /);
      assert.deepEqual(await source(page, 0), staged.source, "a refused staging changed the pack");

      const restored = await ok(page, "edits_script_stage", { index: 3, slot: 2, dsl: null });
      assert.equal(restored.check.plan.identical, true);
      assert.equal(restored.check.plan.at, null);
      assert.equal(restored.source.edited, false);
      assert.equal(restored.project.changedFiles, 0);
      assert.deepEqual(await source(page, 0), retail);

      // Two actors with programs of their own, staged at the same moment.
      const other = await source(page, 1);
      const [zero, one] = await Promise.all([
        callInPage(page, "edits_script_stage", { index: 3, slot: 0, dsl: `${retail.dsl}say "From zero"\n` }),
        callInPage(page, "edits_script_stage", { index: 3, slot: 1, dsl: `${other.dsl}say "From one"\n` }),
      ]);
      assert.ok(zero.ok && one.ok, JSON.stringify([zero.error, one.error]));
      const [after0, after1] = [await source(page, 0), await source(page, 1)];
      assert.ok(after0.edited && after0.dsl.endsWith('say "From zero"\n'), after0.dsl);
      assert.ok(after1.edited && after1.dsl.endsWith('say "From one"\n'), after1.dsl);

      // The tree form stages the retail program back as well.
      const back = await ok(page, "edits_script_stage_tree", { index: 3, slot: 1, tree: null });
      assert.equal(back.source.edited, false);
      assert.equal(back.project.changedFiles, 1);
    });
  });
});
