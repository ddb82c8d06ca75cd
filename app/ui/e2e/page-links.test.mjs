// Every page reaches what is built: each "Open in" entry of the Files page's
// row menu and the inspector's button land on their page with the file in
// the address, showing that file with no read error; a file no page edits
// has its button off with the reason; a file its page can't show (an empty
// entry, a header that doesn't read, a texture whose place isn't known) has
// its links off, the inspector saying why at 800, 1024 and 1280 px; an address no page answers leads home; a project whose
// manifest a crash cut short is recovered from the projects page; and one whose staged file's object is gone opens
// saying so, offering Recover or a revert of that file.

import assert from "node:assert/strict";
import { createHash } from "node:crypto";
import { readFile, rm, truncate, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, callOk, openFromWelcome, resizeTo, screenshot, SCREENS, useEditorSession, waitRoute, withPage } from "./harness.mjs";

const session = useEditorSession();

/** The route and query the page shows now. */
const where = (page) =>
  page.evaluate(() => {
    const [route, query = ""] = location.hash.replace(/^#/, "").split("?");
    return { route, query: Object.fromEntries(new URLSearchParams(query)) };
  });

/** Resumes the listed project `name` from the projects page, as a person picks it there. */
async function resumeListed(page, name) {
  await page.goto(`${session.editor.address}#/home`);
  await page.getByRole("heading", { name: "Welcome back" }).waitFor();
  await page
    .getByRole("row")
    .filter({ has: page.getByRole("cell", { name, exact: true }) })
    .first()
    .click();
  await page.getByRole("heading", { name, level: 2 }).waitFor();
  await page.getByRole("button", { name: "Resume project" }).click();
}

// Each row's menu entries: the id, the entry, the page, what its address
// carries, and what the page shows of the file once it has read it (`main`
// the workspace). The usa-links disc holds a file that reads behind each.
const polys = /^\d+ polys · \d+ verts/;
const LINKS = [
  ["npc/7", "Open in Events", "/p/events", { pack: "7" }, (main) => main.getByRole("cell", { name: "Hello there" }).first()],
  ["npc/7", "Open in Text", "/p/text", { pack: "7" }, (main) => main.getByText("Hello there", { exact: true })],
  ["toy/3", "Open in Models", "/p/models", { id: "toy/3" }, (main) => [main.getByRole("heading", { name: "Sermone" }), main.getByText(polys)]],
  ["toy/3", "Open in Animations", "/p/animations", { id: "toy/3" }, (main) => [main.getByRole("heading", { name: "toy/3" }), main.getByText("10 poses")]],
  ["enemy/17", "Open in Game data", "/p/data/enemies", { enemy: "17" }, (main) => main.getByText("Enemy 17", { exact: true }).first()],
  ["knight/0", "Open Field Knight", "/p/models", { id: "sys/6#knight" }, (main) => [main.getByRole("heading", { name: "Field Knight · SYS13" }), main.getByText(polys)]],
  ["pb/0", "Open Field Baby", "/p/models", { id: "sys/6#baby" }, (main) => [main.getByRole("heading", { name: "Field Baby · SYS13" }), main.getByText(polys)]],
  ["sys/6", "Open Field Knight", "/p/models", { id: "sys/6#knight" }, (main) => [main.getByRole("heading", { name: "Field Knight · SYS13" }), main.getByText(polys)]],
  ["sys/0", "Open in Audio", "/p/audio", { tab: "banks", bank: "sys/0" }, (main) => [main.getByRole("heading", { name: /^sys\/0/ }), main.getByText("Samples", { exact: true })]],
  ["sys/1", "Open in Audio", "/p/audio", { tab: "banks", bank: "sys/0" }, (main) => [main.getByRole("heading", { name: /^sys\/0/ }), main.getByText("Samples", { exact: true })]],
  ["bgm/3", "Open in Audio", "/p/audio", { tab: "banks", bank: "bgm/3" }, (main) => [main.getByRole("heading", { name: /^bgm\/3/ }), main.getByText("Samples", { exact: true })]],
  ["movie/8", "Open in Audio · Movies", "/p/audio", { tab: "movies", movie: "8" }, (main) => [main.getByRole("heading", { name: "movie/8" }), main.getByText(/320 × 240/).first()]],
  ["chunk/400", "Open in World editor", "/p/world/edit", { chunk: "400" }, (main) => [main.getByText("chunk 400", { exact: true }).first(), main.locator(".we-canvas")]],
  ["chunk/400", "Open in World map", "/p/world", { chunk: "400" }, (main) => main.getByRole("heading", { name: "chunk 400" })],
  ["bf/2", "Open in Models", "/p/models", { id: "bf/2" }, (main) => [main.getByRole("heading", { name: "bf/2" }), main.getByText(polys)]],
];

// What pages say when they can't read a file or a list.
const READ_ERROR = /can[’']t be (read|drawn)|could not be read|Couldn[’']t (read|list)|no pack header|not an? .* file/i;

/** Fails when the workspace shows an error alert or a read error's sentence. */
async function assertNoReadError(page, what) {
  const main = page.locator(".workspace-main");
  const alerts = await main.locator(".alert-danger, [role=alert]").allInnerTexts();
  assert.deepEqual(alerts, [], `${what}: the page shows an error`);
  const text = await main.innerText();
  const said = text.split("\n").filter((line) => READ_ERROR.test(line) && !/^npc\/\d+$|Not an event pack/.test(line));
  assert.deepEqual(said, [], `${what}: the page says it can't read the file`);
}

describe("links between pages", () => {
  test("each Open in entry of the Files page lands on its page, on the file", async () => {
    await withPage(session, "files-links", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-links"]);
      await waitRoute(page, "/p/overview");
      for (const [id, label, route, query, shows] of LINKS) {
        await page.goto(`${session.editor.address}#/p/files?id=${encodeURIComponent(id)}`);
        const row = page.getByRole("region", { name: "Files" }).locator('tbody tr[aria-selected="true"]');
        await row.filter({ hasText: id }).waitFor();
        await row.click({ button: "right" });
        await page.getByRole("menuitem", { name: label, exact: true }).click();
        await waitRoute(page, route);
        assert.deepEqual(await where(page), { route, query }, `${id} · ${label}`);
        const main = page.locator(".workspace-main");
        const [first, ...rest] = [shows(main)].flat();
        // The file's content, or an error in its place.
        await first.or(main.locator(".alert-danger")).first().waitFor();
        await assertNoReadError(page, `${id} · ${label}`);
        for (const part of rest) await part.waitFor();
        await assertNoReadError(page, `${id} · ${label}`);
        await screenshot(page, `files-link-${id.replace("/", "-")}-${route.split("/").at(-1)}`);
      }

      // Files no page edits: the inspector's button is off, saying so on the page.
      const files = page.getByRole("region", { name: "Files" });
      const inspector = page.getByRole("complementary", { name: "Inspector" });
      for (const id of ["sys/14", "ovr/1"]) {
        await page.goto(`${session.editor.address}#/p/files?id=${encodeURIComponent(id)}`);
        await files.locator('tbody tr[aria-selected="true"]').filter({ hasText: id }).waitFor();
        const off = inspector.getByRole("button", { name: "Open in editor" });
        await off.waitFor();
        assert.ok(await off.isDisabled());
        assert.equal(await off.getAttribute("aria-description"), "No editor for this format yet");
        await inspector.getByText("Open in editor: No editor for this format yet.", { exact: true }).waitFor();
      }

      // A texture whose place in its file isn't known: Textures couldn't draw it, so its links are off with the reason.
      await page.goto(`${session.editor.address}#/p/files?id=fe%2F3`);
      const texture = files.locator('tbody tr[aria-selected="true"]').filter({ hasText: "fe/3" });
      await texture.waitFor();
      const placeReason = "Textures can't show fe/3: its place in its file isn't known, so its pixels can't be shown there.";
      const toTextures = inspector.getByRole("button", { name: "Open in Textures", exact: true });
      await toTextures.waitFor();
      assert.ok(await toTextures.isDisabled(), "fe/3: Open in Textures is on");
      assert.equal(await toTextures.getAttribute("aria-description"), placeReason);
      await inspector.getByText(placeReason, { exact: true }).waitFor();
      await texture.click({ button: "right" });
      const textureLink = page.getByRole("menuitem").filter({ hasText: /^Open in Textures/ });
      assert.ok(await textureLink.isDisabled(), "fe/3: the menu's Open in Textures is on");
      await page.keyboard.press("Escape");

      // Entries of the disc that hold nothing: the inspector's button is off with its reason on the page, the menu's links too.
      const EMPTY = [
        ["sys/2", "Open in Textures", "Textures can't show sys/2: the entry has no sectors on this disc."],
        ["npc/0", "Open in Text", "Text can't show npc/0: the entry has no sectors on this disc."],
        ["bf/0", "Open in Models", "Models can't show bf/0: the entry has no sectors on this disc."],
        ["knight/0", "Open in Models", "Models can't show knight/0: the entry has no sectors on this disc."],
        ["bgm/0", "Open in Audio", "Audio can't show bgm/0: the entry has no sectors on this disc."],
        ["movie/0", "Open in Audio · Movies", "Audio · Movies can't show movie/0: the entry has no sectors on this disc."],
      ];
      for (const [id, label, reason] of EMPTY) {
        await page.goto(`${session.editor.address}#/p/files?id=${encodeURIComponent(id)}`);
        const row = files.locator('tbody tr[aria-selected="true"]').filter({ hasText: id });
        await row.waitFor();
        const off = inspector.getByRole("button", { name: label, exact: true });
        await off.waitFor();
        assert.ok(await off.isDisabled(), `${id}: ${label} is on`);
        assert.equal(await off.getAttribute("aria-description"), reason);
        // Nothing to extract either, said on the page and on the tool bar's button.
        const extract = inspector.getByRole("button", { name: "Extract…", exact: true });
        assert.ok(await extract.isDisabled(), `${id}: Extract… is on`);
        assert.equal(await extract.getAttribute("aria-description"), "The entry has no sectors to extract.");
        await inspector.getByText("The entry has no sectors to extract.", { exact: true }).waitFor();
        const exportRaw = page.getByRole("button", { name: "Export raw", exact: true });
        assert.ok(await exportRaw.isDisabled(), `${id}: Export raw is on`);
        assert.equal(await exportRaw.getAttribute("aria-description"), `${id} has no sectors to export.`);
        const said = inspector.getByText(reason, { exact: true });
        for (const [width, height] of SCREENS) {
          await resizeTo(page, width, height);
          await said.scrollIntoViewIfNeeded();
          const box = await said.boundingBox();
          assert.ok(box && box.width > 0 && box.y >= 0 && box.y + box.height <= height, `${id}: the reason isn't seen at ${width}×${height}`);
          const cut = await said.evaluate((el) => el.scrollWidth > el.clientWidth + 1);
          assert.equal(cut, false, `${id}: the reason is cut at ${width}×${height}`);
          await screenshot(page, `files-link-off-${id.replace("/", "-")}-${width}`);
        }
        await resizeTo(page, 1280, 1000);
        await row.click({ button: "right" });
        const entries = page.getByRole("menuitem").filter({ hasText: /^Open (in|Field)/ });
        await entries.first().waitFor();
        // Off where they would open the empty entry; the Field Knight's link opens sys/6, which holds him.
        const links = await entries.evaluateAll((all) => all.map((e) => [e.textContent, e.disabled]));
        const want = links.map(([text]) => [text, !text.startsWith("Open Field")]);
        assert.ok(links.length > 0, `${id}: no menu link`);
        assert.deepEqual(links, want, `${id}: the menu's links`);
        if (id === "knight/0") assert.deepEqual(links[0], ["Open Field Knight", false]);
        await page.keyboard.press("Escape");
      }
      // Addressed all the same, Audio says why it shows no bank rather than another.
      await page.goto(`${session.editor.address}#/p/audio?tab=banks&bank=bgm%2F0`);
      await page.getByRole("region", { name: "Bank" }).getByText(/^bgm\/0 can't be shown: .* Pick one of the banks listed\.$/).waitFor();
      assert.equal(await page.getByRole("region", { name: "Bank" }).getByRole("heading").count(), 0);

      // The inspector's button: an NPC pack's file opens in Text. Seen at 800x600 too.
      await page.goto(`${session.editor.address}#/p/files?id=npc%2F7`);
      await inspector.getByRole("button", { name: "Open in Text" }).waitFor();
      await resizeTo(page, 800, 600);
      await screenshot(page, "files-links-inspector-800");
      await resizeTo(page, 1280, 1000);
      await inspector.getByRole("button", { name: "Open in Text" }).click();
      await waitRoute(page, "/p/text");
      assert.deepEqual(await where(page), { route: "/p/text", query: { pack: "7" } });
      // A movie's opens Audio · Movies on it.
      // Its Replace… is off and says where a movie is replaced, which is where that button leads.
      await page.goto(`${session.editor.address}#/p/files?id=movie%2F8`);
      const movieReplace = inspector.getByRole("button", { name: "Replace…", exact: true });
      assert.ok(await movieReplace.isDisabled());
      assert.equal(await movieReplace.getAttribute("aria-description"), "Movies are replaced in Audio · Movies, from PNG frames or an STR file");
      const movieOff = inspector.getByText("Replace…: Movies are replaced in Audio · Movies, from PNG frames or an STR file.", { exact: true });
      await movieOff.waitFor();
      assert.equal(await inspector.getByText(/Form 2 sectors can.t be written/).count(), 0);
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await movieOff.scrollIntoViewIfNeeded();
        await screenshot(page, `files-movie-replace-${width}`);
      }
      await resizeTo(page, 1280, 1000);
      await inspector.getByRole("button", { name: "Open in Audio · Movies", disabled: false }).click();
      await waitRoute(page, "/p/audio");
      assert.deepEqual(await where(page), { route: "/p/audio", query: { tab: "movies", movie: "8" } });
      await page.locator(".workspace-main").getByRole("heading", { name: "movie/8" }).waitFor();
      await page.locator(".workspace-main").getByRole("button", { name: "Replace…", exact: true }).waitFor();

      // A system file the Textures page lists, on a disc that holds it, opens there on itself.
      await openFromWelcome(session, page, session.discs["usa-text"]);
      await waitRoute(page, "/p/overview");
      await page.goto(`${session.editor.address}#/p/files?id=sys%2F2`);
      await inspector.getByRole("button", { name: "Open in Textures", disabled: false }).click();
      await waitRoute(page, "/p/textures");
      assert.deepEqual(await where(page), { route: "/p/textures", query: { id: "sys/2" } });
      await assertNoReadError(page, "sys/2 · Open in Textures");

      // A pack there whose first bytes aren't a pack header: the inspector says so, and its button is off with the reason.
      await page.goto(`${session.editor.address}#/p/files?id=npc%2F0`);
      await inspector.getByText("The header doesn't look like a npc file. Export raw still works.").waitFor();
      const headerless = inspector.getByRole("button", { name: "Open in Text", exact: true });
      assert.ok(await headerless.isDisabled());
      assert.ok(await inspector.getByText("Text can't show npc/0: its header doesn't look like a npc file.", { exact: true }).isVisible());
    });
  });

  test("an address no page answers goes home", async () => {
    await withPage(session, "unknown-address", [], async (page) => {
      for (const address of ["/p/nowhere", "/packs", "/p/field?who=knight", "/nothing/here"]) {
        await page.goto(`${session.editor.address}#${address}`);
        await waitRoute(page, "/home");
        await page.getByRole("heading", { name: "Welcome back" }).waitFor();
      }
      assert.equal(await page.getByText("This page isn't here yet").count(), 0);
    });
  });

  test("a project whose manifest a crash cut short is recovered from the projects page", async () => {
    await withPage(session, "project-recover", [], async (page) => {
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");
      const current = await callInPage(page, "project_current");
      assert.ok(current.ok && current.value, "a project is open from the first test");
      const folder = current.value.path;
      // A snapshot to come back from, then the manifest is cut short.
      assert.ok((await callInPage(page, "project_snapshot", { name: "before the crash" })).ok);
      await truncate(path.join(folder, "edits", "manifest.json"), 5);

      // Still listed, and selected as the project last opened: Resume meets the bad manifest.
      await page.goto(`${session.editor.address}#/home`);
      await page.getByRole("heading", { name: "Welcome back" }).waitFor();
      await page.getByRole("button", { name: "Resume project" }).click();
      const notice = page.getByRole("alert").filter({ hasText: `Couldn't open ${current.value.name}` });
      await notice.waitFor();
      assert.match(await notice.innerText(), /manifest\.json is not a valid project file/);
      await resizeTo(page, 1024, 768);
      await screenshot(page, "project-recover-offered-1024");
      await resizeTo(page, 800, 600);
      await screenshot(page, "project-recover-offered-800");
      await notice.getByRole("button", { name: "Recover project" }).click();
      await waitRoute(page, "/p/overview");
      await page.getByText(`Recovered “${current.value.name}”`).waitFor();
      await screenshot(page, "project-recover-done-1024");
      const after = await callInPage(page, "project_current");
      assert.equal(after.value?.path, folder);

      // A recovery stopped half-way by an older editor left no manifest, only
      // the kept copy: the page still offers Recover, saying what is missing.
      await page.goto(`${session.editor.address}#/welcome`);
      assert.ok((await callInPage(page, "project_create", { name: "Elsewhere" })).ok);
      await rm(path.join(folder, "edits", "manifest.json"));
      await page.goto(`${session.editor.address}#/home`);
      await page.getByRole("heading", { name: "Welcome back" }).waitFor();
      await page
        .getByRole("row")
        .filter({ has: page.getByRole("cell", { name: current.value.name, exact: true }) })
        .first()
        .click();
      await page.getByRole("heading", { name: current.value.name, level: 2 }).waitFor();
      await page.getByRole("button", { name: "Resume project" }).click();
      const missing = page.getByRole("alert").filter({ hasText: `Couldn't open ${current.value.name}` });
      await missing.waitFor();
      const said = await missing.innerText();
      assert.match(said, /manifest\.json is missing; recovering the project brings its staged edits back from the newest snapshot and the history after it\./);
      assert.doesNotMatch(said, /keeps the damaged file aside/);
      for (const [width, height] of [[1280, 800], [1024, 768], [800, 600]]) {
        await resizeTo(page, width, height);
        await screenshot(page, `project-recover-missing-${width}`);
      }
      await missing.getByRole("button", { name: "Recover project" }).click();
      await waitRoute(page, "/p/overview");
      await page.getByText(/was missing; the copy that could not be read is kept as edits\/manifest\.json\.bad\./).waitFor();
      await screenshot(page, "project-recover-missing-done-800");
      assert.equal((await callInPage(page, "project_current")).value?.path, folder);
    });
  });

  test("a project whose staged file's object is gone opens saying so, and Recover or a revert mends it", async () => {
    await withPage(session, "project-damaged", [], async (page) => {
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");
      const current = await callOk(page, "project_current");
      const folder = current.path;
      const object = (bytes) => {
        const digest = createHash("sha256").update(Buffer.from(bytes)).digest("hex");
        return path.join(folder, "edits", "objects", digest.slice(0, 2), digest.slice(2));
      };
      const earlier = [...new Uint8Array(100).fill(7)];
      const later = [...new Uint8Array(100).fill(8)];
      for (const bytes of [earlier, later]) {
        const staged = await callInPage(page, "project_stage_file", {}, { headers: { "x-id": "sys/1" }, bytes });
        assert.ok(staged.ok, JSON.stringify(staged.error));
      }
      const retail = await callInPage(page, "project_file", { id: "sys/1", retail: true });

      // Another project lets this one go; its newest staging of sys/1 loses its object; Resume opens it.
      const resume = async (aside) => {
        assert.ok((await callInPage(page, "project_create", { name: aside })).ok);
        await resumeListed(page, current.name);
        await waitRoute(page, "/p/overview");
        const notice = page.getByRole("alert").filter({ hasText: `A staged file of “${current.name}” can't be read` });
        await notice.waitFor();
        return notice;
      };

      await rm(object(later));
      const offered = await resume("Aside one");
      const said = await offered.innerText();
      assert.match(said, /The staged copy of sys\/1 is missing from edits\/objects \(object [0-9a-f]{12}…\)\./);
      assert.match(said, /Recover gives it its newest earlier staging that is whole, or the disc's copy; reverting gives it the disc's copy\./);
      assert.match(said, /\bIO\b/);
      for (const [width, height] of [[1280, 800], [1024, 768], [800, 600]]) {
        await resizeTo(page, width, height);
        await screenshot(page, `project-damaged-offered-${width}`);
      }
      await offered.getByRole("button", { name: "Recover project" }).click();
      await page.getByText(`Recovered “${current.name}”`).waitFor();
      await page.getByText("The staged bytes of sys/1 were missing or damaged in edits/objects: sys/1 keeps an earlier staging.").waitFor();
      await screenshot(page, "project-damaged-recovered-800");
      assert.deepEqual((await callInPage(page, "project_file", { id: "sys/1", retail: false })).bytes, earlier);

      // With no earlier staging left whole, a revert gives the file the disc's copy.
      await rm(object(earlier));
      const again = await resume("Aside two");
      await resizeTo(page, 1024, 768);
      await again.getByRole("button", { name: "Revert sys/1" }).click();
      await page.getByText("Reverted sys/1").waitFor();
      await screenshot(page, "project-damaged-reverted-1024");
      assert.deepEqual((await callInPage(page, "project_file", { id: "sys/1", retail: false })).bytes, retail.bytes);
      const manifest = JSON.parse(await readFile(path.join(folder, "edits", "manifest.json"), "utf8"));
      assert.equal(manifest.entries["sys/1"], undefined);
    });
  });

  test("a shared project whose manifest names what is no file of the disc opens saying what it left out", async () => {
    await withPage(session, "project-crafted-ids", [], async (page) => {
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");
      const current = await callOk(page, "project_current");
      const folder = current.path;
      const bytes = [...new Uint8Array(100).fill(9)];
      assert.ok((await callInPage(page, "project_stage_file", {}, { headers: { "x-id": "sys/1" }, bytes })).ok);
      assert.ok((await callInPage(page, "project_create", { name: "Aside crafted" })).ok);
      // Whoever sent the project put a path and another spelling of sys/1 in its manifest.
      const file = path.join(folder, "edits", "manifest.json");
      const manifest = JSON.parse(await readFile(file, "utf8"));
      manifest.entries["../x"] = manifest.entries["sys/1"];
      manifest.entries["SYS/1"] = manifest.entries["sys/1"];
      await writeFile(file, JSON.stringify(manifest, null, 2) + "\n");

      await resumeListed(page, current.name);
      await waitRoute(page, "/p/overview");
      const notice = page.getByRole("alert").filter({ hasText: `Some staged edits of “${current.name}” were left out` });
      await notice.waitFor();
      assert.match(
        await notice.innerText(),
        /Names in the list of staged edits \(edits\/manifest\.json\) that are no files of this disc were left out: \.\.\/x, SYS\/1\. The project doesn't serve or build them/,
      );
      for (const [width, height] of [[1280, 800], [1024, 768], [800, 600]]) {
        await resizeTo(page, width, height);
        await screenshot(page, `project-crafted-ids-${width}`);
      }
      const rows = await callOk(page, "project_manifest");
      assert.deepEqual(rows.map((r) => r.id), ["sys/1"]);
      assert.equal((await callInPage(page, "project_file", { id: "../x", retail: false })).ok, false);

      await notice.getByRole("button", { name: "Dismiss" }).click();
      await notice.waitFor({ state: "detached" });

      // A recovery whose own answer never reached the page (the editor stopped
      // after its manifest landed) is told at the next open, once.
      const rev = (await callOk(page, "project_current")).manifestRev;
      assert.ok((await callInPage(page, "project_create", { name: "Aside untold" })).ok);
      const line = { v: 1, t: "2026-12-31T23:00:00Z", kind: "manifest.recovered", bad: null, notRestored: [{ id: "sys/1", holds: "earlierStaging" }], rev, snapshot: null };
      await writeFile(path.join(folder, "history.jsonl"), JSON.stringify(line) + "\n", { flag: "a" });
      await resumeListed(page, current.name);
      await waitRoute(page, "/p/overview");
      const told = page.getByRole("status").or(page.getByRole("alert")).filter({ hasText: `Recovered “${current.name}”` });
      await told.waitFor();
      assert.match(
        await told.innerText(),
        /When this project was last recovered, one file could not be brought back as last staged: sys\/1 keeps an earlier staging\. Its later edits must be made again\./,
      );
      await page.getByRole("alert").filter({ hasText: `Some staged edits of “${current.name}” were left out` }).waitFor();
      await resizeTo(page, 800, 600);
      // The notices have risen into place.
      await page.waitForFunction(() => document.getAnimations().every((a) => a.playState !== "running"));
      await screenshot(page, "project-untold-recovery-800");
      await resizeTo(page, 1280, 800);
      await screenshot(page, "project-untold-recovery-1280");
    });
  });
});
