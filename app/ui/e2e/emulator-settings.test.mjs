// Settings → Emulator walked at 1024 and 1280 px: the emulator program and
// the BIOS dump are chosen by typed paths (no dialogs without a window), a
// European dump is refused for the USA disc with its reason, a usable one is
// taken, a path is cleared, and the profile row names the private folder and
// says why it can't be shown where no file manager runs.

import assert from "node:assert/strict";
import { chmod, mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { biosDump } from "./emulator.mjs";
import { openFromWelcome, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();

describe("the Emulator settings", () => {
  test("choose, refuse, change and clear the emulator and BIOS paths", async () => {
    const files = path.join(session.work.root, "emu-files");
    await mkdir(files, { recursive: true });
    const program = path.join(files, "pcsx-redux");
    await writeFile(program, "#!/bin/sh\nexit 0\n");
    await chmod(program, 0o755);
    await writeFile(path.join(files, "europe.bin"), biosDump("E"));
    await writeFile(path.join(files, "usa.bin"), biosDump("A"));

    await withPage(session, "emulator-settings", [], async (page) => {
      await openFromWelcome(session, page, session.discs.usa);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Settings", exact: true }).click();
      await waitRoute(page, "/settings");
      const section = page.getByRole("region", { name: "Emulator" });
      await section.getByText("Not chosen · PCSX-Redux (the pcsx-redux program, or PCSX-Redux.app)").waitFor();
      await section.getByText(/^Not chosen · a 512 KB BIOS dump from an American PlayStation/).waitFor();
      assert.match(await section.locator(".mono").first().textContent(), /com\.tarnwick\.editor\/emu\/profile$/);
      await walkAtWidths(page, "emulator-settings-empty", ["#emulator"]);

      // The emulator program, typed where no dialog can be shown.
      await section.getByRole("button", { name: "Choose…" }).first().click();
      await section.getByLabel("The PCSX-Redux program").fill(program);
      await section.getByRole("button", { name: "Choose", exact: true }).click();
      await section.getByText(program, { exact: true }).waitFor();
      assert.equal(await section.getByRole("button", { name: "Change…" }).count(), 1);

      // A European BIOS for the USA disc: refused with its reason.
      await section.getByRole("button", { name: "Choose…" }).click();
      await section.getByLabel("The PlayStation BIOS dump (512 KB)").fill(path.join(files, "europe.bin"));
      await section.getByRole("button", { name: "Choose", exact: true }).click();
      await page.getByText("That isn’t a BIOS Tarnwick can use").waitFor();
      const refusal = section.locator(".error-text");
      await refusal.waitFor();
      assert.match(await refusal.textContent(), /a European BIOS: Guardian's Crusade \(USA\) needs an American one$/);
      await walkAtWidths(page, "emulator-settings-refused", ["#emulator"]);

      // An American one is taken; then the program's path is cleared.
      await section.getByRole("button", { name: "Change…" }).nth(1).click();
      await section.getByLabel("The PlayStation BIOS dump (512 KB)").fill(path.join(files, "usa.bin"));
      await section.getByRole("button", { name: "Choose", exact: true }).click();
      await section.getByText("usa.bin · System ROM Version 4.1 12/16/97 A · USA").waitFor();
      assert.equal(await section.locator(".error-text").count(), 0);
      await section.getByRole("button", { name: "Clear" }).first().click();
      await section.getByText("Not chosen · PCSX-Redux (the pcsx-redux program, or PCSX-Redux.app)").waitFor();
      await walkAtWidths(page, "emulator-settings-chosen", ["#emulator"]);
      // Before any launch there is no profile folder to show.
      const show = section.getByRole("button", { name: "Show the profile folder" });
      await show.click();
      await page.getByRole("status").filter({ hasText: "There’s no profile folder yet" })
        .getByText("Tarnwick makes it the first time it launches PCSX-Redux.").waitFor();
      // Once there, no file manager runs headless: the notice says so and offers the path.
      await mkdir((await section.locator(".mono").first().textContent()).trim(), { recursive: true });
      await show.click();
      const notice = page.getByRole("alert").filter({ hasText: "No file manager could be started" });
      await notice.getByText("Tarnwick couldn't show the profile folder here. Copy its path to open it another way.").waitFor();
      await notice.getByRole("button", { name: "Copy path" }).click();
      await page.getByText("Path copied").waitFor();
    });
  });
});
