// The content-pack commands through the page client: refusals without a disc
// or with an unknown pack, and a patch server handing out other bytes for
// the prologue's first patch, which is refused and never stored.

import assert from "node:assert/strict";
import { mkdir, readdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { callInPage, makeTestDiscs, openFromWelcome, scratch, startBrowser, startEditor, startFakeHttps, waitRoute, withPage } from "./harness.mjs";

const session = { work: undefined, discs: undefined, server: undefined, editor: undefined, browser: undefined };

before(async () => {
  session.work = await scratch();
  const root = session.work.root;
  session.discs = await makeTestDiscs(path.join(root, "discs"));
  // Bytes of the right name and size but not the pinned patch.
  const folder = path.join(root, "server", "packs", "jp-prologue", "1");
  await mkdir(folder, { recursive: true });
  await writeFile(path.join(folder, "ovr01.bps"), Buffer.alloc(65, 7));
  const certFile = path.join(root, "server-cert.pem");
  session.server = await startFakeHttps(path.join(root, "server"), certFile);
  session.editor = await startEditor(root, { env: { TW_PACKS_URL: `${session.server.url}/packs`, TW_TLS_CA_FILE: certFile } });
  session.browser = await startBrowser(root);
});

after(async () => {
  await session.browser?.close();
  const ended = await session.editor?.stop();
  await session.server?.stop();
  await session.work?.dispose();
  if (ended) assert.equal(ended.signal === "SIGKILL", false, "tarnwick had to be killed");
});

/** Every file name under `folder`, at any depth. */
async function filesUnder(folder) {
  const entries = await readdir(folder, { recursive: true, withFileTypes: true }).catch(() => []);
  return entries.filter((e) => e.isFile()).map((e) => e.name);
}

describe("content-pack commands", () => {
  test("refusals, and a changed patch is never stored", async () => {
    await withPage(session, "packs-commands", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      await page.getByRole("heading", { name: "No disc open" }).waitFor({ timeout: 60000 });

      const listed = await callInPage(page, "packs_list");
      assert.equal(listed.ok, false);
      assert.deepEqual(listed.error, { code: "NO_DISC", message: "No disc is open." });

      const flyover = { waypoints: [], pages: [] };
      for (const [cmd, args] of [
        ["pack_fetch", { id: "nope" }],
        ["pack_apply", { id: "nope" }],
        ["pack_remove", { id: "nope" }],
        ["pack_flyover_set", { id: "nope", flyover }],
        ["play_as_set", { id: "nope" }],
      ]) {
        const r = await callInPage(page, cmd, args);
        assert.equal(r.ok, false, `${cmd} refuses an unknown pack`);
        assert.deepEqual(r.error, { code: "PACK_UNKNOWN", message: "no content pack nope" }, cmd);
      }

      const fetched = await callInPage(page, "pack_fetch", { id: "jp-prologue" });
      assert.equal(fetched.ok, false, "other bytes were taken for the patch");
      const host = new URL(session.server.url).host;
      assert.deepEqual(fetched.error, {
        code: "PACK_DOWNLOAD_CHANGED",
        message: `ovr01.bps from ${host} isn't the patch this Tarnwick expects.`,
      });
      const stored = await filesUnder(path.join(session.editor.home, ".local", "share"));
      assert.equal(stored.filter((n) => n.startsWith("ovr01.bps")).length, 0, `stored: ${stored.join(", ")}`);

      // On a disc holding the prologue's retail sources it can be added; the other pack can't.
      await openFromWelcome(session, page, session.discs["usa-prologue"]);
      await waitRoute(page, "/p/overview");
      const packs = await callInPage(page, "packs_list");
      assert.ok(packs.ok, JSON.stringify(packs.error));
      assert.deepEqual(
        packs.value.map((p) => [p.id, p.state.kind, p.downloaded]),
        [
          ["jp-prologue", "available", false],
          ["darkbeat-ibkee", "unavailable", false],
        ],
      );
      assert.match(packs.value[1].state.reason, /^sys\/6 or a file it's made from \(npc\/0, npc\/9\) isn't retail/);
      // Its patches are still not the pinned ones: adding it stages nothing.
      const added = await callInPage(page, "pack_apply", { id: "jp-prologue" });
      assert.equal(added.ok, false);
      assert.equal(added.error.code, "PACK_DOWNLOAD_CHANGED");
      const again = await callInPage(page, "packs_list");
      assert.equal(again.value[0].state.kind, "available");
    });
  });
});
