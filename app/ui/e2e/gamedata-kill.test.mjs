// A game-table edit survives the editor's sudden end: data_set answered, the
// editor killed with SIGKILL, a new editor on the same home resumes the
// project from its home page and reads the edit back.

import assert from "node:assert/strict";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, openFromWelcome, useKillableEditors, waitRoute } from "./harness.mjs";

const priced = {
  table: "item",
  id: 3,
  fields: { name: "Item 3", price: 99, cls: 2, stat: 1, val: 5, stat2: 0, val2: -3, elem: 4, desc: "Item 3" },
};

const killable = useKillableEditors();

describe("a table edit and a killed editor", () => {
  test("the edit answered before SIGKILL is there when the project opens again", async () => {
    const first = await killable.start();
    const page = await killable.browser.newPage();
    await openFromWelcome({ editor: first }, page, killable.discs["usa-tables"]);
    await waitRoute(page, "/p/overview");
    const current = await callInPage(page, "project_current");
    assert.ok(current.ok && current.value, JSON.stringify(current));
    const before = await callInPage(page, "data_items");
    assert.ok(before.ok, JSON.stringify(before.error));
    assert.equal(before.value.items[3].price, 30);
    // Read as the page read it: only the price changes.
    const set = await callInPage(page, "data_set", { edit: priced, read: { ...priced, fields: { ...priced.fields, price: 30 } } });
    assert.ok(set.ok, JSON.stringify(set.error));
    await page.close();

    await killable.kill(first);

    const second = await killable.start();
    const again = await killable.browser.newPage();
    // The new editor offers the project on its home page; resumed, it opens with its disc.
    await again.goto(`${second.address}#/home`);
    const card = again.getByRole("region", { name: "Continue" });
    await card.getByRole("button", { name: /^Resume project/ }).click();
    await waitRoute(again, "/p/overview");
    await again.getByRole("region", { name: "Disc" }).waitFor();
    const resumed = await callInPage(again, "project_current");
    assert.equal(resumed.value?.path, current.value.path);
    const items = await callInPage(again, "data_items");
    assert.ok(items.ok, JSON.stringify(items.error));
    assert.equal(items.value.items[3].price, 99);
    const retail = await callInPage(again, "data_items", { retail: true });
    assert.equal(retail.value.items[3].price, 30);
    await again.close();
  });
});
