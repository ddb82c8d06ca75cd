// The Game Data page on a project of the synthetic disc with every table file:
// reached from the side bar, its lists keep few rows in the page, fields edit
// from the keyboard and save by themselves, Ctrl+Z takes a typed number back
// in one step, a record the editor refuses keeps its draft, and a change still
// waiting when the page is left is saved all the same.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callInPage, callOk, openFromWelcome, resizeTo, screenshot, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

/** Waits until `data_items` answers an item row passing `test`. */
async function waitForItem(page, id, want) {
  const deadline = Date.now() + MINUTE;
  for (;;) {
    const items = await callInPage(page, "data_items");
    assert.ok(items.ok, JSON.stringify(items.error));
    const row = items.value.items[id];
    if (want(row)) return row;
    if (Date.now() > deadline) assert.fail(`item ${id} never became what was wanted: ${JSON.stringify(row)}`);
    await page.waitForTimeout(100);
  }
}

// The form's inputs count too: a name cut off inside its field is as hidden as a scrolled panel.
const walk = (page, name) =>
  walkAtWidths(page, `gamedata-${name}`, [".gd-form", ".gd-form .field-input", ".gd-inspector", ".gamedata-header", ".gd-list", ".data-list", ".gd-balance", ".gd-abilities"]);

/** The texts of the cells matching `selector` that are cut off at 1024 px. */
async function cutCells(page, selector) {
  await resizeTo(page, 1024, 860);
  return page.evaluate((sel) => [...document.querySelectorAll(sel)].filter((cell) => cell.scrollWidth > cell.clientWidth).map((cell) => cell.textContent), selector);
}

describe("the Game Data page", () => {
  test("from the side bar: lists, keyboard edits, autosave, undo, a refused record and leaving with a waiting change", async () => {
    await withPage(session, "gamedata-page", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-tables"]);
      await waitRoute(page, "/p/overview");
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Game data", exact: true }).click();
      await waitRoute(page, "/p/data/enemies");
      const tabs = page.getByRole("tablist", { name: "Data table" });
      await tabs.waitFor({ timeout: MINUTE });

      // The bestiary: 110 profiles, few of them drawn.
      const bestiary = page.getByRole("listbox", { name: "Enemies" });
      await bestiary.getByRole("option").first().waitFor();
      const drawn = await bestiary.getByRole("option").count();
      assert.ok(drawn > 5 && drawn < 80, `${drawn} bestiary rows in the page`);
      await page.getByRole("region", { name: "Enemy profile" }).getByRole("heading", { level: 2 }).waitFor();
      const balance = page.getByRole("region", { name: "Balance calculator" });
      await balance.getByText(/^Knight hits /).waitFor();
      await balance.getByLabel("Knight level").selectOption("10");
      await balance.getByText(/^Medians of the exact level-up odds/).waitFor();
      await balance.getByText("No module-resident effects: fights in any arena (mask 0xFFFFFFFF).").waitFor();
      await walk(page, "enemies");
      // Each arena chip shows whole in its column ("04 only" as much as "any").
      assert.deepEqual(await cutCells(page, ".gd-enemies .data-list-row > div:has(.gd-chip)"), [], "arena chips cut off at 1024 px");

      // Arrows move the selection in the list.
      await tabs.getByRole("tab", { name: "Items" }).click();
      await waitRoute(page, "/p/data/items");
      const list = page.getByRole("listbox", { name: "Items" });
      await list.getByRole("option").first().waitFor();
      assert.ok((await list.getByRole("option").count()) < 120, "the item list draws only rows near the view");
      await list.focus();
      await page.keyboard.press("Home");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowDown");
      const inspector = page.getByRole("region", { name: "Item" });
      await inspector.getByText("item 3", { exact: true }).waitFor();
      await walk(page, "items");
      // The last column (what an item sells for) keeps room for its number when the others fill the list.
      assert.deepEqual(await cutCells(page, ".data-list-row > div:last-child"), [], "sell prices cut off at 1024 px");

      // "1", "12", "120" typed into the price: saved by itself, one undo step.
      const price = inspector.getByRole("textbox", { name: /^Price/ });
      await price.click();
      await price.fill("");
      await price.pressSequentially("120");
      await price.press("Enter");
      const status = page.getByRole("status").filter({ hasText: /Saving…|Autosaved|Not saved/ });
      await status.filter({ hasText: "Autosaved" }).waitFor({ timeout: MINUTE });
      await waitForItem(page, 3, (r) => r.price === 120);
      await list.focus();
      await page.keyboard.press("Control+z");
      assert.equal(await price.inputValue(), "30");
      await waitForItem(page, 3, (r) => r.price === 30);
      await page.keyboard.press("Control+Shift+z");
      assert.equal(await price.inputValue(), "120");
      await waitForItem(page, 3, (r) => r.price === 120);
      // A price the field can't take is put back with the range said under it; the
      // edited field keeps its accessible name (the edited mark is its description).
      const named = inspector.getByRole("textbox", { name: "Price", exact: true });
      assert.equal(await named.getAttribute("aria-description"), "Differs from the disc");
      await named.fill("99999999");
      assert.equal(await named.getAttribute("title"), "A whole number from 0 to 65,535.");
      await named.press("Enter");
      await inspector
        .getByRole("status")
        .getByText("99999999 isn't taken: a whole number from 0 to 65,535. It stays 120.", { exact: true })
        .waitFor({ timeout: MINUTE });
      assert.equal(await named.inputValue(), "120");
      await screenshot(page, "gamedata-price-put-back");
      // Three saves, each asking again only for the tables an item edit reaches (items and toys share
      // the EXE's texts); the enemies and shops were read once, the retail copies once.
      await page.waitForFunction(() => window.__tw.calls("data_items").filter((a) => a.retail !== true).length >= 4, null, { timeout: MINUTE });
      await page.waitForFunction(() => window.__tw.calls("data_toys").filter((a) => a.retail !== true).length >= 4, null, { timeout: MINUTE });
      for (const command of ["data_enemies", "data_shops", "data_encounters", "data_growth"]) {
        const calls = await page.evaluate((c) => window.__tw.calls(c), command);
        assert.equal(calls.filter((a) => a.retail === true).length, 1, `${command} ${JSON.stringify(calls)}`);
        assert.equal(calls.filter((a) => a.retail !== true).length, 1, `${command} ${JSON.stringify(calls)}`);
      }

      // Escape puts a text back.
      const name = inspector.getByRole("textbox", { name: /^Name/ });
      await name.click();
      await name.fill("Zzz");
      await name.press("Escape");
      await page.waitForFunction(() => document.activeElement?.tagName !== "INPUT");
      assert.equal(await name.inputValue(), "Item 3");

      // The name and the description share one text here: the editor refuses a
      // new name alone, and the draft stays, marked, until it is reverted.
      await name.fill("Elixir");
      await name.press("Enter");
      const refused = inspector.getByRole("alert");
      await refused.getByText("Not saved").waitFor({ timeout: MINUTE });
      assert.match(await refused.innerText(), /share one text/);
      assert.equal(await name.inputValue(), "Elixir");
      await status.filter({ hasText: "Not saved" }).waitFor();
      assert.equal((await waitForItem(page, 3, () => true)).name, "Item 3");
      await refused.getByRole("button", { name: "Revert" }).click();
      await page.waitForFunction(() => !document.querySelector(".gd-refused"));
      assert.equal(await name.inputValue(), "Item 3");

      // A shop's list reordered, saved by itself.
      await tabs.getByRole("tab", { name: "Shops" }).click();
      await waitRoute(page, "/p/data/shops");
      const shops = page.getByRole("listbox", { name: "Shops" });
      await shops.getByRole("option").first().waitFor();
      await shops.focus();
      await page.keyboard.press("Home");
      const shop = page.getByRole("region", { name: "Shop" });
      await shop.getByRole("heading", { name: "Shop 0" }).waitFor();
      const before = (await callInPage(page, "data_shops")).value.shops[0].items;
      await shop.getByRole("button", { name: "Move down" }).first().click();
      await status.filter({ hasText: "Autosaved" }).waitFor({ timeout: MINUTE });
      const deadline = Date.now() + MINUTE;
      for (;;) {
        const now = (await callInPage(page, "data_shops")).value.shops[0].items;
        if (JSON.stringify(now) === JSON.stringify([before[1], before[0], ...before.slice(2)])) break;
        assert.ok(Date.now() < deadline, `shop 0 still lists ${JSON.stringify(now)}`);
        await page.waitForTimeout(100);
      }
      await walk(page, "shops");

      // A toy's PP, saved by itself; the chosen toy is row 22 when the address names none.
      await tabs.getByRole("tab", { name: "Quinder Toys" }).click();
      await waitRoute(page, "/p/data/toys");
      const toy = page.getByRole("region", { name: "Toy" });
      await toy.getByText("row 22", { exact: true }).waitFor();
      // The synthetic roster's category 0 is one the game doesn't know: the editor would refuse the row.
      await toy.getByRole("button", { name: "Category" }).click();
      await toy.getByRole("option", { name: "support" }).click();
      const pp = toy.getByRole("textbox", { name: /^PP/ });
      await pp.fill("41");
      await pp.press("Enter");
      const toyDeadline = Date.now() + MINUTE;
      for (;;) {
        const row = (await callInPage(page, "data_toys")).value.roster[22];
        if (row.pp === 41 && row.category === 6) break;
        assert.ok(Date.now() < toyDeadline, "toy row 22 never got PP 41");
        await page.waitForTimeout(100);
      }
      await walk(page, "toys");

      // A zone's battle area, saved by itself.
      await tabs.getByRole("tab", { name: "Encounters" }).click();
      await waitRoute(page, "/p/data/encounters");
      const encounter = page.getByRole("region", { name: "Encounter" });
      const zoneTitle = await encounter.getByRole("heading", { level: 2 }).innerText();
      const zoneId = Number(zoneTitle.replace("Zone ", ""));
      const area = encounter.getByRole("textbox", { name: /^Battle area/ });
      await area.fill("9");
      await area.press("Enter");
      const zoneDeadline = Date.now() + MINUTE;
      while ((await callInPage(page, "data_encounters")).value.zones.find((z) => z.id === zoneId).area !== 9) {
        assert.ok(Date.now() < zoneDeadline, `zone ${zoneId} never got battle area 9`);
        await page.waitForTimeout(100);
      }
      await walk(page, "encounters");
      // The candidates the game can't reach yet are off, each saying why.
      const zone = (await callInPage(page, "data_encounters")).value.zones.find((z) => z.id === zoneId);
      const empty = zone.pairs.findIndex(([first]) => first === 0);
      assert.ok(empty >= 0 && empty < 4, `zone ${zoneId} has an empty candidate before the last`);
      for (const [name, why] of [
        [`Candidate ${empty + 1} partner`, `Candidate ${empty + 1} has no enemy: pick one first, then the partner that fights beside it.`],
        [`Candidate ${empty + 2}`, `Candidate ${empty + 1} is empty, and the game stops at the first empty candidate: fill it first.`],
      ]) {
        const off = encounter.getByRole("button", { name, exact: true });
        assert.ok(await off.isDisabled(), `${name} is on`);
        assert.equal(await off.getAttribute("aria-description"), why);
      }
      await encounter.getByText(/^A partner is picked once its candidate has an enemy/).waitFor();
      await encounter.page().getByRole("tab", { name: /^Story battles/ }).click();
      await encounter.getByRole("heading", { name: /^Battle 0x/ }).waitFor();
      await walk(page, "story");

      // Party growth works its rows out over frames, all of them in the end.
      await tabs.getByRole("tab", { name: "Party growth" }).click();
      await waitRoute(page, "/p/data/growth");
      const growth = page.getByRole("listbox", { name: "Growth by level" });
      await growth.getByRole("option").first().waitFor();
      await page.waitForFunction(() => ![...document.querySelectorAll('[aria-label="Growth by level"] [role="option"]')].some((r) => r.textContent.includes("…")), null, { timeout: MINUTE });
      await walk(page, "growth");
      // The disc's templates hold level 0: an HP typed into the Knight's is
      // saved all the same, and a notice says how to mend the level.
      const template = page.getByRole("region", { name: "Template" });
      await template
        .getByRole("note")
        .filter({ hasText: "Level 0 is outside 1–99: the game grows a member from its level, so set it to a level from 1 to 99." })
        .waitFor();
      const hp = template.getByRole("textbox", { name: /^HP/ });
      await hp.fill("40");
      await hp.press("Enter");
      await page
        .locator(".notice")
        .filter({ hasText: "Level 0 is outside 1–99. This save left the level as it was; the game grows a member from its level, so set it to a level from 1 to 99." })
        .waitFor({ timeout: MINUTE });
      await screenshot(page, "gamedata-template-level-note");
      // The notice comes with the save's answer: the project holds the HP, and the level as it was.
      const knight = (await callInPage(page, "data_growth")).value.templates[0];
      assert.deepEqual([knight.hp, knight.level], [40, 0], `the Knight's template reads ${JSON.stringify(knight)}`);
      assert.equal(await page.locator(".notice").filter({ hasText: "Couldn't save a record" }).count(), 0);
      assert.equal(await template.getByRole("alert").count(), 0, "the template isn't marked refused");
      await tabs.getByRole("tab", { name: "Items" }).click();
      await waitRoute(page, "/p/data/items");
      await list.focus();
      await page.keyboard.press("Home");
      await page.keyboard.press("ArrowDown");
      await page.keyboard.press("ArrowDown");
      await inspector.getByText("item 3", { exact: true }).waitFor();

      // A change still waiting when the page is left is saved then.
      await price.click();
      await price.fill("77");
      await price.press("Enter");
      await nav.getByRole("link", { name: "Overview", exact: true }).click();
      await waitRoute(page, "/p/overview");
      await waitForItem(page, 3, (r) => r.price === 77);
    });
  });

  test("the raw view shows the profile's bytes from the disc with the retail compare, and goes back to the form", async () => {
    await withPage(session, "gamedata-raw", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-tables"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Game data", exact: true }).click();
      await waitRoute(page, "/p/data/enemies");
      const toggle = page.getByRole("button", { name: /Show raw/ });
      await page.getByRole("region", { name: "Enemy profile" }).waitFor({ timeout: MINUTE });
      await toggle.click();
      const raw = page.getByRole("region", { name: "Raw profile" });
      await raw.getByRole("heading", { name: "Raw profile · enemy/17" }).waitFor({ timeout: MINUTE });
      await raw.getByText(/^0x[0-9A-F]{3} bytes from the disc · first 0x140 re-encoded from the form$/).waitFor({ timeout: MINUTE });
      const status = await raw.getByRole("status").textContent();
      assert.match(status, /^retail re-encode (matches the disc|differs at \+0x[0-9A-F]{3})$/);
      const dump = await raw.getByLabel("Profile bytes").textContent();
      assert.ok(dump.length > 320 * 3, "the dump shows every byte of the reply");
      await walkAtWidths(page, "gamedata-raw", [".gd-raw", ".gamedata-header", ".gd-list"]);
      await toggle.click();
      await page.getByRole("region", { name: "Enemy profile" }).waitFor({ timeout: MINUTE });
      await page.getByRole("tablist", { name: "Data table" }).getByRole("tab", { name: "Items" }).click();
      await waitRoute(page, "/p/data/items");
      assert.equal(await toggle.isDisabled(), true);
    });
  });

  test("opened from a story page: the return chip, story uses, the hidden-content menu, damage bars and the sequences", async () => {
    await withPage(session, "gamedata-story", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-tables"]);
      await waitRoute(page, "/p/overview");
      await page.evaluate(() => (location.hash = "#/p/data/enemies?story=P7"));
      await waitRoute(page, "/p/data/enemies");
      const header = page.locator(".gamedata-header");
      const chip = header.getByRole("button", { name: "← Back to Story" });
      await chip.waitFor({ timeout: MINUTE });

      // The sequences and scripts: closed with their summary, open with every offset.
      const form = page.getByRole("region", { name: "Enemy profile" });
      const seq = form.locator("details.gd-seq");
      await seq.getByText("Sequences & scripts").waitFor();
      assert.match(await seq.locator("summary").innerText(), /Sequences & scripts\s+seq [\d ]+ · script \d+ \d+ \d+…/);
      await seq.locator("summary").click();
      await seq.getByText(/^\+0x11C seqOfs\[12\]/).waitFor();
      await seq.getByText(/^Offsets are relative to \+0x140 · \d+ sequences · read-only in v1$/).waitFor();
      assert.doesNotMatch(await seq.locator("summary").innerText(), /· script/);

      // Each blow has its range, a bar against the HP, the critical range and the hits.
      const balance = page.getByRole("region", { name: "Balance calculator" });
      const knight = balance.getByRole("group", { name: /^Knight hits / });
      await knight.waitFor();
      assert.match(await knight.innerText(), /\d+–\d+[\s\S]*crit -?\d+–-?\d+ · of \d+ HP · /);
      assert.equal(await knight.locator(".gd-damage-bar > span").count(), 3);
      const lowWidth = await knight.locator(".gd-bar-low").evaluate((el) => parseFloat(el.style.width));
      assert.ok(lowWidth >= 0 && lowWidth <= 100, `the low part is ${lowWidth}%`);
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 860);
        await seq.scrollIntoViewIfNeeded();
        await walkAtWidths(page, "gamedata-seq", [".gd-form", ".gd-balance", ".gamedata-header"], [width]);
      }

      // The hidden-content menu: ticking a build plan's patch says it isn't available and stages nothing; Escape closes it.
      const revBefore = (await callOk(page, "project_current")).manifestRev;
      await header.getByRole("button", { name: "Hidden content" }).click();
      const menu = page.getByRole("menu", { name: "Hidden content" });
      const patches = menu.getByRole("group", { name: "Patches listed in the build plan" });
      const entries = patches.getByRole("menuitemcheckbox");
      assert.equal(await entries.count(), 3);
      for (const [label, detail] of [
        ["Restore toy E (row 63)", "2 EXE word patches · toy/63 effect 0x28"],
        ["Restore toy R (row 67)", "2 EXE word patches · toy/67"],
        ["Show prototype enemies re-aligned", "enemy/31, enemy/53, enemy/79"],
      ]) {
        const entry = patches.getByRole("menuitemcheckbox", { name: new RegExp(`^${label.replace(/[()]/g, "\\$&")}`) });
        assert.equal(await entry.getAttribute("aria-disabled"), null);
        await entry.click();
        const toast = page.locator(".notice").filter({ hasText: `${label} isn't available yet` });
        await toast.waitFor();
        await toast.getByText("Hidden-content patches aren't written into the project yet; nothing was staged.").waitFor();
        await toast.getByText(detail, { exact: true }).waitFor();
        assert.equal(await entry.getAttribute("aria-checked"), "false");
      }
      assert.equal((await callOk(page, "project_current")).manifestRev, revBefore, "nothing was staged");
      assert.equal(await menu.isVisible(), true, "a patch that can't be staged leaves the menu open");
      await entries.first().focus();
      await page.keyboard.press("ArrowDown");
      assert.equal(await page.evaluate(() => document.activeElement?.textContent ?? ""), await entries.nth(1).textContent());
      await walkAtWidths(page, "gamedata-hidden", [".gamedata-header"]);
      await page.keyboard.press("Escape");
      await menu.waitFor({ state: "detached" });

      // Switching tabs keeps the way back; the item inspector lists its story uses.
      await page.getByRole("tablist", { name: "Data table" }).getByRole("tab", { name: "Items" }).click();
      await waitRoute(page, "/p/data/items");
      await chip.waitFor();
      const uses = page.getByRole("region", { name: "Item" }).getByRole("region", { name: "Used in the story" });
      await uses.waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => !document.querySelector(".gd-inspector .story-uses .events-loading"), null, { timeout: MINUTE });
      assert.doesNotMatch(await uses.innerText(), /Couldn’t build the story/);
      await page.getByRole("tablist", { name: "Data table" }).getByRole("tab", { name: "Shops" }).click();
      await page.getByRole("region", { name: "Shop" }).getByRole("region", { name: "Used in the story" }).waitFor({ timeout: MINUTE });
      await walkAtWidths(page, "gamedata-uses", [".gd-inspector", ".gamedata-header"]);
      await chip.click();
      await waitRoute(page, "/p/story");
      assert.match(await page.evaluate(() => location.hash), /page=P7/);
    });
  });

  test("in a plain browser the page shows made-up tables with seeded enemy edits and saves nothing", async () => {
    await withPage(session, "gamedata-preview", [], async (page) => {
      const plain = new URL(session.editor.address);
      plain.search = "";
      await page.goto(`${plain.href.replace(/#.*$/, "")}#/p/data/enemies`);
      const tabs = page.getByRole("tablist", { name: "Data table" });
      await tabs.waitFor({ timeout: MINUTE });
      const form = page.getByRole("region", { name: "Enemy profile" });
      await form.getByText("2 fields edited").waitFor();
      const hpBase = form.getByRole("textbox", { name: /^HP base/ });
      assert.equal(await hpBase.inputValue(), "6");
      const undo = page.getByRole("button", { name: "Undo", exact: true });
      const redo = page.getByRole("button", { name: "Redo", exact: true });
      assert.equal(await undo.isDisabled(), false);
      assert.equal(await redo.isDisabled(), true);
      await walkAtWidths(page, "gamedata-preview-enemies", [".gd-form", ".gd-balance", ".gamedata-header", ".gd-list"]);
      await undo.click();
      await form.getByText("2 fields edited").waitFor({ state: "detached" });
      assert.equal(await undo.isDisabled(), true);
      await redo.click();
      await form.getByText("2 fields edited").waitFor();

      // Every tab has rows; a change stays in the page.
      await tabs.getByRole("tab", { name: "Items" }).click();
      await page.getByText(/^214 of 214/).waitFor();
      const price = page.getByRole("region", { name: "Item" }).getByRole("textbox", { name: /^Price/ });
      await price.fill("55");
      await price.press("Enter");
      assert.equal(await price.inputValue(), "55");
      await walkAtWidths(page, "gamedata-preview-items", [".gd-inspector", ".gamedata-header", ".gd-list"]);
      for (const [name, list] of [["Shops", "Shops"], ["Quinder Toys", "Toys"], ["Encounters", "Zones"], ["Party growth", "Growth by level"]]) {
        await tabs.getByRole("tab", { name }).click();
        await page.getByRole("listbox", { name: list }).getByRole("option").first().waitFor();
      }
      await walkAtWidths(page, "gamedata-preview-growth", [".gd-inspector", ".gamedata-header", ".gd-list"]);

      // A hidden-content patch ticks and unticks in the page alone.
      await page.getByRole("button", { name: "Hidden content" }).click();
      const entry = page.getByRole("menu", { name: "Hidden content" }).getByRole("menuitemcheckbox", { name: /^Restore toy R \(row 67\)/ });
      for (const [said, checked] of [["staged", "true"], ["removed", "false"]]) {
        await entry.click();
        const toast = page.locator(".notice").filter({ hasText: `Restore toy R (row 67): ${said}` });
        await toast.getByText("2 EXE word patches · toy/67", { exact: true }).waitFor();
        assert.equal(await entry.getAttribute("aria-checked"), checked);
      }
    });
  });

  test("a tab name that is not one of the six lands on the enemies", async () => {
    await withPage(session, "gamedata-unknown-tab", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-tables"]);
      await waitRoute(page, "/p/overview");
      await page.evaluate(() => (location.hash = "#/p/data/bogus"));
      await waitRoute(page, "/p/data/enemies");
    });
  });
});
