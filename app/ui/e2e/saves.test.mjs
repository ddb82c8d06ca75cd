// Memory-card saves from the page client against the headless editor: a card
// made here from the public card format is read, one save is edited and
// written back (with a backup of the card as it was), and a save is exported
// as a single-save file. The written card is checked here, frame by frame.
// Beside it, a game-table edit: an item changed through data_set on a project
// of the synthetic disc with every table file, read back, then a card written.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdir, readdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, freePort, openFromWelcome, resizeTo, screenshot, useEditorSession, waitForHeld, waitRoute, walkAtWidths, withPage } from "./harness.mjs";
import { BLOCK, cardWithOneSave, FRAME } from "./cards.mjs";
import { biosDump, startStandIn } from "./emulator.mjs";

const session = useEditorSession();

function frameSumsHold(card) {
  for (let n = 0; n <= 15; n++) {
    let x = 0;
    for (let i = 0; i < FRAME - 1; i++) x ^= card[n * FRAME + i];
    if (x !== card[n * FRAME + FRAME - 1]) return false;
  }
  return true;
}

const edit = {
  knightName: "Galahad",
  babyName: "Baby",
  thirdName: "",
  rubies: 777,
  playFrames: 216000 * 2 + 3600 * 5,
  steps: 10,
  map: 1,
  x: -5,
  h: 0,
  z: 9,
  savePoint: 9,
  flags: Array(16).fill(0),
  toys: [1, 0, 0],
  items: Array.from({ length: 20 }, (_, k) => ({ equipped: k === 0, id: k })),
};

describe("memory-card saves", () => {
  test("reads a card, writes an edited save with a backup, and exports one save", async () => {
    await withPage(session, "saves-card", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      const folder = session.work.root;
      const cardPath = path.join(folder, "card.mcd");
      const original = cardWithOneSave();
      await writeFile(cardPath, original);

      const read = await callInPage(page, "save_card_read", { path: cardPath });
      assert.ok(read.ok, `save_card_read failed: ${JSON.stringify(read.error)}`);
      assert.equal(read.value.headerOk, true);
      assert.equal(read.value.directory.length, 15);
      assert.deepEqual(
        read.value.saves.map((s) => [s.block, s.fileName]),
        [[1, "BASLUSP00811KNIGHT00"]],
      );

      const written = await callInPage(page, "save_card_write", { path: cardPath, block: 1, edit });
      assert.ok(written.ok, `save_card_write failed: ${JSON.stringify(written.error)}`);
      const save = written.value.card.saves[0];
      assert.equal(save.party[0].name, "Galahad");
      assert.equal(save.rubies, 777);
      assert.equal(save.bodySum, save.bodySumFresh);
      assert.equal(save.titleFw, "ＧＣ　　１　Ｇａｌａｈａｄ　Ｓａｎ　Ｃｌａｒｉａ　　　０２：０５");
      assert.match(written.value.backup, /card\.mcd\.bak-\d{8}-\d{6}$/);
      assert.deepEqual(new Uint8Array(await readFile(written.value.backup)), original);
      const card = new Uint8Array(await readFile(cardPath));
      assert.equal(card.length, 128 * 1024);
      assert.ok(frameSumsHold(card), "every directory frame keeps its sum");
      assert.deepEqual(card.subarray(0, BLOCK), original.subarray(0, BLOCK));
      assert.deepEqual(card.subarray(2 * BLOCK), original.subarray(2 * BLOCK));

      const outPath = path.join(folder, "one.mcs");
      const exported = await callInPage(page, "save_card_export", {
        path: cardPath,
        block: 1,
        edit: null,
        out: outPath,
        format: "mcs",
      });
      assert.ok(exported.ok, `save_card_export failed: ${JSON.stringify(exported.error)}`);
      assert.equal(exported.value, outPath);
      const mcs = new Uint8Array(await readFile(outPath));
      assert.equal(mcs.length, FRAME + BLOCK);
      assert.deepEqual(mcs.subarray(0, FRAME), card.subarray(FRAME, 2 * FRAME));
      assert.deepEqual(mcs.subarray(FRAME), card.subarray(BLOCK, 2 * BLOCK));

      const self = await callInPage(page, "save_card_export", {
        path: cardPath,
        block: 1,
        out: path.join(folder, ".", "card.mcd"),
        format: "mcd",
      });
      assert.deepEqual(self, {
        ok: false,
        error: { code: "SAVE_EXPORT_SELF", message: "choose a different file than the open card" },
      });
      const backups = (await readdir(folder)).filter((name) => name.includes(".bak-"));
      assert.equal(backups.length, 1);
    });
  });
  test("edits an item through data_set, reads it back, and writes a card", async () => {
    await withPage(session, "saves-data-set", ["disc_open"], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      await page.getByRole("button", { name: /^Open disc image/ }).click();
      await page.getByLabel("Type the path of a disc image").fill(session.discs["usa-tables"]);
      await page.getByRole("button", { name: "Open", exact: true }).click();
      await waitForHeld(page, "disc_open");
      await page.getByLabel("Project name").fill("Tables");
      await page.evaluate(() => window.__tw.release());
      // A typed name waits for the project to be opened under it.
      await page.getByRole("button", { name: "Open project", exact: true }).click();
      await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: 60000 });

      const before = await callInPage(page, "data_items");
      assert.ok(before.ok, `data_items failed: ${JSON.stringify(before.error)}`);
      const row = before.value.items[5];
      assert.deepEqual([row.name, row.price], ["Item 5", 50]);
      const fields = {
        name: row.name,
        price: 1234,
        cls: row.cls,
        stat: 2,
        val: 9,
        stat2: row.stat2,
        val2: -4,
        elem: row.elem,
        desc: row.desc,
      };
      const read = { table: "item", id: 5, fields: { ...fields, price: row.price, stat: row.stat, val: row.val, val2: row.val2 } };
      const set = await callInPage(page, "data_set", { edit: { table: "item", id: 5, fields }, read });
      assert.ok(set.ok, `data_set failed: ${JSON.stringify(set.error)}`);
      assert.deepEqual(set.value.files, ["exe"]);
      assert.deepEqual([set.value.also, set.value.notes], [[], []]);
      assert.ok(set.value.project, "the reply carries the project");
      assert.equal(set.value.project.changedFiles, 1);

      const after = await callInPage(page, "data_items");
      assert.ok(after.ok);
      const changed = after.value.items[5];
      assert.deepEqual([changed.price, changed.stat, changed.val, changed.val2], [1234, 2, 9, -4]);
      assert.deepEqual(after.value.items[6], before.value.items[6]);
      const retail = await callInPage(page, "data_items", { retail: true });
      assert.equal(retail.value.items[5].price, 50);
      // The same values again stage nothing.
      const again = await callInPage(page, "data_set", { edit: { table: "item", id: 5, fields }, read });
      assert.deepEqual(again.value, { project: null, files: [], also: [], notes: [], now: { table: "item", id: 5, fields }, clashes: [] });

      const cardPath = path.join(session.work.root, "tables.mcd");
      const original = cardWithOneSave();
      await writeFile(cardPath, original);
      const written = await callInPage(page, "save_card_write", { path: cardPath, block: 1, edit });
      assert.ok(written.ok, `save_card_write failed: ${JSON.stringify(written.error)}`);
      assert.equal(written.value.card.saves[0].party[0].name, "Galahad");
      const card = new Uint8Array(await readFile(cardPath));
      assert.ok(frameSumsHold(card), "every directory frame keeps its sum");
      assert.deepEqual(card.subarray(2 * BLOCK), original.subarray(2 * BLOCK));
    });
  });
});

// A card whose save in block 1 carries a Knight's name and 104 rubies.
function namedCard() {
  const card = cardWithOneSave();
  const slot = BLOCK + 0xc00;
  card.set(new TextEncoder().encode("Knight"), slot + 0x174);
  new DataView(card.buffer).setUint32(slot + 0x78, 104, true);
  return card;
}

const MINUTE = 60000;
// A save's lines in the block list count too: a count cut off there is as hidden as a scrolled panel.
const walkSaves = (page, name) => walkAtWidths(page, `saves-${name}`, [".saves-body", ".saves-blocks", ".saves-main", ".saves-inspector", ".saves-block-text > span"]);

describe("the Save editor page", () => {
  test("from the side bar: a card opened by typed path, edited, written with its backup, exported", async () => {
    await withPage(session, "saves-page", [], async (page) => {
      const folder = session.work.root;
      const cardPath = path.join(folder, "page-card.mcd");
      await writeFile(cardPath, namedCard());
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Save editor", exact: true }).click();
      await waitRoute(page, "/p/saves");
      await page.getByRole("region", { name: "Open a memory card" }).waitFor({ timeout: MINUTE });
      await walkSaves(page, "empty");

      // No window for a native dialog: the page asks for a typed path.
      await page.getByRole("button", { name: "Open card…" }).first().click();
      await page.getByLabel("Type the path of a memory card").fill(cardPath);
      await page.getByRole("button", { name: "Open", exact: true }).click();
      const blocks = page.getByRole("list", { name: "Card blocks" });
      // A Knight's name with no level recorded is listed by the name alone, not as "Lv 0".
      await blocks.getByText("Knight", { exact: true }).waitFor({ timeout: MINUTE });
      assert.equal(await blocks.getByText(/Lv 0/).count(), 0);
      assert.equal(await blocks.getByRole("button").count(), 15);
      assert.equal(await blocks.getByText("Free").count(), 14);
      const write = page.getByRole("button", { name: /^Write back/ });
      assert.equal(await write.isDisabled(), true);
      assert.equal(await write.getAttribute("title"), "Nothing has changed yet.");
      // With no outside emulator connected the button says what it needs first.
      await page.getByRole("button", { name: "Pull from emulator" }).click();
      const pulled = page.getByRole("region", { name: "Notices" }).locator(".notice", { hasText: "Emulator isn’t running" });
      await pulled.getByText("Connect to PCSX-Redux from the emulator chip in the title bar first.").waitFor({ timeout: MINUTE });

      // Typing 1, 12, 120 is one undo step; Escape leaves the field.
      const rubies = page.getByLabel("Rubies");
      await rubies.selectText();
      await rubies.pressSequentially("120");
      assert.equal(await write.textContent(), " Write back 1");
      await rubies.press("Escape");
      await page.keyboard.press("Control+z");
      assert.equal(await rubies.inputValue(), "104");
      assert.equal(await write.isDisabled(), true);
      await page.keyboard.press("Control+Shift+z");
      assert.equal(await rubies.inputValue(), "120");

      // A value out of range turns the field red and commits nothing.
      const steps = page.getByLabel("Steps");
      await steps.fill("-3");
      assert.equal(await steps.getAttribute("aria-invalid"), "true");
      await steps.press("Escape");
      assert.equal(await steps.inputValue(), "0");

      // A name too long for the game is refused before anything is sent.
      await page.getByLabel("Baby name").fill("Bé");
      await page.getByRole("alert").getByText("Write back is blocked: Baby name: ASCII only").waitFor();
      await page.getByLabel("Baby name").fill("Pip");
      await page.getByRole("complementary", { name: "Save details" }).getByText("Rubies +0x4C · 104 → 120").waitFor();
      await walkSaves(page, "edited");

      // Another block with pending changes asks first.
      await blocks.getByRole("button").nth(1).click();
      await page.getByRole("dialog").getByRole("button", { name: "Keep editing" }).click();
      assert.equal(await page.getByLabel("Rubies").inputValue(), "120");
      // So does another card.
      await page.getByRole("button", { name: "Open card…" }).first().click();
      await page.getByLabel("Type the path of a memory card").fill(path.join(folder, "other.mcd"));
      await page.getByRole("button", { name: "Open", exact: true }).click();
      await page.getByRole("dialog").getByText("Discard 2 changes to KNIGHT00?").waitFor();
      await page.getByRole("dialog").getByRole("button", { name: "Keep editing" }).click();
      assert.equal(await page.getByLabel("Rubies").inputValue(), "120");

      const details = page.getByRole("complementary", { name: "Save details" });
      await details.getByText("changes on write").waitFor();
      await write.click();
      await page.getByText("Wrote 2 changes to page-card.mcd").waitFor({ timeout: MINUTE });
      const written = new Uint8Array(await readFile(cardPath));
      assert.equal(new DataView(written.buffer).getUint32(BLOCK + 0xc00 + 0x78, true), 120);
      assert.equal(new TextDecoder().decode(written.subarray(BLOCK + 0xc00 + 0x19c, BLOCK + 0xc00 + 0x19f)), "Pip");
      assert.ok(frameSumsHold(written));
      const backups = (await readdir(folder)).filter((n) => n.startsWith("page-card.mcd.bak-"));
      assert.equal(backups.length, 1);
      assert.deepEqual(new Uint8Array(await readFile(path.join(folder, backups[0]))), namedCard());
      assert.equal(await write.isDisabled(), true);
      // The written title is the page's own preview of it.
      await details.getByText("matches stored").waitFor({ timeout: MINUTE });

      // Export one save to a typed path.
      const out = path.join(folder, "one-page.mcs");
      await page.getByRole("button", { name: "Export .mcs" }).click();
      // The field starts with the place it proposes, so Export is ready at once.
      const where = page.getByLabel("Type where to export", { exact: true });
      assert.equal(await where.inputValue(), `${folder}/KNIGHT00.mcs`);
      assert.equal(await page.getByRole("button", { name: "Export", exact: true }).isDisabled(), false);
      await where.fill("");
      assert.equal(await page.getByRole("button", { name: "Export", exact: true }).getAttribute("title"), "Type a path first.");
      await where.fill(out);
      await page.getByRole("button", { name: "Export", exact: true }).click();
      await page.getByText("Exported one-page.mcs").waitFor({ timeout: MINUTE });
      const mcs = new Uint8Array(await readFile(out));
      assert.deepEqual(mcs.subarray(FRAME), written.subarray(BLOCK, 2 * BLOCK));

      // A free block says so, and its details say which frame of the directory it is.
      await blocks.getByRole("button").nth(2).click();
      await page.getByRole("heading", { name: "This block is free" }).waitFor();
      const blockDetails = page.getByRole("complementary", { name: "Block details" });
      await blockDetails.getByRole("heading", { name: "Block 3 · free", exact: true }).waitFor();
      await blockDetails.getByText("Directory frame 3 · state 0xA0 · 8,192 B", { exact: true }).waitFor();
      await walkAtWidths(page, "saves-free", [".saves-body", ".saves-blocks", ".saves-main", ".saves-inspector"], [[800, 600], [1024, 768], [1280, 800]]);

      // A practice save is composed for this free block, or for the first free one from a save;
      // it only says what it would make.
      for (const [width, height, from, block] of [[1024, 768, "free", 3], [1280, 800, "save", 2]]) {
        await resizeTo(page, width, height);
        if (from === "save") await blocks.getByRole("button").nth(0).click();
        const practice = from === "free" ? page.locator(".saves-free").getByRole("button", { name: "Practice save…" }) : page.locator(".saves-actions").getByRole("button", { name: "Practice save…" });
        await practice.click();
        const dialog = page.getByRole("dialog", { name: "Practice save" });
        await dialog.getByText(`The result goes to free block ${block};`).waitFor();
        const create = dialog.getByRole("button", { name: `Create in block ${block}` });
        for (const name of ["Party level 20", "All toys", "Rubies 50,000"]) await dialog.getByRole("switch", { name }).uncheck({ force: true });
        assert.equal(await create.isDisabled(), true);
        await dialog.getByRole("switch", { name: "Warp to chunk/39" }).check({ force: true });
        await screenshot(page, `saves-practice-${width}`);
        if (width === 1024) {
          await resizeTo(page, 800, 600);
          await screenshot(page, "saves-practice-800");
          await resizeTo(page, width, height);
        }
        await create.click();
        await page.getByText(`Practice save → block ${block} (KNIGHT01)`).last().waitFor({ timeout: MINUTE });
        await dialog.waitFor({ state: "detached" });
      }
      assert.deepEqual(new Uint8Array(await readFile(cardPath)), written, "no card is written");
    });
  });
});

// A card whose save carries an inventory, key items, flags, toys and party stats.
function fullCard() {
  const card = namedCard();
  const slot = BLOCK + 0xc00;
  const dv = new DataView(card.buffer);
  dv.setUint16(slot + 0x88, 329, true);
  card[slot + 0x123] = 9;
  card.set(new TextEncoder().encode("Departure"), slot + 0x104);
  [[0, 1], [1, 19], [1, 19], [0, 127], [0, 5]].forEach(([equipped, id], k) => {
    card[slot + 0x14c + 2 * k] = equipped;
    card[slot + 0x14d + 2 * k] = id;
  });
  card[slot + 0x125] = 198;
  card[slot + 0x127] = 212;
  dv.setUint32(slot + 0x2c, (1 << 5) | (1 << 16), true); // flags 0x005 and 0x010
  dv.setUint32(slot + 0x6c, 0b111, true); // toys 0 to 2
  dv.setUint16(slot + 0x174 + 12, 17, true);
  dv.setUint16(slot + 0x174 + 16, 18, true);
  dv.setUint16(slot + 0x174 + 20, 3, true);
  dv.setUint32(slot + 0x1c4, 0x0000000f, true);
  return card;
}

const FULL_SLOT = BLOCK + 0xc00;

describe("the Save editor's Pull from emulator", () => {
  test("with PCSX-Redux connected, the dot is green and the button says it reads no card yet", async () => {
    const root = path.join(session.work.root, "saves-pull");
    const bios = path.join(root, "usa.bin");
    await mkdir(root, { recursive: true });
    await writeFile(bios, biosDump("A"));
    const port = await freePort();
    const standIn = await startStandIn({ profile: path.join(root, "profile"), iso: session.discs.usa, bios, port });
    try {
      await withPage(session, "saves-pull", [], async (page) => {
        await openFromWelcome(session, page, session.discs.usa);
        await waitRoute(page, "/p/overview");
        const attached = await callInPage(page, "emu_connect", { port });
        assert.ok(attached.ok, JSON.stringify(attached.error));
        const nav = page.getByRole("navigation", { name: "Workspace" });
        await nav.getByRole("link", { name: "Save editor", exact: true }).click();
        await waitRoute(page, "/p/saves");
        await page.locator(".status-dot-live").waitFor({ timeout: MINUTE });
        await page.getByRole("button", { name: "Pull from emulator" }).click();
        const pulled = page.getByRole("region", { name: "Notices" }).locator(".notice", { hasText: "Pull from emulator" });
        await pulled.getByText("Reading Redux’s memory card isn’t built yet.").waitFor({ timeout: MINUTE });
        await pulled.evaluate((el) => Promise.all(el.getAnimations().map((a) => a.finished)));  // risen in full for the pictures
        await walkSaves(page, "pull-live");
        // And back out through the side bar.
        await nav.getByRole("link", { name: "Overview", exact: true }).click();
        await waitRoute(page, "/p/overview");
      });
    } finally {
      standIn.child.kill();
    }
  });
});

describe("the Save editor's tabs", () => {
  test("every tab from the side bar: toys, flags, inventory, position and play time edited, the raw bytes, leaving asks", async () => {
    await withPage(session, "saves-tabs", [], async (page) => {
      const cardPath = path.join(session.work.root, "tabs-card.mcd");
      await writeFile(cardPath, fullCard());
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Save editor", exact: true }).click();
      await waitRoute(page, "/p/saves");
      await page.getByRole("button", { name: "Open card…" }).first().click();
      await page.getByLabel("Type the path of a memory card").fill(cardPath);
      await page.getByRole("button", { name: "Open", exact: true }).click();
      const main = page.locator(".saves-main");
      const details = page.getByRole("complementary", { name: "Save details" });
      await main.getByText("Inventory · 5 of 20 slots").waitFor({ timeout: MINUTE });
      const tab = (name) => page.getByRole("tablist", { name: "Save sections" }).getByRole("tab", { name });
      const changed = async (name) => (await tab(name).getByLabel("changed").count()) === 1;

      // Overview: the party, the inventory's runs, toys, flags and key items.
      await main.getByText("Quinder Toys · 3 of 72").waitFor();
      await main.getByText("Event flags · 2 set").waitFor();
      await main.getByText("0x005 · 0x010", { exact: true }).waitFor();
      await main.getByText("Key items · 2 of 20").waitFor();
      assert.equal(await main.getByRole("switch", { name: "Equip Short Sword" }).isChecked(), true);
      assert.equal(await main.getByRole("switch", { name: "Equip Candy Bar" }).count(), 0);
      // Play time typed as H:MM:SS.
      const clock = page.getByLabel("Play time");
      await clock.fill("1:01:01");
      await clock.press("Enter");
      await details.getByText("Play time +0xD0 · 0:00:00 → 1:01:01").waitFor();
      assert.equal(await changed("Overview"), true);
      await walkSaves(page, "tab-overview");

      await tab("Party").click();
      await main.getByText("Knight · record 0").waitFor();
      await main.getByText("17 / 18").waitFor();
      await walkSaves(page, "tab-party");

      await tab("Inventory").click();
      await main.getByText("Carried · 20 slots").waitFor();
      await main.getByText("id 198 · script 500").waitFor();
      await main.locator("label.switch", { hasText: "Equip slot 4" }).click();
      await details.getByText("Inventory +0x120 · 2 equipped → 3 equipped").waitFor();
      assert.equal(await changed("Inventory"), true);
      await walkSaves(page, "tab-inventory");

      await tab("Toys").click();
      await main.getByRole("button", { name: "Own all (game mask)" }).click();
      await main.getByText("Quinder Toys · 68 of 72").waitFor();
      await main.getByRole("button", { name: "Toy row 63 (stripped on load)" }).click();
      await main.getByRole("note").getByText(/removes row 63 from the owned list/).waitFor();
      await main.getByText("FFFFFFFF · FFFFFFEF · 00000077").waitFor();
      await walkSaves(page, "tab-toys");

      await tab("Flags").click();
      await main.getByText("Event flags · 2 set of 512").waitFor();
      await main.getByRole("button", { name: "Flag 0x0FD" }).click();
      await main.getByRole("button", { name: "Flag 0x0FD" }).hover();
      await main.getByText("0x0FD · word 7, bit 29 · set").waitFor();
      await main.getByRole("table", { name: "Set flags" }).getByText("engine band").waitFor();
      await main.getByRole("button", { name: "Clear 0x010" }).click();
      await main.getByText("Event flags · 2 set of 512").waitFor();
      await walkSaves(page, "tab-flags");

      await tab("Position").click();
      const mapId = page.getByLabel("Map id");
      await mapId.fill("39");
      await main.getByText("Village", { exact: true }).waitFor();
      await page.getByLabel("Save point").selectOption("3");
      await main.getByText("3, 3", { exact: true }).waitFor();
      await details.getByText("Save point +0xF7 · 9 → 3").waitFor();
      await walkSaves(page, "tab-position");

      await tab("Baby").click();
      await main.getByText("0000000F").waitFor();
      await main.getByText("4 bits").waitFor();
      await walkSaves(page, "tab-baby");

      await tab("Raw").click();
      await main.getByLabel("Cursor").getByText("0xC78 · Rubies +0 · 68").waitFor();
      await main.locator('[data-at="0xC80"]').click();
      await main.getByLabel("Cursor").getByText("0xC80 · Jungo son's name +4 · 00").waitFor();
      // The arrow keys move the cursor too.
      await main.getByRole("table", { name: "Slot bytes" }).press("ArrowDown");
      await main.getByLabel("Cursor").getByText("0xC90 · unmapped · 00").waitFor();
      await walkSaves(page, "tab-raw");

      // The inspector's window follows the focused field and marks the pending bytes.
      await tab("Overview").click();
      await page.getByLabel("Rubies").focus();
      await details.getByText("0xC48–0xCB7").waitFor();
      await details.getByText("Rubies +0x4C · 104").waitFor();
      assert.equal(await details.locator('.saves-window [data-at="0xC88"].pending').count(), 1, "the new map is marked");

      // Leaving with pending changes asks; keeping stays, going back after discarding leaves.
      await nav.getByRole("link", { name: "Overview", exact: true }).click();
      const dialog = page.getByRole("dialog");
      await dialog.getByText(/^Discard \d+ changes to KNIGHT00\?$/).waitFor();
      await dialog.getByRole("button", { name: "Keep editing" }).click();
      await waitRoute(page, "/p/saves");
      await page.keyboard.press("Alt+ArrowLeft");
      await dialog.getByRole("button", { name: "Discard changes" }).click();
      await waitRoute(page, "/p/overview");
      // Nothing was written.
      assert.deepEqual(new Uint8Array(await readFile(cardPath)), fullCard());
    });
  });

  test("a write the card file refuses leaves the card as it was and says so", async () => {
    await withPage(session, "saves-refused", [], async (page) => {
      const folder = session.work.root;
      const cardPath = path.join(folder, "locked-card.mcd");
      await writeFile(cardPath, fullCard());
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");
      await page.goto(`${session.editor.address}#/p/saves?card=${encodeURIComponent(cardPath)}`);
      await page.locator(".saves-main").getByText("Inventory · 5 of 20 slots").waitFor({ timeout: MINUTE });
      const rubies = page.getByLabel("Rubies");
      await rubies.fill("500");
      await rubies.press("Enter");
      // The card can't be replaced: its immutable flag is set.
      execFileSync("chattr", ["+i", cardPath]);
      try {
        await page.getByRole("button", { name: /^Write back/ }).click();
        const notice = page.getByRole("region", { name: "Notices" }).locator(".notice", { hasText: "Write back failed" });
        await notice.waitFor({ timeout: MINUTE });
        // The title, the sentence that says why, and the code last on its details line.
        const lines = (await notice.locator(".notice-text").innerText()).split("\n").filter((l) => l.trim() !== "");
        assert.equal(lines[0], "Write back failed");
        assert.match(lines[1], /^[A-Z].*\.$/, "a sentence says why");
        assert.equal(lines.at(-1), "IO");
        assert.equal(lines.length, 3);
      } finally {
        execFileSync("chattr", ["-i", cardPath]);
      }
      assert.deepEqual(new Uint8Array(await readFile(cardPath)), fullCard());
      // The edit is still pending.
      assert.equal(await page.getByRole("button", { name: /^Write back/ }).textContent(), " Write back 1");
      assert.equal(new DataView(fullCard().buffer).getUint32(FULL_SLOT + 0x78, true), 104);
    });
  });

  test("in a plain browser the built-in card shows with one change made, writes in memory and exports nothing", async () => {
    await withPage(session, "saves-preview", [], async (page) => {
      const plain = new URL(session.editor.address);
      plain.search = "";
      await page.goto(`${plain.href.replace(/#.*$/, "")}#/p/saves`);
      await page.getByText(/^card1\.mcd · /).waitFor({ timeout: MINUTE });
      const lastCard = await page.evaluate(() => localStorage.getItem("tw.saves.lastCard"));
      const rubies = page.getByLabel("Rubies");
      assert.equal((await rubies.inputValue()).replace(/,/g, ""), "50000");
      const write = page.getByRole("button", { name: /^Write back/ });
      assert.equal(await write.isDisabled(), false);
      const notices = page.getByRole("region", { name: "Notices" });
      await walkAtWidths(page, "saves-preview", [".saves-body", ".saves-header", ".saves-block-text > span"]);

      await page.getByRole("button", { name: "Open card…" }).first().click();
      await notices.locator(".notice", { hasText: "Preview only: the browser build shows card1.mcd." }).waitFor();
      await page.getByRole("button", { name: "Pull from emulator" }).click();
      await notices.locator(".notice", { hasText: "Emulator isn’t running" }).getByText("Start it in Build & test first.").waitFor();
      await page.getByRole("button", { name: "Export .mcs" }).click();
      await notices.locator(".notice", { hasText: "Pending edits are included; the card on disk is unchanged." }).waitFor();

      await write.click();
      const wrote = notices.locator(".notice", { hasText: "Wrote 1 change to card1.mcd" });
      await wrote.waitFor();
      assert.match(await wrote.innerText(), /Preview: kept in memory\. The desktop app writes the card and keeps a backup\.[\s\S]*body sum 0x[0-9A-F]{8}/i);
      await page.waitForFunction(() => [...document.querySelectorAll("button")].some((b) => /^Write back/.test((b.textContent ?? "").trim()) && b.disabled));
      assert.equal((await rubies.inputValue()).replace(/,/g, ""), "50000");
      assert.equal(await page.evaluate(() => localStorage.getItem("tw.saves.lastCard")), lastCard, "the preview remembers no card");
    });
  });
});
