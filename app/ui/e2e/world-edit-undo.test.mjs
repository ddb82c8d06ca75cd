// The World editor's Undo beside other hands, on the usa-scenes image (npc/4
// serves chunk 2, flat floor at −100; npc/3 is the dialogue pack): a scene's
// director taken out, a copy of actor 2 and a door link made on the map are
// each undone after an agent edits another pack over the MCP SDK, the
// Overview and Back, and a reload; after the agent's edit of npc/4 itself,
// Undo of the link is refused with the sentence that says why, and stays
// offered, also after a reload (at 800, 1024 and 1280 px); after the user's
// own program staged in npc/3 on the Events page and a reload, the map's
// steps are undone; and a Height brush stroke undone after a reload is drawn
// undone at once, in the status line under the pointer.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { asAgent, toolJson } from "./agent_client.mjs";
import { awayAndBack, callOk, inWindow, onMap, openFromWelcome, resizeTo, SCREENS, screenshot, setHeightBrush, undoOffers, useEditorSession, waitForSuccesses, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

const toMap = (x, z) => [10 + (x + 2048) / 6.4, 30 + (2048 - z) / 6.4];
const centre = (c) => 32 * c - 2048 + 16;
const LINK = "Linked chunk 2 and chunk 2";
const COPY = "object copied to cell 64, 74";
const REMOVAL = "Removed actor 6 and its scene";

/** Waits (a minute at most) until the World editor has drawn its map. */
const drawnMap = (page) => page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });

/** Opens usa-scenes with a new project, which the page reads again, at 1280 px. */
async function openChunk2(page, name) {
  await openFromWelcome(session, page, session.discs["usa-scenes"]);
  await waitRoute(page, "/p/overview");
  await callOk(page, "project_create", { name });
  await page.reload();
  await waitRoute(page, "/p/overview");
  await resizeTo(page, 1280, 800);
}

const editChunk2 = async (page) => {
  await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=2`);
  await drawnMap(page);
};

/** Clicks the centre of cell (c, r) of the map. */
async function clickCell(page, c, r) {
  const box = await page.locator(".we-canvas").boundingBox();
  await page.mouse.click(...onMap(box, ...toMap(centre(c), centre(r))));
}

/** The Place tool copies the list's "02 object" to cell 64, 74. */
async function copyActor2(page) {
  const list = page.getByRole("navigation", { name: "Actors" });
  await list.getByRole("button", { name: /^02 object/ }).click();
  await page.locator(".we-canvas").focus();
  await page.keyboard.press("p");
  await page.getByText("Click a cell to add a copy of object there.").waitFor({ timeout: MINUTE });
  await clickCell(page, 64, 74);
  await page.getByText(COPY, { exact: true }).waitFor({ timeout: MINUTE });
  await undoOffers(page, COPY);
}

/**
 * The Place tool copies actor 2 to cell 64, 74, then the Door tool links a
 * door at cell 40, 64 with one at 70, 64; answers chunk 2's triggers after
 * the copy and after the link.
 */
async function copyAndLink(page) {
  await copyActor2(page);
  const copied = await callOk(page, "world_triggers", { id: 2 });
  await page.locator(".we-canvas").focus();
  await page.keyboard.press("d");
  await clickCell(page, 40, 64);
  await page.getByText("Door at chunk 2, cell 40, 64").last().waitFor({ timeout: MINUTE });
  await clickCell(page, 70, 64);
  await page.getByText(LINK, { exact: true }).first().waitFor({ timeout: MINUTE });
  await undoOffers(page, LINK);
  await page.keyboard.press("v");
  const linked = await callOk(page, "world_triggers", { id: 2 });
  assert.notDeepEqual(linked, copied, "the link added two doors");
  return { copied, linked };
}

/** Presses Undo while it offers `label`, and waits for the notice that it was undone. */
async function undoStep(page, label) {
  await undoOffers(page, label);
  const seen = await page.getByText(`Undone: ${label}`, { exact: true }).count();
  await page.getByRole("button", { name: /^Undo/ }).click();
  await page.getByText(`Undone: ${label}`, { exact: true }).nth(seen).waitFor({ timeout: MINUTE });
}

const reload = async (page) => {
  await page.reload();
  await drawnMap(page);
};

describe("the World editor's Undo beside other hands", () => {
  test("a director taken out, a copy and a door link, with an agent's edit of another pack, the Overview and Back and a reload: each is undone", async () => {
    await withPage(session, "world-edit-undo-agent", [], async (page) => {
      await openChunk2(page, "Undo beside an agent");
      // A copy of actor 2 (slot 5) and a scene directed by actor 6, made before the page opens.
      assert.equal((await callOk(page, "edits_actor_add", { chunk: 2, from: 2, col: 64, row: 70, dir: 0 })).slot, 5);
      assert.equal((await callOk(page, "scene_create", { req: { chunk: 2, x: 64, z: 96, tree: [], cue: 0 } })).slot, 6);
      await editChunk2(page);
      const list = page.getByRole("navigation", { name: "Actors" });

      // Three steps on the map: the director taken out, actor 2 copied, two doors linked.
      await list.getByRole("button", { name: /^06 / }).click();
      await page.locator(".we-actor-card").getByRole("button", { name: "Remove object" }).click();
      await page.getByRole("dialog", { name: "Remove actor 6 and the scene it directs?" }).getByRole("button", { name: "Remove both" }).click();
      await page.getByText(REMOVAL, { exact: true }).waitFor({ timeout: MINUTE });
      await list.getByRole("button", { name: /^06 / }).waitFor({ state: "detached", timeout: MINUTE });
      await undoOffers(page, REMOVAL);
      const { copied } = await copyAndLink(page);

      // An agent rewrites a line of npc/3, a pack none of the steps wrote.
      let line;
      await asAgent(page, "tw-e2e-undo", async (client) => {
        line = (await toolJson(client, "get_dialogue", { pack: 3 })).lines[0];
        const box = /^\{box:\d+\}/.exec(line.text)?.[0] ?? "";
        const edited = await toolJson(client, "edit_dialogue", { pack: 3, lines: [{ offset: line.offset, text: `${box}Said by the agent` }] });
        assert.equal(edited.saved, true);
      });

      // The Overview and Back: Undo still offers the link, and takes it back.
      await awayAndBack(page, "Overview", "/p/overview", LINK);
      await screenshot(page, "world-edit-undo-agent-back");
      await undoStep(page, LINK);
      assert.deepEqual(await callOk(page, "world_triggers", { id: 2 }), copied, "both doors are out");

      // After a reload the copy and the removal are still steps of Undo, and each is taken back.
      await reload(page);
      assert.equal(await page.getByText("Undo starts afresh").count(), 0);
      await undoStep(page, COPY);
      await page.waitForFunction(() => ![...document.querySelectorAll("button")].find((b) => b.textContent?.startsWith("Undo"))?.disabled, null, { timeout: MINUTE });
      await undoStep(page, REMOVAL);
      await list.getByRole("button", { name: /^06 / }).waitFor({ timeout: MINUTE });
      assert.equal((await callOk(page, "scene_project_list", { pack: 4 })).length, 1, "the scene is back with its director");
      await page.getByRole("button", { name: /^Undo/ }).and(page.locator(":disabled")).waitFor({ timeout: MINUTE });
      await screenshot(page, "world-edit-undo-agent-reload");

      // The agent's line stands.
      const lines = await callOk(page, "project_manifest", {});
      assert.ok(lines.some((r) => r.id === "npc/3"), JSON.stringify(lines));
    });
  });

  test("after an agent's edit of npc/4 itself, Undo of the link is refused with its sentence and stays offered, also after a reload", async () => {
    await withPage(session, "world-edit-undo-same-pack", [], async (page) => {
      await openChunk2(page, "Undo over the same pack");
      await editChunk2(page);
      const { linked } = await copyAndLink(page);
      await asAgent(page, "tw-e2e-undo-same", async (client) => {
        const area = await toolJson(client, "get_area", { chunk: 2 });
        assert.equal(area.roster.pack, 4);
        await toolJson(client, "add_actor", { chunk: 2, from: area.roster.copyable[0], col: 70, row: 60 });
      });
      const refusal = "npc/4 has changed since the doors were linked, so they can't be taken out without losing that change.";

      await awayAndBack(page, "Overview", "/p/overview", LINK);
      await page.getByRole("button", { name: /^Undo/ }).click();
      await page.getByText(refusal, { exact: true }).waitFor({ timeout: MINUTE });
      await undoOffers(page, LINK);
      await screenshot(page, "world-edit-undo-same-pack-refused");
      assert.deepEqual(await callOk(page, "world_triggers", { id: 2 }), linked, "the refused step changed nothing");

      // After a reload, at each size: Undo still offers the link, and each press is refused with the sentence, in the window.
      await reload(page);
      assert.equal(await page.getByText("Undo starts afresh").count(), 0);
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await undoOffers(page, LINK);
        const undoButton = page.getByRole("button", { name: /^Undo/ });
        await inWindow(page, undoButton, width, height);
        // The notice of the last press is put away first: the same notice again takes its place.
        const shown = page.locator(".notice").filter({ hasText: refusal });
        while ((await shown.count()) > 0) await shown.first().getByRole("button", { name: "Dismiss" }).click();
        await undoButton.click();
        const told = page.getByText(refusal, { exact: true });
        await told.waitFor({ timeout: MINUTE });
        await inWindow(page, told, width, height);
        await screenshot(page, `world-edit-undo-same-pack-reload-${width}`);
      }
      await undoOffers(page, LINK);
      assert.deepEqual(await callOk(page, "world_triggers", { id: 2 }), linked, "the refused step changed nothing");
    });
  });

  test("a copy and a door link, then the user's own program staged in npc/3 on the Events page and a reload: both are undone", async () => {
    await withPage(session, "world-edit-undo-events", [], async (page) => {
      await openChunk2(page, "Undo after Events");
      await editChunk2(page);
      const { copied } = await copyAndLink(page);

      // Events: a line added to npc/3's actor 0, checked and staged.
      await page.goto(`${page.url().split("#")[0]}#/p/events?pack=3&actor=0`);
      await waitRoute(page, "/p/events");
      const program = page.getByRole("region", { name: "Program" });
      const text = program.getByLabel("Program source");
      await page.waitForFunction(() => (document.querySelector('textarea[aria-label="Program source"]')?.value ?? "").length > 0, null, { timeout: MINUTE });
      await text.fill(`${await text.inputValue()}say "Staged on Events"\n`);
      await page.waitForFunction(() => document.querySelector(".events-script-status")?.textContent?.startsWith("No problems found."), null, { timeout: MINUTE });
      await program.getByRole("button", { name: "Stage", exact: true }).click();
      await page.getByText("Program staged").first().waitFor({ timeout: MINUTE });

      await editChunk2(page);
      await reload(page);
      assert.equal(await page.getByText("Undo starts afresh").count(), 0);
      await undoStep(page, LINK);
      assert.deepEqual(await callOk(page, "world_triggers", { id: 2 }), copied, "both doors are out");
      await undoStep(page, COPY);
      await page.getByRole("navigation", { name: "Actors" }).getByRole("button", { name: /^05 / }).waitFor({ state: "detached", timeout: MINUTE });
      assert.deepEqual((await callOk(page, "project_manifest", {})).map((r) => r.id), ["npc/3"], "npc/4 is the disc's again, the program stays");
      await screenshot(page, "world-edit-undo-events");
    });
  });

  test("a Height brush stroke undone after a reload is drawn undone at once, and redone", async () => {
    await withPage(session, "world-edit-undo-height", [], async (page) => {
      await openChunk2(page, "Height undone after a reload");
      await editChunk2(page);
      const bar = page.getByRole("status", { name: "Cell under the pointer" });
      /** Hovers cell (c, r) and waits (a minute at most) until the status line gives `height`. */
      const heightShown = async (c, r, height) => {
        const box = await page.locator(".we-canvas").boundingBox();
        await page.mouse.move(...onMap(box, ...toMap(centre(c), centre(r))));
        try {
          await bar.filter({ hasText: new RegExp(`cell ${c}, ${r} ·.*height ${height}`) }).waitFor({ timeout: MINUTE });
        } catch (e) {
          assert.fail(`cell ${c}, ${r}: the status line reads ${JSON.stringify(await bar.textContent())}, not height ${height} (${e.message})`);
        }
      };
      const saves = () => page.evaluate(() => window.__tw.settled("edits_chunk_layers").filter((s) => s.ok).length);

      // Set −60 with radius 1 along a row: 3 rows of cells 31 to 33.
      await setHeightBrush(page, -60, 1);
      let seen = await saves();
      const box = await page.locator(".we-canvas").boundingBox();
      await page.mouse.move(...onMap(box, ...toMap(centre(31), centre(40))));
      await page.mouse.down();
      await page.mouse.move(...onMap(box, ...toMap(centre(33), centre(40))), { steps: 6 });
      await page.mouse.up();
      await waitForSuccesses(page, "edits_chunk_layers", seen);
      await heightShown(32, 40, "−60");

      await reload(page);
      await heightShown(32, 40, "−60");
      await undoOffers(page, "15 cells set to -60");
      seen = await saves();
      await page.getByRole("button", { name: /^Undo/ }).click();
      await heightShown(32, 40, "−100");
      await heightShown(30, 41, "−100");
      await screenshot(page, "world-edit-undo-height-reload");
      await waitForSuccesses(page, "edits_chunk_layers", seen);
      // The project holds it too.
      await reload(page);
      await heightShown(32, 40, "−100");
      seen = await saves();
      await page.getByRole("button", { name: /^Redo/ }).click();
      await heightShown(32, 40, "−60");
      await waitForSuccesses(page, "edits_chunk_layers", seen);
    });
  });
});
