// Actors a project added, on the Events page of the usa-scenes image (its
// npc/4, retail slots 0 to 4, serves chunk 2 and has room for added actors):
// a copy of actor 2 makes the pack read as changed, its program is shown
// with the header saying what it runs, edited, staged and read back, then
// read and edited by an agent over the MCP SDK while the page shows it; a
// scene added to the pack is opened from the Scenes page's "Open in Events"
// and given a line, and counts as a scene, not a door; removing an added
// actor before a scene keeps the scene on the Scenes page; putting a program
// back gives a copy its source's program again, while a spot that copies no
// actor says why it can't. The pages walked at 800, 1024 and 1280 px. On
// the World editor, the Place tool copies actor 2 to a cell of chunk 2 and
// then that copy: the list keeps the sources to copy again, the edits button
// counts the copies, and undo and redo take them back and on, also after the
// Overview and Back; a scene's director removed there is asked about first,
// said after, and brought back with its scene by Ctrl+Z after the Scenes
// page and Back, redone after the side bar's way back, and undone after a
// reload; after another hand's change of npc/4 and a reload, Redo is refused
// with the sentence that says why.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { agentClient, toolJson } from "./agent_client.mjs";
import { awayAndBack, callOk, freePort, inWindow, onMap, openFromWelcome, resizeTo, SCREENS, screenshot, undoOffers, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const walkEvents = (page, name) => walkAtWidths(page, `added-actors-${name}`, [".events-list", ".events-detail", ".events-script"], SCREENS);

/** Waits (a minute at most) until the World editor has drawn its map. */
const drawnMap = (page) => page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });

/** From the World map with chunk 2 chosen, its Edit chunk: the World editor on chunk 2, drawn. */
async function editChunk2(page) {
  await waitRoute(page, "/p/world");
  await page.getByRole("complementary", { name: "Chunk inspector" }).getByRole("heading", { name: "chunk 2" }).waitFor({ timeout: MINUTE });
  await page.getByRole("button", { name: "Edit chunk" }).click();
  await waitRoute(page, "/p/world/edit");
  await drawnMap(page);
}

/** Opens Scenes from the side bar and checks whether it lists npc/4's scene of actor 6. */
async function sceneListed(page, listed) {
  await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Scenes", exact: true }).click();
  await waitRoute(page, "/p/scenes");
  const scenes = page.getByRole("region", { name: "Scene list" });
  await scenes.getByRole("status").filter({ hasText: / in \d+ packs?\.$/ }).waitFor({ timeout: MINUTE });
  const row = scenes.getByRole("button", { name: /npc\/4 · actor 6 · chunk 2 · spot \(64, 96\)/ });
  assert.equal(await row.count(), listed ? 1 : 0, listed ? "the scene is listed again" : "the scene went with its director");
}

/** Waits (a minute at most) until the program's source field holds `has` and not `lacks`. */
async function waitForSource(page, { has, lacks }, what) {
  try {
    await page.waitForFunction(
      (want) => {
        const v = document.querySelector('textarea[aria-label="Program source"]')?.value ?? "";
        return v.length > 0 && (want.has === undefined || v.includes(want.has)) && (want.lacks === undefined || !v.includes(want.lacks));
      },
      { has, lacks },
      { timeout: MINUTE },
    );
  } catch (e) {
    const shown = await page.evaluate(() => document.querySelector('textarea[aria-label="Program source"]')?.value ?? null);
    assert.fail(`${what}: the field shows ${JSON.stringify(shown)} (${e.message})`);
  }
}

/** Waits until the program is checked with no problem found. */
const waitChecked = (page) =>
  page.waitForFunction(() => document.querySelector(".events-script-status")?.textContent?.startsWith("No problems found."), null, { timeout: MINUTE });

/** The program of the actor shown: it reads (no read error) and its source starts with `header`. */
async function programShows(page, header) {
  const program = page.getByRole("region", { name: "Program" });
  const text = program.getByLabel("Program source");
  await text.waitFor({ timeout: MINUTE });
  assert.equal(await page.getByText("Couldn’t read this actor’s program").count(), 0);
  const dsl = await text.inputValue();
  assert.ok(dsl.startsWith(header), dsl);
  return { program, text, dsl };
}

/** Adds a line to the program shown, checks and stages it; answers the source staged. */
async function stageLine(page, program, text, line) {
  await text.fill(`${await text.inputValue()}say "${line}"\n`);
  await waitChecked(page);
  await program.getByRole("button", { name: "Stage", exact: true }).click();
  await page.getByText("Program staged").first().waitFor({ timeout: MINUTE });
  await program.locator(".badge", { hasText: "edited" }).waitFor({ timeout: MINUTE });
  await waitForSource(page, { has: "· its own program at D+0x" }, "the staged program's header");
  return text.inputValue();
}

describe("added actors on the Events page", () => {
  test("a copy of actor 2: the pack reads as changed, its program is shown, staged and read back, and an agent edits it", async () => {
    await withPage(session, "added-actors-copy", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await waitRoute(page, "/p/overview");
      const added = await callOk(page, "edits_actor_add", { chunk: 2, from: 2, col: 64, row: 70, dir: 0 });
      assert.deepEqual([added.pack, added.slot], [4, 5]);

      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Events", exact: true }).click();
      await waitRoute(page, "/p/events");
      await page.getByRole("navigation", { name: "Event packs" }).getByRole("button", { name: /^npc\/4 / }).click();
      const detail = page.getByRole("region", { name: "Pack" });
      await detail.getByRole("heading", { name: "npc/4" }).waitFor({ timeout: MINUTE });
      const status = detail.locator(".events-edited");
      await status.waitFor({ timeout: MINUTE });
      assert.equal(await status.textContent(), "The project added 1 actor. Actors touched: 5.");
      assert.equal(await detail.getByText("no change found against retail").count(), 0);
      assert.equal(await detail.locator(".events-table tbody tr").count(), 6);

      await detail.locator(".events-table tbody tr").nth(5).click();
      await page.waitForFunction(() => location.hash.includes("actor=5"));
      const { program, text, dsl } = await programShows(page, "// npc/4 · actor 5 · added, a copy of actor 2 · runs actor 2's program; saving gives it its own\n");
      await waitChecked(page);
      await walkEvents(page, "copy");

      const saved = await stageLine(page, program, text, "Said by the copy");
      assert.match(saved, /^\/\/ npc\/4 · actor 5 · added, a copy of actor 2 · its own program at D\+0x[0-9A-F]{4}\n/);
      assert.ok(saved.endsWith('say "Said by the copy"\n'), saved);
      assert.notEqual(saved, dsl);
      assert.equal(saved, (await callOk(page, "edits_script_source", { index: 4, slot: 5 })).dsl);
      assert.equal(await status.textContent(), "The project added 1 actor. Actors touched: 5.");
      await walkEvents(page, "copy-staged");

      // The agent reads what the page staged and adds a line the page then shows.
      const port = await freePort();
      await callOk(page, "agents_configure", { agents: { enabled: true, port, allowEdits: true } });
      const client = await agentClient(port, "tw-e2e-added-actors");
      try {
        const got = await toolJson(client, "get_script", { pack: 4, actor: 5 });
        assert.equal(got.dsl, saved);
        assert.equal(got.edited, true);
        assert.deepEqual(got.sharedWith, [5]);
        const edited = await toolJson(client, "edit_script", { pack: 4, actor: 5, dsl: `${got.dsl}say "Said by the agent"\n` });
        assert.equal(edited.plan.identical, false);
        assert.deepEqual(edited.plan.slots, [5]);
        await waitForSource(page, { has: 'say "Said by the agent"' }, "the Events page after the agent's edit");
        assert.equal(await text.inputValue(), edited.saved);
        assert.equal((await toolJson(client, "get_script", { pack: 4, actor: 5 })).dsl, edited.saved);
      } finally {
        await client.close();
      }
    });
  });

  test("a scene added to npc/4, opened from the Scenes page, is given a line", async () => {
    await withPage(session, "added-actors-scene", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await waitRoute(page, "/p/overview");
      const made = await callOk(page, "scene_create", { req: { chunk: 2, x: 64, z: 96, tree: [], cue: 0 } });
      assert.equal(made.pack, 4);
      const slot = made.slot;

      await page.goto(`${session.editor.address}#/p/scenes?pack=4&slot=${slot}`);
      const scene = page.getByRole("region", { name: "Scene" });
      await scene.locator("p", { hasText: `npc/4 · actor ${slot} · chunk 2` }).waitFor({ timeout: MINUTE });
      await walkAtWidths(page, "added-actors-scenes", [".scenes-body", ".scene-detail"], SCREENS);
      await scene.getByRole("button", { name: "Open in Events" }).click();
      await waitRoute(page, "/p/events");
      await page.waitForFunction((s) => location.hash.includes("pack=4") && location.hash.includes(`actor=${s}`), slot);
      const { program, text } = await programShows(page, `// npc/4 · actor ${slot} · added, a copy of actor `);
      assert.match(await text.inputValue(), /^[^\n]* · its own program at D\+0x[0-9A-F]{4}\n/);
      await waitChecked(page);
      await walkEvents(page, "scene");

      const saved = await stageLine(page, program, text, "The scene's first line");
      assert.ok(saved.endsWith(`say "The scene's first line"\n`), saved);
      assert.equal(saved, (await callOk(page, "edits_script_source", { index: 4, slot })).dsl);
      const detail = page.getByRole("region", { name: "Pack" });
      // The scene's talk record counts as the scene, not as a door.
      assert.equal(await detail.locator(".events-edited").textContent(), `The project added 1 scene. Actors touched: ${slot}.`);
    });
  });

  test("a spot, a copy and a scene count as two actors and a scene, and the scene stays listed when the copy goes", async () => {
    await withPage(session, "added-actors-removal", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await waitRoute(page, "/p/overview");
      assert.equal((await callOk(page, "edits_spot_add", { chunk: 2, col: 64, row: 64, dir: 0, preset: { kind: "sign", line: "Keep out!" } })).slot, 5);
      assert.equal((await callOk(page, "edits_actor_add", { chunk: 2, from: 2, col: 64, row: 70, dir: 0 })).slot, 6);
      assert.equal((await callOk(page, "scene_create", { req: { chunk: 2, x: 64, z: 96, tree: [], cue: 0 } })).slot, 7);

      await page.goto(`${session.editor.address}#/p/events?pack=4`);
      const detail = page.getByRole("region", { name: "Pack" });
      const status = detail.locator(".events-edited");
      await status.waitFor({ timeout: MINUTE });
      assert.equal(await status.textContent(), "The project added 2 actors and 1 scene. Actors touched: 5, 6, 7.");
      await walkAtWidths(page, "added-actors-counts", [".events-list", ".events-detail"], SCREENS);

      // The copy goes: the scene's director moves down to slot 6 with its talk record.
      await callOk(page, "edits_actor_remove", { pack: 4, slot: 6 });
      await page.goto(`${session.editor.address}#/p/scenes`);
      const list = page.getByRole("region", { name: "Scene list" });
      const row = list.getByRole("button", { name: /npc\/4 · actor 6 · chunk 2 · spot \(64, 96\)/ });
      await row.waitFor({ timeout: MINUTE });
      await row.click();
      const change = page.getByRole("region", { name: "Change the scene" });
      await change.getByRole("button", { name: "Delete scene" }).waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => {
        const b = [...document.querySelectorAll('section[aria-label="Change the scene"] button')].find((e) => e.textContent === "Delete scene");
        return b !== undefined && !b.disabled;
      }, null, { timeout: MINUTE });
      assert.equal(await page.getByText("isn't a scene the project added").count(), 0);
    });
  });

  test("putting an added actor's program back: a copy runs actor 2's again, a spot that copies no actor says why it can't", async () => {
    await withPage(session, "added-actors-put-back", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await waitRoute(page, "/p/overview");
      const copy = await callOk(page, "edits_actor_add", { chunk: 2, from: 2, col: 60, row: 70, dir: 0 });
      const spot = await callOk(page, "edits_spot_add", { chunk: 2, col: 66, row: 64, dir: 0, preset: { kind: "sign", line: "Keep out!" } });
      assert.deepEqual([copy.pack, spot.pack], [4, 4]);

      // The copy: the button names the program it gives back, off while the copy runs it.
      await page.goto(`${session.editor.address}#/p/events?pack=4&actor=${copy.slot}`);
      const { program, text } = await programShows(page, `// npc/4 · actor ${copy.slot} · added, a copy of actor 2 · runs actor 2's program; saving gives it its own\n`);
      const putBack = program.getByRole("button", { name: "Put back actor 2's program" });
      await waitChecked(page);
      assert.ok(await putBack.isDisabled());
      assert.equal(await program.getByRole("button", { name: "Put back the retail program" }).count(), 0, "an added actor has no retail program");
      assert.ok(await program.getByText("This actor already runs actor 2's program.", { exact: true }).isVisible(), "the reason is on the page");
      // The actors' box scrolls by itself while a program is open; the picked row is in it, at each size.
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await page.goto(`${session.editor.address}#/p/events?pack=4&actor=2`);
        await page.goto(`${session.editor.address}#/p/events?pack=4&actor=${copy.slot}`);
        await page.locator(".events-table tbody tr.is-selected td").first().waitFor({ timeout: MINUTE });
        const seen = await page.locator(".events-actors").evaluate((box) => {
          const row = box.querySelector("tr.is-selected").getBoundingClientRect();
          const head = box.querySelector("thead").getBoundingClientRect();
          const b = box.getBoundingClientRect();
          return row.top >= head.bottom - 1 && row.bottom <= b.top + box.clientHeight + 1;
        });
        assert.ok(seen, `the picked actor's row is out of its box at ${width}×${height}`);
      }
      await walkEvents(page, "put-back-copy");

      await stageLine(page, program, text, "Said before going back");
      assert.ok(await putBack.isEnabled());
      assert.equal(await program.getByText("This actor already runs actor 2's program.").count(), 0);
      await putBack.click();
      await page.getByText(`Actor ${copy.slot} runs actor 2's program again`).waitFor({ timeout: MINUTE });
      await waitForSource(page, { has: "runs actor 2's program; saving gives it its own", lacks: "Said before going back" }, "the copy put back");
      const [back, two] = [await callOk(page, "edits_script_source", { index: 4, slot: copy.slot }), await callOk(page, "edits_script_source", { index: 4, slot: 2 })];
      assert.equal(back.at, two.at, "the copy runs actor 2's program");
      assert.deepEqual(back.added, { source: 2, spot: false });
      assert.equal(await page.getByText("Retail program restored").count(), 0);
      await waitChecked(page);
      assert.ok(await putBack.isDisabled());
      await walkEvents(page, "put-back-copy-done");

      // The sign spot copies no actor: it has only its own program, and the page says so.
      await page.goto(`${session.editor.address}#/p/events?pack=4&actor=${spot.slot}`);
      const shown = await programShows(page, `// npc/4 · actor ${spot.slot} · added examine spot · runs as the Knight's · its own program at D+0x`);
      const off = shown.program.getByRole("button", { name: "Put back a copied program" });
      assert.ok(await off.isDisabled());
      const reason = "This examine spot copies no actor, so it has no other program to go back to: change its own program instead.";
      assert.equal(await off.getAttribute("title"), reason);
      assert.ok(await shown.program.getByText(reason, { exact: true }).isVisible());
      await walkEvents(page, "put-back-spot");
    });
  });
});

describe("added actors on the World editor", () => {
  test("copies placed on chunk 2: a copy of the copy, the list keeps the source, undo and redo take them back and on after the Overview and Back, at each size", async () => {
    await withPage(session, "added-actors-world", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await waitRoute(page, "/p/overview");
      await callOk(page, "project_create", { name: "Added on the map" });
      await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
      await page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
      await resizeTo(page, 1280, 800);
      const list = page.getByRole("navigation", { name: "Actors" });
      // Each row: the slot and name, then what it is or what the project did ("party", "added").
      const rows = () => list.locator(".we-actor").evaluateAll((bs) => bs.map((b) => [...b.children].map((c) => c.textContent.replace(/\s+/g, " ").trim()).filter(Boolean).join(" · ")));
      const badge = (n) => page.getByRole("button", { name: n === 1 ? "1 edit" : `${n} edits`, exact: true });
      const retail = ["00 Knight · party", "01 Baby · party", "02 object", "03 object", "04 examine spot"];

      // npc/4's actors 2 to 4 are at home on chunk 2, the chunk the pack serves: all are listed, with no note.
      await list.getByRole("button", { name: /^04 / }).waitFor({ timeout: MINUTE });
      assert.deepEqual(await rows(), retail);
      assert.equal(await list.getByText(/is at home on|are at home on/).count(), 0);
      await badge(0).waitFor();

      // The Place tool copies the selected "02 object" to cell 64, 70.
      await list.getByRole("button", { name: /^02 object/ }).click();
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("p");
      await page.getByText("Click a cell to add a copy of object there.").waitFor({ timeout: MINUTE });
      const centre = (c) => 32 * c - 2048 + 16;
      const clickCell = async (c, r) => {
        const box = await page.locator(".we-canvas").boundingBox();
        await page.mouse.click(...onMap(box, 10 + (centre(c) + 2048) / 6.4, 30 + (2048 - centre(r)) / 6.4));
      };
      await clickCell(64, 70);
      await page.getByText("object copied to cell 64, 70", { exact: true }).waitFor({ timeout: MINUTE });
      await list.getByRole("button", { name: /^05 / }).waitFor({ timeout: MINUTE });
      // The copy is selected; a click copies it again, as a copy of actor 2.
      await page.getByText("Click a cell to add a copy of object there.").waitFor({ timeout: MINUTE });
      await clickCell(64, 74);
      await page.getByText("object copied to cell 64, 74", { exact: true }).waitFor({ timeout: MINUTE });
      await list.getByRole("button", { name: /^06 / }).waitFor({ timeout: MINUTE });
      assert.equal(await page.getByText("Couldn't add the character").count(), 0);

      // Both copies are at home on chunk 2 beside their sources: all stay listed to copy again.
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        const showTools = page.getByRole("button", { name: /^Tools: / });
        if (await showTools.isVisible()) await showTools.click();
        await list.getByRole("button", { name: /^06 object/ }).waitFor({ timeout: MINUTE });
        assert.deepEqual(await rows(), [...retail, "05 object · added", "06 object · added"], `${width} px`);
        for (const seen of [list.getByRole("button", { name: /^02 object/ }), list.getByRole("button", { name: /^06 object/ }), badge(2)]) {
          await seen.scrollIntoViewIfNeeded();
          assert.equal(await seen.isVisible(), true, `${width} px`);
        }
        await screenshot(page, `added-actors-world-${width}`);
      }
      await badge(2).click();
      const menu = page.getByRole("menu", { name: "Edits vs retail" });
      await menu.getByRole("menuitem", { name: `object added · (${centre(64)}, ${centre(70)})` }).waitFor({ timeout: MINUTE });
      await screenshot(page, "added-actors-world-edits");
      await page.keyboard.press("Escape");

      // The Overview and Back: the editor's undo still holds both copies.
      await resizeTo(page, 1280, 800);
      await awayAndBack(page, "Overview", "/p/overview", "object copied to cell 64, 74");

      // Undo takes the second copy out again, redo brings it back; each is saved at once.
      const undoButton = page.getByRole("button", { name: /^Undo/ });
      const redoButton = page.getByRole("button", { name: /^Redo/ });
      assert.equal(await undoButton.isEnabled(), true);
      await undoButton.click();
      await page.getByText("Undone: object copied to cell 64, 74", { exact: true }).waitFor({ timeout: MINUTE });
      await page.getByText("Saved npc/4.").last().waitFor({ timeout: MINUTE });
      await list.getByRole("button", { name: /^06 / }).waitFor({ state: "detached", timeout: MINUTE });
      await redoButton.click();
      await page.getByText("Redone: object copied to cell 64, 74", { exact: true }).waitFor({ timeout: MINUTE });
      await list.getByRole("button", { name: /^06 / }).waitFor({ timeout: MINUTE });
      // Both undone: the pack is the disc's again.
      await undoButton.click();
      await page.getByText("Undone: object copied to cell 64, 74", { exact: true }).last().waitFor({ timeout: MINUTE });
      await list.getByRole("button", { name: /^06 / }).waitFor({ state: "detached", timeout: MINUTE });
      await page.waitForFunction(() => ![...document.querySelectorAll("button")].find((b) => b.textContent?.startsWith("Undo"))?.disabled, null, { timeout: MINUTE });
      await undoButton.click();
      await page.getByText("Undone: object copied to cell 64, 70", { exact: true }).waitFor({ timeout: MINUTE });
      await list.getByRole("button", { name: /^05 / }).waitFor({ state: "detached", timeout: MINUTE });
      assert.deepEqual((await callOk(page, "project_manifest", {})).map((r) => r.id), []);
      await screenshot(page, "added-actors-world-undone");

      // An examine spot the Place tool adds is taken back alike.
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("p");
      await page.locator('[aria-label="Place"]').getByLabel("Add").selectOption("spot");
      await clickCell(60, 60);
      await list.getByRole("button", { name: /^05 / }).waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => ![...document.querySelectorAll("button")].find((b) => b.textContent?.startsWith("Undo"))?.disabled, null, { timeout: MINUTE });
      await undoButton.click();
      await page.getByText(/^Undone: /).last().waitFor({ timeout: MINUTE });
      await list.getByRole("button", { name: /^05 / }).waitFor({ state: "detached", timeout: MINUTE });
      assert.deepEqual((await callOk(page, "project_manifest", {})).map((r) => r.id), []);
    });
  });

  test("a scene's director removed on the World editor: asked first, said after, and undo brings it back with its scene after Scenes, Back, the side bar and a reload", async () => {
    await withPage(session, "added-actors-director", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-scenes"]);
      await waitRoute(page, "/p/overview");
      await callOk(page, "project_create", { name: "A director removed" });
      assert.equal((await callOk(page, "edits_actor_add", { chunk: 2, from: 2, col: 64, row: 70, dir: 0 })).slot, 5);
      assert.equal((await callOk(page, "scene_create", { req: { chunk: 2, x: 64, z: 96, tree: [], cue: 0 } })).slot, 6);
      await page.goto(`${page.url().split("#")[0]}#/p/world?chunk=2`);
      await editChunk2(page);
      const list = page.getByRole("navigation", { name: "Actors" });
      const inspector = page.locator(".we-actor-card");
      const said = "This project added actor 6 as the director of its scene on chunk 2: a hidden copy whose own program is the scene. It plays when the Knight steps onto (64, 96) on every visit. Edit the scene on the Scenes page.";
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        const showTools = page.getByRole("button", { name: /^Tools: / });
        if (await showTools.isVisible()) await showTools.click();
        await list.getByRole("button", { name: /^06 / }).click();
        const showInspector = page.getByRole("button", { name: /^Inspector/ });
        if (await showInspector.isVisible()) await showInspector.click();
        const text = inspector.getByText(said, { exact: true });
        await text.waitFor({ timeout: MINUTE });
        await text.scrollIntoViewIfNeeded();
        assert.equal(await text.isVisible(), true, `${width} px`);
        await screenshot(page, `added-actors-director-${width}`);
      }
      await resizeTo(page, 1280, 800);
      await inspector.getByRole("button", { name: "Remove object" }).click();
      const ask = page.getByRole("dialog", { name: "Remove actor 6 and the scene it directs?" });
      await ask.getByText("The scene's trigger at (64, 96) goes with it. Undo brings both back.").waitFor({ timeout: MINUTE });
      await screenshot(page, "added-actors-director-ask");
      await ask.getByRole("button", { name: "Remove both" }).click();
      await page.getByText("Removed actor 6 and its scene", { exact: true }).waitFor({ timeout: MINUTE });
      await page.getByText("Saved npc/4.").last().waitFor({ timeout: MINUTE });
      await list.getByRole("button", { name: /^06 / }).waitFor({ state: "detached", timeout: MINUTE });
      assert.deepEqual(await callOk(page, "scene_project_list", { pack: 4 }), []);

      // The Scenes page no longer lists it; Back returns to the editor, whose Undo still holds the removal.
      await sceneListed(page, false);
      await page.goBack();
      await waitRoute(page, "/p/world/edit");
      await drawnMap(page);
      await undoOffers(page, "Removed actor 6 and its scene");
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await inWindow(page, page.getByRole("button", { name: /^Undo/ }), width, height);
        await inWindow(page, page.getByRole("button", { name: /^Redo/ }), width, height);
        await screenshot(page, `added-actors-director-back-undo-${width}`);
      }
      // Ctrl+Z on the map takes it back: the actor and its scene (at 800 px, the notice in the window).
      await resizeTo(page, 800, 600);
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("Control+z");
      const undone = page.getByText("Undone: Removed actor 6 and its scene", { exact: true });
      await undone.waitFor({ timeout: MINUTE });
      await inWindow(page, undone, 800, 600);
      await screenshot(page, "added-actors-director-undone-800");
      await resizeTo(page, 1280, 800);
      await list.getByRole("button", { name: /^06 / }).waitFor({ timeout: MINUTE });
      await sceneListed(page, true);

      // The side bar's World map and Edit chunk lead back; Redo takes it out again, and after a reload Undo brings it back.
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "World map", exact: true }).click();
      await editChunk2(page);
      await page.waitForFunction(() => !document.querySelector("button[title^='Redo']")?.disabled, null, { timeout: MINUTE });
      await page.getByRole("button", { name: /^Redo/ }).click();
      await page.getByText("Redone: Removed actor 6 and its scene", { exact: true }).waitFor({ timeout: MINUTE });
      await list.getByRole("button", { name: /^06 / }).waitFor({ state: "detached", timeout: MINUTE });
      assert.deepEqual(await callOk(page, "scene_project_list", { pack: 4 }), []);
      await resizeTo(page, 1024, 768);
      await page.reload();
      await drawnMap(page);
      await undoOffers(page, "Removed actor 6 and its scene");
      await page.getByRole("button", { name: /^Undo/ }).click();
      await page.getByText("Undone: Removed actor 6 and its scene", { exact: true }).waitFor({ timeout: MINUTE });
      await screenshot(page, "added-actors-director-reload-undone-1024");
      await resizeTo(page, 1280, 800);
      await inspector.getByText(said, { exact: true }).waitFor({ timeout: MINUTE });
      await screenshot(page, "added-actors-director-back");
      await sceneListed(page, true);

      // Another hand changes npc/4 before the next reload: the step is kept, and Redo is refused with the sentence that says why.
      await page.goBack();
      await waitRoute(page, "/p/world/edit");
      await drawnMap(page);
      await callOk(page, "edits_remove_actors", { pack: 4, slots: [2], restore: false });
      await page.reload();
      await drawnMap(page);
      await page.waitForFunction(() => !document.querySelector("button[title^='Redo']")?.disabled, null, { timeout: MINUTE });
      assert.equal(await page.getByText("Undo starts afresh").count(), 0);
      await page.getByRole("button", { name: /^Redo/ }).click();
      await page.getByText("npc/4 has changed since that edit, so it can't be undone or redone without losing the later change.", { exact: true }).waitFor({ timeout: MINUTE });
      assert.equal(await page.getByRole("button", { name: /^Redo/ }).isEnabled(), true);
      await list.getByRole("button", { name: /^06 / }).waitFor({ timeout: MINUTE });
      await screenshot(page, "added-actors-director-reload-refused");
    });
  });
});
