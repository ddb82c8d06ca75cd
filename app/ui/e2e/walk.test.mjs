// A new user's walk through the pages in Chromium, by the side bar and by the
// back keys: welcome → open (a name whose folder exists, then the retry) →
// overview → Files → Build → Projects home → resume → Settings → back. Each
// page is photographed at 1024 and 1280 px wide, and the sector map's labels
// are checked for overlapping boxes.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { callInPage, resizeTo, screenshot, useEditorSession, withPage } from "./harness.mjs";

const session = useEditorSession();

const WIDTHS = [1024, 1280];
const SIDE_LABELS = ["Overview", "Files", "Build", "Patcher", "Projects home", "Settings"];

const route = (page) => decodeURIComponent(new URL(page.url()).hash).replace(/^#/, "").split("?")[0];

async function waitRoute(page, want) {
  await page.waitForFunction((w) => location.hash.replace(/^#/, "").split("?")[0] === w, want);
}

/** Screenshots of the page as it is now at each width, then back to 1280. */
async function photograph(page, name) {
  for (const width of WIDTHS) {
    await resizeTo(page, width, 860);
    await screenshot(page, `walk-${name}-${width}`);
  }
  await page.setViewportSize({ width: 1280, height: 1000 });
}

/** The boxes of every label of every sector map, grouped by map; fails on any two that overlap. */
async function assertLabelsApart(page, width) {
  await resizeTo(page, width, 860);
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

/** Every page fits its width: no horizontal scrolling of the page itself. */
async function assertNoSidewaysScroll(page, what) {
  for (const width of WIDTHS) {
    await resizeTo(page, width, 860);
    // The page itself, and each of its scrolling panels (the Files table among them).
    const wide = await page.evaluate(() => {
      const els = [document.querySelector(".workspace-main") ?? document.querySelector(".app-body"), ...document.querySelectorAll(".files-list, .files-tree")];
      return Math.max(0, ...els.filter(Boolean).map((el) => el.scrollWidth - el.clientWidth));
    });
    assert.ok(wide <= 1, `${what} scrolls sideways by ${wide} px at ${width} px`);
  }
  await page.setViewportSize({ width: 1280, height: 1000 });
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

describe("walking the pages", () => {
  test("welcome → open → overview → Files → Build → home → resume → Settings → back", async () => {
    await withPage(session, "walk", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      await page.getByRole("heading", { name: "No disc open" }).waitFor();
      await photograph(page, "welcome");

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
      await taken.getByText("A project named “Guardian's Crusade” already exists", { exact: true }).waitFor({ timeout: 60000 });
      assert.equal(route(page), "/open");
      await photograph(page, "open-name-taken");
      await taken.getByRole("button", { name: "Use “Guardian's Crusade 2”" }).click();
      await waitRoute(page, "/p/overview");
      await page.getByRole("region", { name: "Disc" }).waitFor();

      // The side bar: the built pages and the way out, nothing else.
      const nav = await sideBar(page);
      assert.deepEqual(await nav.getByRole("link").allTextContents(), SIDE_LABELS);
      assert.equal(await nav.getByRole("link", { name: "Overview" }).getAttribute("aria-current"), "page");
      await page.getByRole("region", { name: "Sector map" }).waitFor();
      for (const width of WIDTHS) await assertLabelsApart(page, width);
      await assertNoSidewaysScroll(page, "the overview");
      await photograph(page, "overview");

      await side(page, "Files", "/p/files");
      await page.locator("table").first().waitFor();
      await assertNoSidewaysScroll(page, "Files");
      await photograph(page, "files");

      await side(page, "Build", "/p/build");
      await page.getByLabel("Build name").waitFor();
      await photograph(page, "build");

      await side(page, "Patcher", "/p/patcher");
      await photograph(page, "patcher");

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
      await photograph(page, "home");

      await card.getByRole("button", { name: /^Resume project/ }).click();
      await waitRoute(page, "/p/overview");
      await page.getByRole("region", { name: "Disc" }).waitFor();

      // Settings from the side bar, and back by Esc, by its Back button and by Alt+Left.
      await side(page, "Settings", "/settings");
      await page.getByRole("heading", { name: "Settings" }).waitFor();
      await photograph(page, "settings");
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

  test("a project that isn't open moves to the desktop's Trash; the open one can't", async () => {
    await withPage(session, "walk-trash", [], async (page) => {
      // A second project from the same disc: the first one is no longer open.
      await page.goto(`${session.editor.address}#/welcome`);
      await page.getByRole("button", { name: /^Open disc image/ }).click();
      await page.getByLabel("Type the path of a disc image").fill(session.discs.usa);
      await page.getByRole("button", { name: "Open", exact: true }).click();
      const taken = page.getByRole("alert", { name: "Name taken" });
      await taken.getByRole("button", { name: "Use “Guardian's Crusade 3”" }).click({ timeout: 60000 });
      await waitRoute(page, "/p/overview");

      await side(page, "Projects home", "/home");
      const open = page.getByRole("button", { name: "Actions for Guardian's Crusade 3" });
      await open.click();
      const refused = page.getByRole("menuitem", { name: "Move to Trash…" });
      assert.equal(await refused.getAttribute("aria-disabled"), "true");
      assert.match(await refused.getAttribute("title"), /^This project is open\./);
      await page.keyboard.press("Escape");

      const dir = (await callInPage(page, "project_default_dir")).value;
      // The command refuses the open project and a folder that isn't a project, moving nothing.
      const openOne = await callInPage(page, "project_trash", { path: path.join(dir, "Guardian's Crusade 3.twproj") });
      assert.equal(openOne.ok, false);
      assert.equal(openOne.error.code, "PROJECT_OPEN");
      const notProject = await callInPage(page, "project_trash", { path: path.join(dir, "Guardian's Crusade.twproj") });
      assert.equal(notProject.ok, false);
      assert.equal(notProject.error.code, "TRASH_FAILED");
      assert.ok(existsSync(path.join(dir, "Guardian's Crusade 3.twproj", "project.json")));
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
