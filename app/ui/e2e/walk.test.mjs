// A new user's walk through the pages in Chromium, by the side bar and by the
// back keys: welcome → open (a name whose folder exists, then the retry) →
// overview → Files → Build → Projects home → resume → Settings → back. Each
// page is photographed at 800, 1024, 1280 and 1440 px wide, nothing may
// scroll sideways at any of them, and the sector map's labels are checked for
// overlapping boxes. Then the ways a modder gets stuck: a disc that moved, an
// unverified disc's build, a patch that is refused, a folder that can't be shown.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { copyFile, mkdir, readFile, rename, rm, symlink, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, noFileManager, openFromWelcome, resizeTo, screenshot, useEditorSession, withPage } from "./harness.mjs";

// No file manager can be started here, whatever the machine has.
const session = useEditorSession({ environment: async (root) => ({ PATH: `${await noFileManager(root)}:${process.env.PATH}` }) });

const WIDTHS = [800, 1024, 1280, 1440];
const SIDE_LABELS = ["Overview", "Files", "Build", "Patcher", "Play", "Events", "Story", "Text", "Flags", "Actors", "Scenes", "Opening flyover", "Textures & VRAM", "Models", "Animations", "Audio", "World map", "Houses", "Game data", "Save editor", "Projects home", "Settings"];
const MINUTE = 60000;

const route = (page) => decodeURIComponent(new URL(page.url()).hash).replace(/^#/, "").split("?")[0];

async function waitRoute(page, want) {
  await page.waitForFunction((w) => location.hash.replace(/^#/, "").split("?")[0] === w, want, { timeout: MINUTE });
}

/** The window's height while the walk looks at a width. */
const WALK_HEIGHT = 860;

/** How far the page, or any of the given panels, scrolls sideways now (0 when nothing does). */
function sidewaysScroll(page, panels) {
  return page.evaluate((selectors) => {
    const els = [
      document.documentElement,
      document.querySelector(".workspace-main") ?? document.querySelector(".app-body"),
      ...document.querySelectorAll(selectors.join(", ") || ":not(*)"),
    ];
    return els.filter(Boolean).map((el) => ({ what: el.className || el.tagName, by: el.scrollWidth - el.clientWidth })).filter((e) => e.by > 1);
  }, panels);
}

/**
 * Photographs the page at every width, for a person to look at, and fails
 * when the page or one of `panels` scrolls sideways at any of them.
 */
async function walkWidths(page, name, panels = []) {
  for (const width of WIDTHS) {
    await resizeTo(page, width, WALK_HEIGHT);
    assert.deepEqual(await sidewaysScroll(page, panels), [], `${name} scrolls sideways at ${width} px`);
    await screenshot(page, `walk-${name}-${width}`);
  }
  await resizeTo(page, 1280, 1000);
}

/** The boxes of every label of every sector map, grouped by map; fails on any two that overlap. */
async function assertLabelsApart(page, width) {
  await resizeTo(page, width, WALK_HEIGHT);
  const overlaps = await page.evaluate(() => {
    const found = [];
    for (const svg of document.querySelectorAll("svg.sector-map")) {
      const boxes = [...svg.querySelectorAll("text")].map((t) => ({ text: t.textContent, box: t.getBBox() }));
      const width = svg.viewBox.baseVal.width;
      for (const b of boxes) {
        if (b.box.x < -0.5 || b.box.x + b.box.width > width + 0.5) found.push(`${b.text} leaves the map`);
      }
      for (let i = 0; i < boxes.length; i++) {
        for (let j = i + 1; j < boxes.length; j++) {
          const a = boxes[i].box;
          const b = boxes[j].box;
          if (a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height) {
            found.push(`${boxes[i].text} overlaps ${boxes[j].text}`);
          }
        }
      }
    }
    return { found, maps: document.querySelectorAll("svg.sector-map").length };
  });
  assert.ok(overlaps.maps > 0, "no sector map on the page");
  assert.deepEqual(overlaps.found, [], `sector map labels at ${width} px`);
}

async function sideBar(page) {
  const nav = page.getByRole("navigation", { name: "Workspace" });
  await nav.waitFor();
  return nav;
}

async function side(page, label, to) {
  await (await sideBar(page)).getByRole("link", { name: label, exact: true }).click();
  await waitRoute(page, to);
}

/** Opens an image from /welcome into a new project, taking the next free name if the page offers one; ends on the overview. */
async function openIntoProject(page, cue, { anyway = false } = {}) {
  await openFromWelcome(session, page, cue);
  if (anyway) await page.getByRole("button", { name: "Open anyway, unverified" }).click({ timeout: MINUTE });
  const taken = page.getByRole("alert", { name: "Name taken" });
  const overview = page.waitForFunction(() => location.hash.startsWith("#/p/overview"), null, { timeout: MINUTE });
  const offered = taken.getByRole("button", { name: /^Use “/ }).waitFor({ timeout: MINUTE }).then(() => "taken");
  if ((await Promise.race([overview.then(() => "open"), offered])) === "taken") {
    await taken.getByRole("button", { name: /^Use “/ }).click();
    await waitRoute(page, "/p/overview");
  }
  offered.catch(() => {});
  await page.getByRole("region", { name: "Disc" }).waitFor({ timeout: MINUTE });
  const current = await callInPage(page, "project_current");
  assert.ok(current.ok && current.value, `no project is open: ${JSON.stringify(current)}`);
  return current.value;
}

function overlapping(a, b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

describe("walking the pages", () => {
  test("welcome → open → overview → Files → Build → home → resume → Settings → back", async () => {
    await withPage(session, "walk", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      await page.getByRole("heading", { name: "No disc open" }).waitFor();
      // Opened first, the welcome page has nowhere to go back to.
      assert.equal(await page.getByRole("button", { name: "‹ Back" }).count(), 0);
      await walkWidths(page, "welcome");

      // A folder of the suggested name exists on disk, though no listed project has it.
      const dir = await callInPage(page, "project_default_dir");
      assert.ok(dir.ok, `project_default_dir failed: ${JSON.stringify(dir.error)}`);
      await mkdir(path.join(dir.value, "Guardian's Crusade.twproj"), { recursive: true });

      await page.getByRole("button", { name: /^Open disc image/ }).click();
      await page.getByLabel("Type the path of a disc image").fill(session.discs.usa);
      await page.getByRole("button", { name: "Open", exact: true }).click();
      await page.getByRole("heading", { name: "Opening Guardian's Crusade" }).waitFor();
      assert.equal(await page.getByLabel("Project name").inputValue(), "Guardian's Crusade");

      // The project can't take that folder: the page says so in words and offers the next free name.
      const taken = page.getByRole("alert", { name: "Name taken" });
      await taken.getByText("A project named “Guardian's Crusade” already exists", { exact: true }).waitFor({ timeout: MINUTE });
      assert.equal(route(page), "/open");
      await walkWidths(page, "open-name-taken");
      await taken.getByRole("button", { name: "Use “Guardian's Crusade 2”" }).click();
      await waitRoute(page, "/p/overview");
      await page.getByRole("region", { name: "Disc" }).waitFor();

      // The side bar: the built pages and the way out, nothing else.
      const nav = await sideBar(page);
      assert.deepEqual(await nav.getByRole("link").allTextContents(), SIDE_LABELS);
      assert.equal(await nav.getByRole("link", { name: "Overview" }).getAttribute("aria-current"), "page");
      await page.getByRole("region", { name: "Sector map" }).waitFor();
      for (const width of WIDTHS) await assertLabelsApart(page, width);
      await walkWidths(page, "overview");

      await side(page, "Files", "/p/files");
      await page.locator("table").first().waitFor();
      const filesPanels = [".files-tree", ".files-list", ".list-scroll", ".files-inspector", ".files-toolbar"];
      await walkWidths(page, "files", filesPanels);

      // A narrow list keeps the columns it has no room for one click away, in the column chooser.
      await resizeTo(page, 1024, WALK_HEIGHT);
      const header = (name) => page.getByRole("columnheader", { name, exact: true });
      for (const name of ["Loader cap", "Alias"]) {
        if (await header(name).count()) continue;
        await page.getByRole("button", { name: /^Columns · \d+ hidden$/ }).click();
        await page.getByRole("menuitemcheckbox", { name: new RegExp(`^${name}`) }).click();
        await header(name).waitFor();
      }
      assert.equal(await header("Loader cap").count(), 1);
      assert.equal(await header("Alias").count(), 1);
      assert.deepEqual(await sidewaysScroll(page, filesPanels), [], "Files scrolls sideways with the chosen columns");
      await screenshot(page, "walk-files-chosen-columns-1024");
      await resizeTo(page, 1280, 1000);

      await side(page, "Build", "/p/build");
      await page.getByLabel("Build name").waitFor();
      await walkWidths(page, "build");

      await side(page, "Patcher", "/p/patcher");
      await walkWidths(page, "patcher");

      // The back keys: Alt+Left and Alt+Right move through what was visited.
      await page.keyboard.press("Alt+ArrowLeft");
      await waitRoute(page, "/p/build");
      await page.keyboard.press("Alt+ArrowLeft");
      await waitRoute(page, "/p/files");
      await page.keyboard.press("Alt+ArrowRight");
      await waitRoute(page, "/p/build");

      await side(page, "Projects home", "/home");
      await page.getByRole("heading", { name: "Welcome back" }).waitFor();
      const card = page.getByRole("region", { name: "Continue" });
      await card.getByRole("heading", { name: "Guardian's Crusade 2" }).waitFor();
      await walkWidths(page, "home");

      await card.getByRole("button", { name: /^Resume project/ }).click();
      await waitRoute(page, "/p/overview");
      await page.getByRole("region", { name: "Disc" }).waitFor();

      // Settings from the side bar, and back by Esc, by its Back button and by Alt+Left.
      await side(page, "Settings", "/settings");
      await page.getByRole("heading", { name: "Settings" }).waitFor();
      await walkWidths(page, "settings");
      await page.keyboard.press("Escape");
      await waitRoute(page, "/p/overview");
      await side(page, "Settings", "/settings");
      await page.getByRole("button", { name: "‹ Back" }).click();
      await waitRoute(page, "/p/overview");
      await page.keyboard.press("Control+Comma");
      await waitRoute(page, "/settings");
      await page.keyboard.press("Alt+ArrowLeft");
      await waitRoute(page, "/p/overview");
      await page.getByRole("region", { name: "Disc" }).waitFor();

      // The mouse's back button.
      await side(page, "Files", "/p/files");
      await page.mouse.click(400, 300, { button: "back" }).catch(async () => {
        // Older drivers have no side buttons: send the event the web view sends.
        await page.evaluate(() => window.dispatchEvent(new MouseEvent("mouseup", { button: 3 })));
      });
      await waitRoute(page, "/p/overview");
    });
  });

  test("the welcome page reached by “New from disc…” goes back by its button and by Esc", async () => {
    await withPage(session, "walk-welcome-back", [], async (page) => {
      await page.goto(`${session.editor.address}#/home`);
      await page.getByRole("heading", { name: "Welcome back" }).waitFor();
      for (const how of ["button", "Escape"]) {
        await page.getByRole("button", { name: "New from disc…" }).click();
        await waitRoute(page, "/welcome");
        const back = page.getByRole("button", { name: "‹ Back" });
        await back.waitFor();
        if (how === "button") {
          await walkWidths(page, "welcome-from-home");
          await back.click();
        } else {
          await page.keyboard.press("Escape");
        }
        await waitRoute(page, "/home");
        await page.getByRole("heading", { name: "Welcome back" }).waitFor();
      }
      // Esc belongs to a typed path while one is asked for.
      await page.getByRole("button", { name: "New from disc…" }).click();
      await page.getByRole("button", { name: /^Open disc image/ }).click();
      await page.getByLabel("Type the path of a disc image").press("Escape");
      assert.equal(route(page), "/welcome");
    });
  });

  test("a project whose disc moved is relinked, checked against its disc, and resumed", async () => {
    await withPage(session, "walk-relink", [], async (page) => {
      const discs = path.dirname(session.discs.usa);
      const moving = path.join(session.work.root, "moving");
      await mkdir(moving, { recursive: true });
      for (const f of ["usa.cue", "usa.bin"]) await copyFile(path.join(discs, f), path.join(moving, f));
      const project = await openIntoProject(page, path.join(moving, "usa.cue"));
      const localJson = path.join(project.path, "local.json");
      const recorded = async () => JSON.parse(await readFile(localJson, "utf8")).discPath;
      const before = await recorded();

      // The disc moves; the project still names the old place.
      const moved = path.join(session.work.root, "moved");
      await rename(moving, moved);
      await side(page, "Projects home", "/home");
      const card = page.getByRole("region", { name: "Continue" });
      await card.getByRole("heading", { name: project.name }).waitFor();
      await card.getByRole("button", { name: /^Resume project/ }).click();
      const missing = page.getByRole("alert").filter({ hasText: `The disc of “${project.name}” isn't where it was` });
      await missing.waitFor({ timeout: MINUTE });
      await screenshot(page, "walk-relink-missing");

      // A wrong image first: the mismatch page, and nothing recorded or opened.
      await missing.getByRole("button", { name: "Relink disc…" }).click();
      const ask = page.getByRole("dialog", { name: "Relink disc…" });
      await ask.getByLabel("Type the path of a disc image").fill(session.discs["usa-mismatch"]);
      await ask.getByRole("button", { name: "Relink", exact: true }).click();
      await waitRoute(page, "/open/mismatch");
      await page.getByRole("heading", { name: "This isn't the project's disc" }).waitFor({ timeout: MINUTE });
      await page.getByText("Choose the image this project was made from", { exact: true }).waitFor();
      assert.equal(await page.getByRole("button", { name: "Open anyway, unverified" }).count(), 0);
      assert.equal(await recorded(), before);
      await walkWidths(page, "relink-mismatch");

      // The moved image, chosen from the mismatch page: checked, recorded and opened.
      const cue = path.join(moved, "usa.cue");
      await page.getByRole("button", { name: "Choose another image" }).click();
      await page.getByLabel("Type the path of a disc image").fill(cue);
      await page.getByRole("button", { name: "Open", exact: true }).click();
      await waitRoute(page, "/p/overview");
      await page.getByRole("status").filter({ hasText: "Disc relinked" }).waitFor({ timeout: MINUTE });
      assert.equal(await recorded(), cue);
      const history = (await readFile(path.join(project.path, "history.jsonl"), "utf8")).trim().split("\n").map((l) => JSON.parse(l));
      assert.deepEqual(
        history.filter((e) => e.kind === "disc.relinked").map((e) => [e.fromPath, e.toPath]),
        [[before, cue]],
      );

      // Resumed from Projects home, it opens from where the disc is now.
      await side(page, "Projects home", "/home");
      await card.getByRole("button", { name: /^Resume project/ }).click();
      await waitRoute(page, "/p/overview");
      await page.getByRole("region", { name: "Disc" }).waitFor();
      const disc = await callInPage(page, "disc_summary");
      assert.equal(disc.value.path, path.join(moved, "usa.bin"));
      assert.equal(await page.getByText("isn't where it was").count(), 0);
    });
  });

  test("an unverified project's build offers no BPS patch and says why; a folder that can't be shown says so", async () => {
    await withPage(session, "walk-unverified-build", [], async (page) => {
      await openIntoProject(page, session.discs["usa-mismatch"], { anyway: true });
      // One small staged edit, so there is something to build.
      const staged = await callInPage(page, "project_stage_file", {}, { headers: { "x-id": "sys/1" }, bytes: [...new Uint8Array(100).fill(7)] });
      assert.ok(staged.ok, `staging failed: ${JSON.stringify(staged.error)}`);
      await side(page, "Build", "/p/build");
      await page.getByRole("cell", { name: "sys/1", exact: true }).waitFor({ timeout: MINUTE });

      const bps = page.getByRole("switch", { name: "BPS patch" });
      assert.equal(await bps.isDisabled(), true, "the BPS switch is off");
      assert.equal(await bps.isChecked(), false);
      const reason = /^A BPS needs the verified Redump dump as its source: this image has CRC32 [0-9a-f]{8}, not the Redump dump's cdc72c62\.$/;
      assert.match(await page.locator("label.switch", { hasText: "BPS patch" }).getAttribute("title"), reason);
      await page.locator(".build-note").getByText(reason).waitFor();
      await walkWidths(page, "build-unverified");

      // The back end refuses the same build asked for directly, with the same sentence; the list says so in words, the code apart.
      const direct = await callInPage(page, "build_run", { request: { name: "direct", image: true, bps: true, postgap: true, excluded: [] }, onEvent: { __channel: 1 } });
      assert.ok(direct.ok, `build_run failed to answer: ${JSON.stringify(direct.error)}`);
      assert.equal(direct.value.status, "failed");
      assert.equal(direct.value.error.code, "BUILD_BPS_UNVERIFIED");
      await page.reload();
      const row = page.locator(`.build-row[data-number="${direct.value.number}"]`);
      await row.getByText(reason).waitFor({ timeout: MINUTE });
      await row.locator(".error-details").getByText("BUILD_BPS_UNVERIFIED", { exact: true }).waitFor();
      assert.doesNotMatch(await row.locator(".build-row-summary").innerText(), /^BUILD_/);

      // An image without a patch builds.
      await page.getByRole("button", { name: "Build", exact: true }).click();
      const built = page.locator(".build-done");
      await built.getByText(/^Build #\d+ · .* built$/).waitFor({ timeout: 2 * MINUTE });

      // No file manager here: the notice says so with the folder's path and a way to copy it,
      // away from the button it reports on, and the page gains no scroll bar.
      await page.context().grantPermissions(["clipboard-read", "clipboard-write"]);
      const open = built.getByRole("button", { name: "Open folder" });
      await open.evaluate((el) => el.scrollIntoView({ block: "end" }));
      const main = page.locator(".workspace-main");
      const heightBefore = await main.evaluate((el) => el.scrollHeight);
      const folder = await built.locator(".output-path dd").first().innerText();
      await open.click();
      const notice = page.getByRole("alert").filter({ hasText: "No file manager could be started" });
      await notice.waitFor({ timeout: MINUTE });
      await notice.getByText(folder, { exact: true }).waitFor();
      assert.equal(overlapping(await page.getByRole("region", { name: "Notices" }).boundingBox(), await open.boundingBox()), false, "the notice covers Open folder");
      assert.equal(await main.evaluate((el) => el.scrollHeight), heightBefore, "the notice made the page longer");
      assert.deepEqual(await sidewaysScroll(page, [".notices", ".notice-text"]), []);
      await screenshot(page, "walk-no-file-manager");
      await notice.getByRole("button", { name: "Copy path" }).click();
      await page.getByRole("status").filter({ hasText: "Path copied" }).waitFor();
      assert.equal(await page.evaluate(() => navigator.clipboard.readText()), folder);
      assert.ok(existsSync(folder), "the build folder is there");

      // A build that stops (its folder can't be made through a link) says where and why, in the pages' error style.
      const project = (await callInPage(page, "project_current")).value;
      const elsewhere = path.join(session.work.root, "elsewhere");
      await mkdir(elsewhere, { recursive: true });
      await rm(path.join(project.path, "builds"), { recursive: true });
      await symlink(elsewhere, path.join(project.path, "builds"));
      await page.getByRole("button", { name: "Build", exact: true }).click();
      const stopped = page.getByRole("alert").filter({ hasText: "The build failed" }).filter({ has: page.locator(".alert-title") });
      await stopped.waitFor({ timeout: 2 * MINUTE });
      assert.match(await stopped.getAttribute("class"), /\balert-danger\b/);
      await stopped.locator(".error-details").getByText("IO", { exact: true }).waitFor();
      const progress = page.getByLabel("Progress");
      await progress.getByText("The build failed at “Prepare”", { exact: true }).waitFor();
      assert.equal(await progress.locator(".percent").count(), 0, "a stopped build shows no percent");
      assert.equal(await progress.locator(".step-failed").count(), 1);
      await walkWidths(page, "build-failed");
    });
  });

  test("a refused patch pick clears the patch loaded before it", async () => {
    await withPage(session, "walk-patch-refused", [], async (page) => {
      await page.goto(`${session.editor.address}#/p/patcher?mode=apply`);
      const load = async (file) => {
        await page.getByRole("button", { name: "Choose patch…" }).click();
        await page.getByLabel("Type the path of a patch").fill(file);
        await page.getByRole("button", { name: "Load", exact: true }).click();
      };
      await load(session.discs["usa-patch"]);
      const card = page.getByRole("region", { name: "Patch file" });
      await card.getByText("usa-patch.bps", { exact: true }).waitFor({ timeout: MINUTE });
      await page.getByRole("button", { name: "Apply patch" }).waitFor();

      // An IPS patch: refused in words naming this image's own size, and the BPS before it is gone with its Apply.
      const ips = path.join(session.work.root, "old-hack.ips");
      await writeFile(ips, Buffer.concat([Buffer.from("PATCH"), Buffer.from([0, 0, 16, 0, 1, 0x41]), Buffer.from("EOF")]));
      await load(ips);
      const refusal = page.getByRole("alert").filter({ hasText: "Can’t use that patch" });
      await refusal.waitFor({ timeout: MINUTE });
      const image = (await callInPage(page, "disc_summary")).value;
      const mb = (image.size / 1_000_000).toFixed(1);
      await refusal.getByText(`IPS patches can't be applied, only BPS ones; this image is ${mb} MB.`, { exact: true }).waitFor();
      await refusal.locator(".error-details").getByText("PATCH_IPS", { exact: true }).waitFor();
      assert.equal(await card.count(), 0, "the refused pick left the earlier patch loaded");
      assert.equal(await page.getByRole("button", { name: "Apply patch" }).count(), 0);
      await walkWidths(page, "patch-refused");
    });
  });

  test("a project that isn't open moves to the desktop's Trash; the open one can't", async () => {
    await withPage(session, "walk-trash", [], async (page) => {
      // A second project from the same disc: the first one is no longer open.
      const opened = await openIntoProject(page, session.discs.usa);
      assert.notEqual(opened.name, "Guardian's Crusade 2");

      await side(page, "Projects home", "/home");
      const open = page.getByRole("button", { name: `Actions for ${opened.name}` });
      await open.click();
      const refused = page.getByRole("menuitem", { name: "Move to Trash…" });
      assert.equal(await refused.getAttribute("aria-disabled"), "true");
      assert.match(await refused.getAttribute("title"), /^This project is open\./);
      await page.keyboard.press("Escape");

      const dir = (await callInPage(page, "project_default_dir")).value;
      // The command refuses the open project and a folder that isn't a project, moving nothing.
      const openOne = await callInPage(page, "project_trash", { path: opened.path });
      assert.equal(openOne.ok, false);
      assert.equal(openOne.error.code, "PROJECT_OPEN");
      const notProject = await callInPage(page, "project_trash", { path: path.join(dir, "Guardian's Crusade.twproj") });
      assert.equal(notProject.ok, false);
      assert.equal(notProject.error.code, "TRASH_FAILED");
      assert.ok(existsSync(path.join(opened.path, "project.json")));
      assert.ok(existsSync(path.join(dir, "Guardian's Crusade.twproj")));
      const folder = path.join(dir, "Guardian's Crusade 2.twproj");
      assert.ok(existsSync(folder));
      await page.getByRole("button", { name: "Actions for Guardian's Crusade 2" }).click();
      await page.getByRole("menuitem", { name: "Move to Trash…" }).click();
      await page.getByRole("dialog").getByRole("button", { name: "Move to Trash" }).click();
      await page.getByText("Removed “Guardian's Crusade 2” from the list", { exact: true }).waitFor();
      assert.equal(existsSync(folder), false, "the folder left its place");
      const trash = path.join(session.editor.home, ".local", "share", "Trash");
      assert.ok(existsSync(path.join(trash, "files", "Guardian's Crusade 2.twproj", "project.json")));
      assert.ok(existsSync(path.join(trash, "info", "Guardian's Crusade 2.twproj.trashinfo")));
    });
  });
});
