// Opening synthetic discs in the editor from the welcome page, as a person
// would: a good USA dump, a USA image whose checksum differs, and a European
// dump; then the project made from the good dump on the projects page.

import assert from "node:assert/strict";
import { mkdir } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import {
  callInPage,
  dragColumnEdge,
  noticeShown,
  openFromWelcome,
  recordNotices,
  resizeTo,
  SCREENS,
  screenshot,
  textCut,
  useEditorSession,
  waitForAnswer,
  waitForHeld,
  walkAtWidths,
  withPage,
} from "./harness.mjs";

const session = useEditorSession();



const hash = (page) => decodeURIComponent(new URL(page.url()).hash);

describe("the editor in Chromium", () => {
  test("a good USA dump opens through /open and shows its summary", async () => {
    await withPage(session, "open-usa", ["project_create"], async (page) => {
      await openFromWelcome(session, page, session.discs.usa);
      await page.getByRole("heading", { name: "Opening Guardian's Crusade" }).waitFor();
      assert.equal(hash(page), `#/open?path=${session.discs.usa}`);

      // A matching open goes on to create the project: held, so the summary stays.
      await waitForHeld(page, "project_create");
      const steps = page.locator("ol.steps");
      await steps.getByText("Redump match · CRC32 cdc72c62 · SLUS-00811", { exact: true }).waitFor();
      await steps.getByText("Read the disc directory", { exact: true }).waitFor();
      // Counted from the disc's own root folder, not from a constant.
      const root = await callInPage(page, "iso_root");
      assert.ok(root.ok, `iso_root failed: ${JSON.stringify(root.error)}`);
      const files = root.value.filter((e) => !e.isDir).map((e) => e.name.replace(/;1$/, ""));
      const folders = root.value.length - files.length;
      assert.deepEqual([...files].sort(), ["SLUS_008.11", "SYSTEM.CNF"]);
      const named = files.join(", ");
      await steps
        .getByText(folders === 0 ? named : `${named} and ${folders} empty folder${folders === 1 ? "" : "s"}`, { exact: true })
        .waitFor();
      await steps.getByText("493 entries in SLUS_008.11", { exact: true }).waitFor();
      await steps.getByText(/^Sorted \d+ files into toys, NPCs, enemies, maps and more$/).waitFor();
      assert.equal(await page.locator(".percent").textContent(), "100%");
      assert.equal(await steps.locator(".step-done").count(), 4);
      await page.getByText("The retail disc", { exact: true }).waitFor();
      assert.equal(await page.getByLabel("Project name").inputValue(), "Guardian's Crusade");
    });
  });

  test("a USA image with another checksum reaches /open/mismatch with a diagnosis", async () => {
    await withPage(session, "open-mismatch", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-mismatch"]);
      await page.getByRole("heading", { name: "This disc doesn't match" }).waitFor();
      assert.equal(hash(page), "#/open/mismatch");
      await page.getByText("The checksum isn't a known good dump", { exact: true }).waitFor();
      await page
        .getByText(
          "It's Guardian's Crusade (USA), but the bytes differ from the retail disc. Nothing has been copied into a project yet.",
          { exact: true },
        )
        .waitFor();

      const crc = page.locator("tr", { has: page.locator("th", { hasText: "Image CRC32" }) });
      assert.equal(await crc.locator("td").nth(0).textContent(), "cdc72c62 · Redump");
      assert.equal(await crc.locator("td").nth(1).textContent(), "0badc0de");

      // The diagnosis can depend on the file-table comparison: let it settle.
      const table = await waitForAnswer(page, "fs_table");
      const title = page.locator(".diagnosis-title");
      if (table.ok) {
        await page.locator("tr", { hasText: "checking…" }).waitFor({ state: "detached" });
        // Against the stand-in retail rows only a file past the disc's end is seen to have moved, and
        // none is: the table says no more, and the smaller image is what differs.
        const row = page.locator("tr", { has: page.locator("th", { hasText: "Hidden file table" }) });
        assert.equal(await row.locator("td").nth(1).textContent(), "493 entries · none past the end");
      }
      await title.getByText("Looks like a different rip of the disc", { exact: true }).waitFor();
      await page.getByRole("button", { name: "Open anyway, unverified" }).waitFor();
    });
  });

  test("a USA image cut short is told as short of the release, not as an ISO or a patched image", async () => {
    await withPage(session, "open-cut-short", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-cut.bin"]);
      await page.getByRole("heading", { name: "This disc doesn't match" }).waitFor();
      assert.equal(hash(page), "#/open/mismatch");
      await page.getByText("The image is shorter than the retail disc", { exact: true }).waitFor();
      const title = page.locator(".diagnosis-title");
      await title.getByText("Looks like a copy that was cut short", { exact: true }).waitFor();
      const body = await page.locator(".diagnosis").textContent();
      assert.match(body, /It is shorter than the release by \d+ sectors, so the files at the end of the disc are missing\./);
      const size = page.locator("tr", { has: page.locator("th", { hasText: "Image size" }) });
      assert.equal(await size.locator("td").nth(0).textContent(), "185985 sectors");
      assert.equal(await page.getByText(/2048-byte ISO|patched by another tool/).count(), 0);
      assert.equal(await page.getByRole("button", { name: "Open anyway, unverified" }).count(), 0);
      await walkAtWidths(page, "open-cut-short", [".mismatch"], [[800, 600], [1024, 768], [1280, 800]]);
    });
  });

  test("a European dump opens read-only", async () => {
    await withPage(session, "open-europe", ["project_create"], async (page) => {
      await openFromWelcome(session, page, session.discs.europe);
      await waitForHeld(page, "project_create");
      await page.getByText("Trurip match · CRC32 b1a3672f · SLES-01793", { exact: true }).waitFor();
      const builtOn = page.locator(".built-on");
      await builtOn.getByText("Guardian's Crusade (Europe)", { exact: true }).waitFor();
      await builtOn.getByText("read-only", { exact: true }).waitFor();
      await builtOn
        .getByText(
          "Tarnwick opens the European release to browse: every screen reads it, but editing, bases and builds are for the USA release only, for now.",
          { exact: true },
        )
        .waitFor();
      assert.equal(await builtOn.getByRole("button", { name: "Choose a base…" }).count(), 0);
    });
  });

  test("the project made from a good dump is listed on /home and resumes", async () => {
    await withPage(session, "home-resumed", ["project_create"], async (page) => {
      await openFromWelcome(session, page, session.discs.usa);
      await waitForHeld(page, "project_create");
      await page.evaluate(() => window.__tw.release());
      const created = await waitForAnswer(page, "project_create");
      assert.ok(created.ok, `project_create failed: ${JSON.stringify(created.error)}`);
      await page.waitForFunction(() => location.hash === "#/p/overview");

      await page.goto(`${session.editor.address}#/home`);
      await page.getByRole("heading", { name: "Welcome back" }).waitFor();
      const card = page.getByRole("region", { name: "Continue" });
      await card.getByText("Continue · last opened just now", { exact: true }).waitFor();
      await card.getByRole("heading", { name: "Guardian's Crusade" }).waitFor();
      await card.getByText("usa.bin · SLUS-00811 · checksum matches", { exact: true }).waitFor();
      await card.getByText("Project created", { exact: true }).waitFor();
      const row = page.locator("tbody tr", { hasText: "Guardian's Crusade" });
      await row.getByText("USA · SLUS-00811", { exact: true }).waitFor();
      await row.getByText("Not built", { exact: true }).waitFor();
      // The Disc column's edge dragged: the column follows the mouse, and the page is marked resizing only while the button is down.
      const disc = page.locator(".projects-table thead th", { hasText: "Disc" });
      const drag = await dragColumnEdge(page, disc, disc.getByRole("separator", { name: "Resize Disc" }), 40);
      assert.ok(drag.after >= drag.before + 30, `the Disc column went from ${drag.before} to ${drag.after} px`);
      assert.deepEqual([drag.during, drag.left], [true, false]);
      await walkAtWidths(page, "home-listed", [".home", ".projects-table"]);
      await screenshot(page, "home-listed");

      await card.getByRole("button", { name: /^Resume project/ }).click();
      await page.waitForFunction(() => location.hash === "#/p/overview");
      const opened = await waitForAnswer(page, "project_open");
      assert.ok(opened.ok, `project_open failed: ${JSON.stringify(opened.error)}`);
    });
  });
  test("opening anyway, unverified, under a name whose folder exists offers the next free name", async () => {
    await withPage(session, "open-mismatch-name-taken", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-mismatch"]);
      await page.waitForFunction(() => location.hash === "#/open/mismatch", null, { timeout: 60000 });
      const listed = await callInPage(page, "project_recent");
      assert.ok(listed.ok);
      const names = new Set(listed.value.map((p) => p.name));
      let suggested = "Guardian's Crusade";
      for (let n = 2; names.has(suggested); n++) suggested = `Guardian's Crusade ${n}`;
      // Its folder exists on disk, though no listed project has it.
      const dir = await callInPage(page, "project_default_dir");
      await mkdir(path.join(dir.value, `${suggested}.twproj`), { recursive: true });

      await page.getByRole("button", { name: "Open anyway, unverified" }).click();
      const taken = page.getByRole("alert", { name: "Name taken" });
      await taken.getByText(`A project named “${suggested}” already exists`, { exact: true }).waitFor();
      await screenshot(page, "open-mismatch-name-taken");
      const retry = await taken.getByRole("button", { name: /^Use “/ }).textContent();
      const retryName = /^Use “(.*)”$/.exec(retry ?? "")?.[1];
      assert.ok(retryName && retryName !== suggested, `retry offers ${retry}`);
      await taken.getByRole("button", { name: retry }).click();
      await page.waitForFunction(() => location.hash === "#/p/overview");
      const current = await callInPage(page, "project_current");
      assert.equal(current.value.name, retryName);
    });
  });
  test("projects whose names differ only in their last digit keep it on /home at every size", async () => {
    await withPage(session, "home-digits", [], async (page) => {
      // The disc the tests before opened is still open: projects are made on it.
      await page.goto(`${session.editor.address}#/home`);
      // Names of their own: the other tests take "Guardian's Crusade 2" and its folder.
      const names = [2, 3, 4, 5, 6, 7].map((n) => `Guardian's Crusade remix ${n}`);
      const listed = new Set((await callInPage(page, "project_recent")).value.map((p) => p.name));
      for (const name of names.filter((n) => !listed.has(n))) {
        const made = await callInPage(page, "project_create", { name });
        assert.ok(made.ok, `project_create ${name}: ${JSON.stringify(made.error)}`);
      }
      await page.reload();
      const table = page.locator(".projects-table");
      await table.locator(".project-name", { hasText: names[0] }).first().waitFor({ timeout: 60000 });
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        for (const name of names) {
          const shown = table.locator(".project-name").filter({ hasText: new RegExp(`^${name}$`) });
          assert.equal(await shown.count(), 1, `one row reads ${name} at ${width}×${height}`);
          await shown.scrollIntoViewIfNeeded();
          assert.equal(await textCut(shown), null, `${name} is cut at ${width}×${height}`);
        }
        await screenshot(page, `home-digits-${width}`);
      }
      // An hour on, the Opened column's widest short time is whole at every size.
      await page.clock.setFixedTime(Date.now() + 59 * 60000);
      await page.reload();
      const opened = table.locator("tbody tr").filter({ hasText: names[0] }).locator("td").nth(4);
      await opened.getByText("59 min ago", { exact: true }).waitFor({ timeout: 60000 });
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await opened.scrollIntoViewIfNeeded();
        assert.equal(await textCut(opened.locator("span")), null, `the Opened time is cut at ${width}×${height}`);
      }
    });
  });
  test("a name typed while the disc opens is the project's, whole in the side bar at every size", async () => {
    await withPage(session, "open-typed-name", ["disc_open", "project_create"], async (page) => {
      const name = "Guardian's Crusade typed 10";
      await recordNotices(page);
      await openFromWelcome(session, page, session.discs.usa);
      await waitForHeld(page, "disc_open");
      const when = page.getByRole("switch", { name: "Open the project as soon as it's ready" });
      assert.equal(await when.isChecked(), true);
      const field = page.getByLabel("Project name");
      await field.click();
      await field.fill(name);
      // Typing a name waits for the user to open the project under it.
      assert.equal(await when.isChecked(), false);
      await page.evaluate(() => window.__tw.unhold("disc_open"));
      const open = page.getByRole("button", { name: "Open project", exact: true });
      await open.waitFor({ timeout: 60000 });
      assert.equal(await page.evaluate(() => window.__tw.asked("project_create")), 0);
      // The read is done and the page says what to do next, with the button in view at every size.
      await page.getByRole("status").getByText(`The disc is read: press Enter or Open project to make “${name}”.`, { exact: true }).waitFor();
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        const box = await open.boundingBox();
        assert.ok(box && box.y >= 0 && box.y + box.height <= height && box.x + box.width <= width, `Open project lies at ${JSON.stringify(box)} in a ${width}×${height} window`);
        await screenshot(page, `open-typed-name-read-${width}`);
      }
      await open.click();
      await waitForHeld(page, "project_create");
      // Once the project is being made, the field takes no more keys and says under which name it is made.
      await field.focus();
      await page.keyboard.type(" and more");
      assert.equal(await field.inputValue(), name);
      await page.getByRole("status").getByText(`Creating the project as “${name}”…`, { exact: true }).waitFor();
      // The keys it refused are told once, not dropped without a word.
      await noticeShown(page, `The project is being made as “${name}”`);
      await page.evaluate(() => window.__tw.release());
      await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: 60000 });
      assert.deepEqual(await page.evaluate(() => window.__tw.calls("project_create").map((a) => a.name)), [name]);
      const current = await callInPage(page, "project_current");
      assert.equal(current.value.name, name);
      const side = page.getByRole("navigation", { name: "Workspace" }).locator(".sidebar-project");
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        assert.equal((await side.innerText()).replace(/\s+/g, " "), name);
        assert.equal(await textCut(side), null, `the side bar's name is cut at ${width}×${height}`);
        await screenshot(page, `open-typed-name-side-${width}`);
      }
    });
  });
  test("Enter pressed while the disc is read opens the project under the typed name as soon as the read ends", async () => {
    await withPage(session, "open-enter-while-read", ["disc_open"], async (page) => {
      // In the smallest window, where the line under the field starts below the fold.
      await resizeTo(page, 800, 600);
      await openFromWelcome(session, page, session.discs.usa);
      await waitForHeld(page, "disc_open");
      const field = page.getByLabel("Project name");
      const when = page.getByRole("switch", { name: "Open the project as soon as it's ready" });
      const note = page.locator("#project-name-note");
      // The suggested name is selected whenever the field takes focus, so a click and typing replace it.
      const cases = [
        ["the field the page focused", "Guardian's Crusade first", async () => {}],
        ["the field focused again", "Guardian's Crusade entered 11", () => page.getByRole("heading", { name: "Opening Guardian's Crusade" }).click()],
      ];
      for (const [what, typed, before] of cases) {
        await before();
        await field.click();
        await page.keyboard.type(typed);
        assert.equal(await field.inputValue(), typed, what);
      }
      const name = cases.at(-1)[1];
      assert.equal(await when.isChecked(), false);
      assert.equal(await note.textContent(), `Press Enter to open the project as “${name}” once the disc is read.`);
      await page.keyboard.press("Enter");
      await page.getByText(`The project opens as “${name}” as soon as the disc is read.`, { exact: true }).waitFor();
      assert.equal(await when.isChecked(), true);
      const said = await note.boundingBox();
      assert.ok(said.y >= 0 && said.y + said.height <= 601, `the line under the name lies at ${JSON.stringify(said)} in an 800×600 window`);
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await screenshot(page, `open-enter-while-read-${width}`);
      }
      assert.equal(await page.evaluate(() => window.__tw.asked("project_create")), 0, "nothing is made while the disc is read");
      await page.evaluate(() => window.__tw.unhold("disc_open"));
      await page.waitForFunction(() => location.hash === "#/p/overview", null, { timeout: 60000 });
      assert.deepEqual(await page.evaluate(() => window.__tw.calls("project_create").map((a) => a.name)), [name]);
      const current = await callInPage(page, "project_current");
      assert.equal(current.value.name, name);
    });
  });
});
