// The overview's content-pack panels on the test disc, whose files are not
// the retail ones the packs are made against: both panels show why the packs
// can't be used, offer only the retail pair, and never fetch in the background.
// Listed as addable (the page's socket answers the list), the prologue is
// fetched once in the background, and adding it fails in the editor itself.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { callOk, openFromWelcome, resizeTo, screenshot, useEditorSession, waitForAnswer, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();

describe("content-pack panels", () => {
  test("both panels on a disc the packs don't fit", async () => {
    await withPage(session, "packs-panels", [], async (page) => {
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");
      await waitForAnswer(page, "packs_list");

      const playAs = page.getByRole("region", { name: "Play as" });
      await playAs.waitFor({ timeout: 60000 });
      const picker = playAs.getByLabel("Who you play");
      assert.deepEqual(await picker.locator("option").allTextContents(), ["Knight & Baby"]);
      await playAs.getByText(/^sys\/6 or a file it's made from/).waitFor();
      // With nothing else to pick, the picker is off and says why.
      assert.equal(await picker.isDisabled(), true);
      assert.match(await picker.getAttribute("title"), /^sys\/6 or a file it's made from/);

      const opening = page.getByRole("region", { name: "Opening" });
      await opening.getByText("The stork movie, then the bedroom").waitFor();
      await opening.getByText(/^ovr\/1 isn't the retail file this pack patches/).waitFor();
      assert.equal(await opening.getByRole("button").count(), 0, "an unusable pack offers no button");

      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 900);
        await playAs.scrollIntoViewIfNeeded();
        await screenshot(page, `packs-panels-${width}`);
      }
      assert.equal(await page.evaluate(() => window.__tw.asked("pack_fetch")), 0, "an unusable pack was fetched");
      assert.ok((await page.evaluate(() => window.__tw.asked("packs_list"))) >= 1);
    });
  });

  test("adding the prologue fails: the sentence, its code on the details line, nothing staged", async () => {
    await withPage(session, "packs-add-fails", [], async (page) => {
      // packs_list and pack_fetch are answered in the page; pack_apply goes to the editor.
      await page.addInitScript(() => {
        const asked = { packs_list: 0, pack_fetch: 0 };
        window.__packs = asked;
        const row = {
          id: "jp-prologue",
          title: "Knight & Baby's prologue",
          summary: "",
          release: "usa",
          files: ["ovr/1", "ovr/25"],
          state: { kind: "available" },
          downloaded: false,
          downloadBytes: 4080,
          flyover: null,
          playAs: null,
        };
        const answers = { packs_list: () => [row], pack_fetch: () => null };
        const send = WebSocket.prototype.send;
        WebSocket.prototype.send = function (data) {
          let call = null;
          try {
            call = typeof data === "string" ? JSON.parse(data) : null;
          } catch {
            // Not a call.
          }
          window.__socket = this;
          if (call && call.type === "call" && answers[call.cmd]) {
            asked[call.cmd] += 1;
            const value = answers[call.cmd]();
            queueMicrotask(() => this.dispatchEvent(new MessageEvent("message", { data: JSON.stringify({ type: "resolve", id: call.id, value }) })));
            return;
          }
          return send.call(this, data);
        };
      });
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");
      const before = await callOk(page, "project_current");

      const opening = page.getByRole("region", { name: "Opening" });
      await opening.getByText("Knight & Baby's in-engine prologue can play in between (a 4 kB download).").waitFor({ timeout: 60000 });
      await page.waitForFunction(() => window.__packs.pack_fetch === 1, null, { timeout: 60000 });
      const add = opening.getByRole("button", { name: "Add prologue" });
      await add.click();

      const notice = page.getByRole("alert").filter({ hasText: "Couldn't add the pack" });
      await notice.waitFor({ timeout: 60000 });
      assert.match(await notice.locator(".notice-body").textContent(), /^ovr\/1 isn't the retail file this pack patches/);
      assert.equal(await notice.locator(".notice-detail").textContent(), "PACK_UNAVAILABLE");
      // The busy mark is gone and the list was asked again, without a second fetch.
      await opening.getByRole("button", { name: "Add prologue" }).waitFor();
      assert.equal(await add.isEnabled(), true);
      await page.waitForFunction(() => window.__packs.packs_list >= 2, null, { timeout: 60000 });
      assert.equal(await page.evaluate(() => window.__packs.pack_fetch), 1, "fetched twice");
      // A change announced by the back end, even one without a project summary, asks for the list again.
      const listed = await page.evaluate(() => window.__packs.packs_list);
      await page.evaluate(() => {
        const payload = { client: "other", ids: ["ovr/1"], project: null, tool: "" };
        window.__socket.dispatchEvent(new MessageEvent("message", { data: JSON.stringify({ type: "event", event: "tw://project-changed", payload }) }));
      });
      await page.waitForFunction((n) => window.__packs.packs_list > n, listed, { timeout: 60000 });
      assert.equal(await page.evaluate(() => window.__packs.pack_fetch), 1, "fetched twice");
      for (const width of [1024, 1280]) {
        await resizeTo(page, width, 900);
        await opening.scrollIntoViewIfNeeded();
        await screenshot(page, `packs-add-fails-${width}`);
      }

      const after = await callOk(page, "project_current");
      assert.equal(after.changedFiles, before.changedFiles, "a file was staged");
      assert.equal(after.manifestRev, before.manifestRev, "the project changed");
    });
  });
});
