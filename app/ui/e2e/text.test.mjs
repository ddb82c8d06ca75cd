// The dialogue commands from a page's own socket and the Text page in
// Chromium, on the usa-text image (npc/3: the dialogue pack, sys/2: the
// system font) and the usa-packs image (no font): lines listed, a change
// priced and saved, read back and kept over a reload; a text edit and a
// script edit of one pack at once both kept; without a project a change
// still shows its dry run; an agent's edit of another line is kept when
// the page saves; a missing font says so under the preview.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { agentClient, toolJson } from "./agent_client.mjs";
import { callInPage, callOk as ok, freePort, openFromWelcome, useEditorSession, waitForHeld, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

const lineOf = async (page, plain) => (await ok(page, "npc_dialogue", { index: 3 })).find((l) => l.plain === plain);
const walk = (page, name) => walkAtWidths(page, `text-${name}`, [".text-packs", ".text-lines", ".text-editor"]);

describe("dialogue commands", () => {
  test("without a project: a stage is refused after its checks, a dry run answers, the page shows it", async () => {
    await withPage(session, "text-commands-no-project", ["project_create"], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-text"]);
      await waitForHeld(page, "project_create");
      const yes = await lineOf(page, "Yes");
      assert.equal(yes.speaker, "Hello there");
      const edits = { [yes.offset]: "Yes, and more" };
      const bad = await callInPage(page, "edits_text_stage", { index: 3, edits: { [yes.offset]: "a\tb" }, dryRun: false, base: {} });
      assert.equal(bad.ok, false);
      assert.equal(bad.error.code, "TEXT_BAD_CHAR");
      const refused = await callInPage(page, "edits_text_stage", { index: 3, edits, dryRun: false, base: {} });
      assert.deepEqual(refused, { ok: false, error: { code: "NO_PROJECT", message: "Open or create a project to save edits." } });
      const dry = await ok(page, "edits_text_stage", { index: 3, edits, dryRun: true, base: {} });
      assert.deepEqual(dry.lines.map((l) => [l.off, l.markup]), [[yes.offset, "Yes, and more"]]);
      assert.equal(dry.staged, false);
      assert.equal(dry.project, null);

      // The page: a change still shows its dry run, and says how to save.
      await page.evaluate((off) => (location.hash = `#/p/text?pack=3&offset=${off}`), yes.offset);
      const markup = page.getByLabel("Markup");
      await markup.waitFor({ timeout: MINUTE });
      await markup.fill("Yep");
      await page.getByText("Open or create a project to save edits.").waitFor({ timeout: MINUTE });
      await page.getByRole("list", { name: "Checks" }).getByText("Fits its slot: 4 of 4 B, written in place. No operand moves.").waitFor({ timeout: MINUTE });
      await walk(page, "no-project");
    });
  });

  test("staged, read back, put back; a text and a script edit of one pack at once both land", async () => {
    await withPage(session, "text-commands", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-text"]);
      await waitRoute(page, "/p/overview");
      const yes = await lineOf(page, "Yes");
      const staged = await ok(page, "edits_text_stage", { index: 3, edits: { [yes.offset]: "{box:3}Yes, and more" }, dryRun: false, base: {} });
      assert.equal(staged.staged, true);
      assert.equal(staged.project.changedFiles, 1);
      assert.equal(staged.report.relocated[0].off, yes.offset);
      const read = await ok(page, "edits_text_state", { index: 3 });
      assert.deepEqual(read.lines, staged.lines);
      assert.equal(read.lines[0].markup, "{box:3}Yes, and more");

      const script = (await ok(page, "edits_script_source", { index: 3, slot: 1 })).dsl;
      const [text, prog] = await Promise.all([
        callInPage(page, "edits_text_stage", { index: 3, edits: { [yes.offset]: "Both" }, dryRun: false, base: { [yes.offset]: "{box:3}Yes, and more" } }),
        callInPage(page, "edits_script_stage", { index: 3, slot: 1, dsl: `${script}say "Howdy"\n` }),
      ]);
      assert.ok(text.ok && prog.ok, JSON.stringify([text.error, prog.error]));
      assert.equal((await ok(page, "edits_text_state", { index: 3 })).lines.find((l) => l.off === yes.offset).markup, "Both");
      assert.match((await ok(page, "edits_script_source", { index: 3, slot: 1 })).dsl, /say "Howdy"\n$/);

      await ok(page, "edits_script_stage", { index: 3, slot: 1, dsl: null });
      const back = await ok(page, "edits_text_stage", { index: 3, edits: {}, dryRun: false, base: { [yes.offset]: "Both" } });
      assert.deepEqual(back.lines, []);
      assert.equal(back.staged, false);
      assert.equal(back.project.changedFiles, 0);
    });
  });
});

describe("the Text page", () => {
  test("from the side bar: a line edited, previewed, checked and saved; kept over a reload", async () => {
    await withPage(session, "text-page", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-text"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Text", exact: true }).click();
      await waitRoute(page, "/p/text");
      await page.getByRole("navigation", { name: "Packs" }).getByRole("button", { name: /^npc\/3 / }).click();
      const lines = page.getByRole("navigation", { name: "Lines" });
      await lines.getByRole("button", { name: /Yes$/ }).click();
      const markup = page.getByLabel("Markup");
      await markup.waitFor({ timeout: MINUTE });
      assert.equal(await markup.inputValue(), "Yes");
      await page.getByText(/^SYS14 8×12 · box y 164 · text \(72, 172\)/).waitFor({ timeout: MINUTE });
      const putBack = page.getByRole("button", { name: "Put back retail text" });
      assert.equal(await putBack.getAttribute("title"), "The line has its retail text.");
      const runs = page.getByRole("list", { name: "When each statement runs" }).getByRole("listitem");
      assert.equal(await runs.count(), 2);
      await walk(page, "line");

      // 25 characters: the retail maximum, and past the line's 4-byte slot.
      await markup.fill("Yes, that is the way out!");
      await page.getByText(/^Saved at D\+0x[0-9A-F]{4} \(end of the D-span\); its operands point there\.$/).waitFor({ timeout: MINUTE });
      const checks = page.getByRole("list", { name: "Checks" });
      await checks.getByText("p1 line 1 reaches the retail maximum (25/24).").waitFor({ timeout: MINUTE });
      await checks.getByText(/^Grows past its slot \(26 of 4 B\): appended at the D-span end and 2 operands repointed\.$/).waitFor({ timeout: MINUTE });
      await page.getByText(/^Loader cap 0x31000 · /).waitFor({ timeout: MINUTE });
      // The budget counts the sectors the staged pack takes, not retail's size plus the growth.
      const staged = (await ok(page, "project_manifest")).find((r) => r.id === "npc/3");
      assert.ok(staged, "npc/3 is staged");
      const budget = await page.getByText(/^Loader cap 0x31000 · /).textContent();
      assert.match(budget, new RegExp(` · ${Math.ceil(staged.currentBytes / 2048)} of 98 sectors \\(`), budget);
      await walk(page, "saved");
      // The edited line moved to the end of the D-span, and its statement still shows it: it is listed as in use.
      const inUse = async () => {
        const current = lines.locator('button[aria-current="true"] .text-speaker');
        assert.doesNotMatch(await current.innerText(), /^(orphan|no site)$/);
        assert.equal(await page.getByText(/^No script operand points at this string/).count(), 0);
      };
      await inUse();

      await page.reload();
      await markup.waitFor({ timeout: MINUTE });
      assert.equal(await markup.inputValue(), "Yes, that is the way out!");
      await page.waitForFunction(() => !document.querySelector(".text-lines .badge")?.textContent?.includes("unsaved"), null, { timeout: MINUTE });
      await inUse();

      await putBack.click();
      await page.getByText("Retail text restored").waitFor({ timeout: MINUTE });
      assert.equal(await markup.inputValue(), "Yes");
      // Back: the pack list, then the page that led here.
      await page.keyboard.press("Alt+ArrowLeft");
      await page.waitForFunction(() => location.hash === "#/p/text", null, { timeout: MINUTE });
      await page.keyboard.press("Alt+ArrowLeft");
      await waitRoute(page, "/p/overview");
    });
  });

  test("an agent's edit of another line, landing while the page holds a typed line, is kept when the page saves", async () => {
    await withPage(session, "text-with-agent", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-text"]);
      await waitRoute(page, "/p/overview");
      const port = await freePort();
      const configured = await ok(page, "agents_configure", { agents: { enabled: true, port, allowEdits: true } });
      assert.equal(configured.running, true);
      const client = await agentClient(port, "tw-e2e-text");
      try {
        await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Text", exact: true }).click();
        await page.getByRole("navigation", { name: "Packs" }).getByRole("button", { name: /^npc\/3 / }).click();
        await page.getByRole("navigation", { name: "Lines" }).getByRole("button", { name: /Yes$/ }).click();
        const markup = page.getByLabel("Markup");
        await markup.waitFor({ timeout: MINUTE });

        const bye = (await toolJson(client, "get_dialogue", { pack: 3, query: "bye" })).lines[0];
        const edited = await toolJson(client, "edit_dialogue", { pack: 3, lines: [{ offset: bye.offset, text: "Farewell" }] });
        assert.equal(edited.saved, true);

        await markup.fill("Yes, indeed");
        await page.getByText(/^Saved at D\+0x[0-9A-F]{4} \(end of the D-span\); its operands point there\.$/).waitFor({ timeout: MINUTE });
        await page.waitForFunction(() => !document.querySelector(".text-lines .badge")?.textContent?.includes("unsaved"), null, { timeout: MINUTE });

        const now = await toolJson(client, "get_dialogue", { pack: 3 });
        const texts = Object.fromEntries(now.lines.filter((l) => l.edited).map((l) => [l.offset, l.text]));
        assert.equal(texts[bye.offset], "Farewell");
        assert.ok(Object.values(texts).includes("Yes, indeed"), JSON.stringify(texts));

        // A page stage made from a layer read before the agent's next edit, of two lines, keeps
        // both: only the lines the page changed against the layer it read are taken.
        const read = await ok(page, "edits_text_state", { index: 3 });
        const layer = Object.fromEntries(read.lines.map((l) => [String(l.off), l.markup]));
        const hello = (await toolJson(client, "get_dialogue", { pack: 3, query: "hello" })).lines.find((l) => l.kind === "name");
        assert.ok(hello, "the speaker's name line");
        await toolJson(client, "edit_dialogue", {
          pack: 3,
          lines: [
            { offset: bye.offset, text: "So long" },
            { offset: hello.offset, text: "Hi there" },
          ],
        });
        const yesOff = Object.keys(layer).find((off) => layer[off] === "Yes, indeed");
        await ok(page, "edits_text_stage", { index: 3, edits: { ...layer, [yesOff]: "Yes, truly" }, dryRun: false, base: layer });
        const after = await toolJson(client, "get_dialogue", { pack: 3 });
        const kept = Object.fromEntries(after.lines.filter((l) => l.edited).map((l) => [l.offset, l.text]));
        assert.equal(kept[bye.offset], "So long");
        assert.equal(kept[hello.offset], "Hi there");
        assert.ok(Object.values(kept).includes("Yes, truly"), JSON.stringify(kept));
      } finally {
        await client.close();
        await ok(page, "agents_configure", { agents: { enabled: false, port, allowEdits: false } });
      }
    });
  });

  test("a disc without the system font says the preview can't be drawn", async () => {
    await withPage(session, "text-page-no-font", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-packs"]);
      await waitRoute(page, "/p/overview");
      const yes = await lineOf(page, "Yes");
      await page.evaluate((off) => (location.hash = `#/p/text?pack=3&offset=${off}`), yes.offset);
      await page.getByText("SYS14 (sys/2) could not be read").waitFor({ timeout: MINUTE });
      await walk(page, "no-font");
    });
  });

  test("an agent's link names the line by line=, as the pages' own links do by offset=", async () => {
    await withPage(session, "text-page-agent-link", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-text"]);
      await waitRoute(page, "/p/overview");
      const markup = page.getByLabel("Markup");
      for (const key of ["line", "offset"]) {
        for (const [plain, wanted] of [["Yes", "Yes"], ["Bye!", "Bye!"]]) {
          const line = await lineOf(page, plain);
          await page.evaluate(([k, off]) => (location.hash = `#/p/text?pack=3&${k}=${off}`), [key, line.offset]);
          await page.waitForFunction((want) => document.querySelector("textarea")?.value === want, wanted, { timeout: MINUTE });
        }
      }
      assert.equal(await markup.inputValue(), "Bye!");
    });
  });
});
