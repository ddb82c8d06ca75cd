// The Flags page walked from the side bar on the packs disc at 1024 and 1280
// px: the flag list by band, one flag's sites from the flag index, a project
// name given and dropped, the list copied as CSV, the base list switched to
// the engine's own flags and back, and back to the overview.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { readFileSync } from "node:fs";
import { callInPage, openFromWelcome, resizeTo, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const meanings = JSON.parse(readFileSync(new URL("../../tw-core/flags/data/builtin_meanings.json", import.meta.url), "utf8"));
const route = (page) => decodeURIComponent(new URL(page.url()).hash).replace(/^#/, "").split("?")[0];
const walkWidths = (page, name) => walkAtWidths(page, `flags-${name}`, [".flags-list", ".flag-detail"]);

describe("the Flags page", () => {
  test("from the side bar and back: bands, a flag's sites, a project name, copy as CSV, the base list", async () => {
    await withPage(session, "flags-page", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-packs"]);
      await waitRoute(page, "/p/overview");
      await page.context().grantPermissions(["clipboard-read", "clipboard-write"], { origin: new URL(page.url()).origin });

      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Flags", exact: true }).click();
      await waitRoute(page, "/p/flags");
      assert.equal(await nav.getByRole("link", { name: "Flags" }).getAttribute("aria-current"), "page");
      await page.getByRole("status").getByText(/^1 pack indexed; scratch wipes: \d+ in scripts, \d+ in triggers\./).waitFor({ timeout: MINUTE });
      // The list waits for the catalogue and the meanings document, apart from the index.
      const rows = page.locator(".flags-table tbody tr");
      await rows.first().waitFor();
      assert.ok((await rows.count()) > 100, "the built-in meanings are listed");
      await walkWidths(page, "list");

      // A band shows only its flags.
      await page.getByRole("tab", { name: "Engine" }).click();
      const engineFlags = await page.locator(".flags-table tbody tr td:first-child").allTextContents();
      assert.ok(engineFlags.length > 0 && engineFlags.every((f) => /^0x0F[0-9A-F]$/.test(f)), engineFlags.join(" "));
      await page.getByRole("tab", { name: "All" }).click();

      // A flag with sites: its uses in pack 3, and a project name.
      const used = page.locator(".flags-table tbody tr").filter({ has: page.locator("td.col-sites", { hasText: /\d/ }) }).first();
      await used.waitFor();
      const [key, pack] = await used.locator("td").allTextContents();
      await used.click();
      assert.equal(route(page), "/p/flags");
      const detail = page.getByRole("region", { name: "Flag" });
      await detail.getByRole("heading", { name: key }).waitFor();
      assert.ok((await detail.locator(".flag-sites li").count()) > 0);
      assert.ok(await detail.locator(".flag-sites").getByText("npc/3").first().isVisible());
      assert.equal(await detail.getByRole("button", { name: "Drop project name" }).isDisabled(), true);
      await walkWidths(page, "detail");

      await detail.getByLabel("Name", { exact: true }).fill("9bad");
      await detail.getByRole("button", { name: "Save name" }).click();
      await detail.getByRole("alert").waitFor();
      await detail.getByLabel("Name", { exact: true }).fill("gate_guard_gone");
      await detail.getByLabel("Summary", { exact: true }).fill("  The gate, = open  ");
      await detail.getByRole("button", { name: "Save name" }).click();
      await page.locator(".flags-table tr.is-selected .flag-project").waitFor();

      await page.getByRole("button", { name: "Copy as CSV" }).click();
      await page.getByText("Copied as CSV").waitFor();
      const csv = await page.evaluate(() => navigator.clipboard.readText());
      const lines = csv.split("\n");
      assert.equal(lines[0], "flag,pack,name,summary,area,chapter,confidence,detail");
      assert.equal(lines.length - 2, await rows.count());
      assert.ok(lines.some((l) => l.startsWith(`${key},${pack},gate_guard_gone,"The gate, = open",`)), csv.slice(0, 400));

      await detail.getByRole("button", { name: "Drop project name" }).click();
      await page.locator(".flags-table tr.is-selected .flag-project").waitFor({ state: "detached" });

      // The base list: only the flags the engine itself reacts to, kept in the project, then every meaning again.
      const all = await rows.count();
      const base = page.getByLabel("Base list");
      assert.equal(await base.inputValue(), "retail");
      await base.selectOption("empty");
      await page.waitForFunction((n) => document.querySelectorAll(".flags-table tbody tr").length < n, all, { timeout: MINUTE });
      const engineKeys = Object.entries(meanings.flags).filter(([, m]) => m.engine).map(([k]) => k.split("@")[0]);
      const shown = await page.locator(".flags-table tbody tr td:first-child").allTextContents();
      assert.ok(shown.length > 0 && shown.every((f) => engineKeys.includes(f)), shown.join(" "));
      assert.equal((await callInPage(page, "project_catalogue")).value.base, "empty");
      await walkWidths(page, "engine-base");
      await base.selectOption("retail");
      await page.waitForFunction((n) => document.querySelectorAll(".flags-table tbody tr").length === n, all, { timeout: MINUTE });

      // Back through the history to the overview.
      await page.keyboard.press("Alt+ArrowLeft");
      await waitRoute(page, "/p/flags");
      await page.keyboard.press("Alt+ArrowLeft");
      await waitRoute(page, "/p/overview");
      await resizeTo(page, 1280, 1000);
    });
  });
});
