// The construction kit's Undo beside other hands, on the usa-kit image's
// chunk 323 with a project: a rock placed with the kit, then another hand's
// write to another chunk (a rock on chunk 0 through the page's wire) and a
// reload: the step is still offered and undone, the rock gone from the
// chunk and the inspector's texture budget; redone, then another hand's write of
// chunk 323's own buildings: the Undo is refused with the sentence that says
// why, the step stays offered and the other hand's rock stays. The same for
// a Sculpt stroke: undone after a reload, redone, and refused after another
// hand's sculpt of the chunk, at 800 by 600 and 1024 by 768.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk, onMap, openFromWelcome, resizeTo, screenshot, undoOffers, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

const toMap = (x, z) => [10 + (x + 2048) / 6.4, 30 + (2048 - z) / 6.4];
const centre = (c) => 32 * c - 2048 + 16;
const PLACED = "Rock placed at cell 20, 20";
const TERRAIN_CHANGED = "Chunk 323's terrain has changed since that edit, so it can't be taken back or made again without losing the later change.";
const CHANGED = "Chunk 323's buildings and pieces have changed since that edit, so it can't be taken back or made again without losing the later change.";

const drawn = (page) => page.waitForFunction(() => Number(document.querySelector(".we-canvas")?.dataset.drawn ?? "0") > 0, null, { timeout: MINUTE });
const autosaved = (page) => page.getByRole("status").filter({ hasText: /^Autosaved/ }).waitFor({ timeout: MINUTE });

async function clickCell(page, c, r) {
  await page.locator(".we-canvas").evaluate((el) => el.scrollIntoView({ block: "start" }));
  const box = await page.locator(".we-canvas").boundingBox();
  await page.mouse.move(...onMap(box, ...toMap(centre(c), centre(r))));
  await page.mouse.down();
  await page.mouse.up();
}

/** Waits (a minute at most) until the Redo button is on and its tip names `label`. */
const redoOffers = (page, label) =>
  page.waitForFunction(
    (want) => {
      const b = [...document.querySelectorAll("button")].find((e) => e.textContent?.startsWith("Redo"));
      return b !== undefined && !b.disabled && b.title.endsWith(`: ${want}`);
    },
    label,
    { timeout: MINUTE },
  );

/**
 * Waits (a minute at most) until the inspector's "Chunk texture" budget (the rock's texture counts in it) reads
 * `want`, or anything but it with `not`; answers what it reads.
 */
async function budgetReads(page, want, not = false) {
  const read = await page
    .waitForFunction(
      ([w, n]) => {
        const label = [...document.querySelectorAll("*")].find((e) => e.children.length === 0 && e.textContent === "Chunk texture");
        const now = label?.parentElement?.textContent ?? null;
        return (now === w) !== n ? { now } : null;
      },
      [want, not],
      { timeout: MINUTE },
    )
    .catch(() => null);
  assert.ok(read, `the inspector's texture budget reads ${not ? "still" : "not"} ${JSON.stringify(want)}`);
  return (await read.jsonValue()).now;
}

/** The kit's saves the page has had answered so far (its terrain and its chunk writes, refused or not). */
const kitAnswers = (page) => page.evaluate(() => window.__tw.settled("edits_chunk_kit").length + window.__tw.settled("edits_terrain").length);

/** Runs `act` (a press of Undo or Redo) and waits, a minute at most, until the kit's save it sends is answered. */
async function stepSaved(page, act) {
  const before = await kitAnswers(page);
  await act();
  await page.waitForFunction(
    (n) => window.__tw.settled("edits_chunk_kit").length + window.__tw.settled("edits_terrain").length > n,
    before,
    { timeout: MINUTE },
  );
}

/** Chunk 323's stored placements, as the project holds them. */
const sceneIds = async (page) => (await callOk(page, "kit_scene", { chunk: 323 })).map((p) => p.id);

/** Chunk 323's stored sculpt points, and whether some point stands above 0. */
async function sculptOf(page) {
  const [view] = await callOk(page, "kit_sculpt", { chunks: [323] });
  return { points: view.points, raised: (view.points ?? []).some((v) => v > 0) };
}

/** A rock written by another hand, without the page: `edits_chunk_kit` through the page's wire. */
const rockBy = (page, chunk, placements) =>
  callOk(page, "edits_chunk_kit", { chunk, placements: placements.map((id) => ({ id, prefab: "stock-rock", col: 40, row: 40, rot: 0, lift: 0 })), heights: [], zones: [], ground: null, pieces: null, cuts: null });

/** The step the Undo button offers, once it is on (a minute at most). */
async function offered(page) {
  const b = page.getByRole("button", { name: /^Undo/ });
  await page.waitForFunction(() => [...document.querySelectorAll("button")].some((e) => e.textContent?.startsWith("Undo") && !e.disabled), null, { timeout: MINUTE });
  return (await b.getAttribute("title")).replace(/^[^:]*: /, "");
}

async function openChunk323(page, name) {
  await openFromWelcome(session, page, session.discs["usa-kit"]);
  await waitRoute(page, "/p/overview");
  await callOk(page, "project_create", { name });
  await callOk(page, "kit_stock_add", { id: "rock" });
  await page.goto(`${page.url().split("#")[0]}#/p/world/edit?chunk=323`);
  await page.reload();
  await drawn(page);
}

describe("the construction kit's Undo beside other hands", () => {
  test("a placement undone after another hand's write and a reload; refused after another hand's write of the same chunk", async () => {
    await withPage(session, "kit-undo", [], async (page) => {
      await openChunk323(page, "Kit undo");

      // The rock placed with the kit and saved.
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("k");
      const library = page.getByRole("region", { name: "Library" });
      await library.getByRole("button", { name: /^Rock (● )?chunk/ }).click();
      await clickCell(page, 20, 20);
      await undoOffers(page, PLACED);
      await autosaved(page);
      const mine = await sceneIds(page);
      assert.equal(mine.length, 1);
      const withRock = await budgetReads(page, null, true);

      // Another hand writes another chunk; the page is reloaded.
      await rockBy(page, 0, ["other0"]);
      await page.reload();
      await drawn(page);
      await undoOffers(page, PLACED);
      const afresh = page.getByText("Undo starts afresh");
      assert.equal(await afresh.count(), 0, `no step is dropped: ${await page.locator("body").innerText()}`);
      await undoOffers(page, PLACED);
      await stepSaved(page, () => page.getByRole("button", { name: /^Undo/ }).click());
      await redoOffers(page, PLACED);
      assert.deepEqual(await sceneIds(page), [], "the rock taken back");
      // The map's inspector shows the chunk without the rock.
      await budgetReads(page, withRock, true);
      assert.deepEqual((await callOk(page, "kit_scene", { chunk: 0 })).map((p) => p.id), ["other0"], "the other chunk's rock stays");
      await screenshot(page, "kit-undo-reload");

      // Redone, then another hand writes chunk 323's buildings: the Undo is refused and stays.
      await stepSaved(page, () => page.getByRole("button", { name: /^Redo/ }).click());
      await undoOffers(page, PLACED);
      assert.deepEqual(await sceneIds(page), mine, "the rock placed again");
      await budgetReads(page, withRock);
      await rockBy(page, 323, [...mine, "other323"]);
      await stepSaved(page, () => page.getByRole("button", { name: /^Undo/ }).click());
      await page.getByText("Couldn't undo that edit").first().waitFor({ timeout: MINUTE });
      await page.getByText(CHANGED, { exact: true }).first().waitFor({ timeout: MINUTE });
      await undoOffers(page, PLACED);
      assert.deepEqual(await sceneIds(page), [...mine, "other323"], "the other hand's rock stays");
      await screenshot(page, "kit-undo-refused");
    });
  });

  test("a Sculpt stroke undone after another hand's write and a reload; refused after another hand's sculpt of the chunk", async () => {
    await withPage(session, "kit-undo-sculpt", [], async (page) => {
      await openChunk323(page, "Sculpt undo");
      await page.locator(".we-canvas").focus();
      await page.keyboard.press("s");
      await page.getByRole("radiogroup", { name: "Sculpt mode" }).getByRole("radio", { name: "Raise" }).waitFor();
      await clickCell(page, 64, 64);
      const stroke = await offered(page);
      await autosaved(page);
      const { points: raised, raised: up } = await sculptOf(page);
      assert.ok(up, "the stroke raised chunk 323");

      await rockBy(page, 0, ["other0"]);
      await page.reload();
      await drawn(page);
      await undoOffers(page, stroke);
      await stepSaved(page, () => page.getByRole("button", { name: /^Undo/ }).click());
      await redoOffers(page, stroke);
      assert.equal((await sculptOf(page)).raised, false, "the stroke taken back");
      await stepSaved(page, () => page.getByRole("button", { name: /^Redo/ }).click());
      await undoOffers(page, stroke);
      assert.deepEqual((await sculptOf(page)).points, raised, "the stroke is back as it was");

      // Another hand sculpts the chunk further: the Undo would lose that, so it is refused.
      await callOk(page, "edits_terrain", { writes: [{ chunk: 323, sculpt: raised.map((v) => v * 2), land: null, placements: null }] });
      await resizeTo(page, 800, 600);
      await page.getByRole("button", { name: /^Undo/ }).click();
      await page.getByText(TERRAIN_CHANGED, { exact: true }).first().waitFor({ timeout: MINUTE });
      await undoOffers(page, stroke);
      assert.deepEqual((await callOk(page, "kit_sculpt", { chunks: [323] }))[0].points, raised.map((v) => v * 2), "the other hand's sculpt stays");
      await screenshot(page, "kit-undo-sculpt-refused-800");
      // Refused the same at 1024: the step stays offered.
      await resizeTo(page, 1024, 768);
      await page.getByRole("button", { name: /^Undo/ }).click();
      await page.getByText(TERRAIN_CHANGED, { exact: true }).first().waitFor({ timeout: MINUTE });
      await undoOffers(page, stroke);
      await screenshot(page, "kit-undo-sculpt-refused-1024");
    });
  });
});
