// The Build page's emulator parts walked at 1024 and 1280 px against the
// headless editor and the stand-in emulator program: the set-up card with
// nothing chosen (Launch disabled with the missing sentence), then with the
// program and a BIOS chosen; the attach panel refusing a bad port, offering
// the Redux command and the script while nothing is attached, attaching to a
// stand-in the test started by hand, its status, the image check's refusal
// without a base, and the emulator's screen byte for byte. Then the card
// launches the stand-in program on a base's image, the panel checks the image
// and loads the boot state the base lacks, and Stop quits it.

import assert from "node:assert/strict";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { biosDump, fakeReduxProgram, startStandIn, waitForProcessGone } from "./emulator.mjs";
import { callInPage, freePort, openFromWelcome, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();

describe("the Build page's emulator parts", () => {
  test("set-up card and attach panel", async () => {
    const files = path.join(session.work.root, "emu-build");
    await mkdir(files, { recursive: true });
    await writeFile(path.join(files, "usa.bin"), biosDump("A"));
    await writeFile(path.join(files, "game.cue"), "FILE \"game.bin\" BINARY\n");
    const port = await freePort();
    const standIn = await startStandIn({
      profile: path.join(files, "profile"),
      iso: path.join(files, "game.cue"),
      bios: path.join(files, "usa.bin"),
      port,
    });
    try {
      await withPage(session, "emulator-build", [], async (page) => {
        await openFromWelcome(session, page, session.discs.usa);
        await waitRoute(page, "/p/overview");
        await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Build", exact: true }).click();
        await waitRoute(page, "/p/build");

        // Nothing chosen: Launch is disabled and says what is missing.
        const card = page.getByRole("region", { name: "Emulator set-up" });
        await card.getByRole("heading", { name: "Set up the emulator" }).waitFor();
        const launch = card.getByRole("button", { name: "Launch PCSX-Redux" });
        assert.equal(await launch.isDisabled(), true);
        const missing = await launch.getAttribute("title");
        assert.match(missing, /^Choose .* so Tarnwick can launch Redux\. Both are in Settings → Emulator too\.$/);
        await card.getByText(missing, { exact: true }).waitFor();
        assert.equal(await card.getByRole("button", { name: "Stop" }).getAttribute("title"), "Tarnwick hasn’t launched PCSX-Redux.");

        // The attach panel before attaching: the Redux command, and every
        // emulator action disabled with its reason.
        const panel = page.getByRole("region", { name: "Attach to PCSX-Redux" });
        await panel.getByText("Not attached", { exact: true }).waitFor();
        for (const name of ["Check the image", "Load boot state", "Screenshot", "Disconnect"]) {
          const button = panel.getByRole("button", { name, exact: true });
          assert.equal(await button.isDisabled(), true, name);
          assert.equal(await button.getAttribute("title"), "Connect to PCSX-Redux first.", name);
        }
        await panel.getByLabel("Web server port").fill("70000");
        assert.equal(await panel.getByRole("button", { name: "Connect", exact: true }).getAttribute("title"), "Type a port from 1 to 65535.");
        await panel.getByLabel("Web server port").fill(String(port));
        await panel.getByText(`Start PCSX-Redux yourself with Tarnwick’s script on port ${port}:`).waitFor();
        await panel.getByRole("button", { name: "Copy Redux command" }).click();
        await page.getByText("Copied the Redux command").waitFor();
        // Show tarnwick-redux.lua writes the script; no file manager runs headless, which the notice says.
        await panel.getByRole("button", { name: "Show tarnwick-redux.lua" }).click();
        await page.getByText("No file manager could be started").waitFor();
        const script = path.join(session.editor.home, ".local/share/com.tarnwick.editor/emu/tarnwick-redux.lua");
        assert.match(await readFile(script, "utf8"), /tw_quit/);
        await card.scrollIntoViewIfNeeded();
        await walkAtWidths(page, "emulator-build-empty", [".emu-card"]);

        // The program and the BIOS chosen (as Settings → Emulator does).
        for (const [which, p] of [["redux", fakeReduxProgram()], ["bios", path.join(files, "usa.bin")]]) {
          const r = await callInPage(page, "emu_set_path", { which, path: p });
          assert.ok(r.ok, JSON.stringify(r));
        }
        await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Overview", exact: true }).click();
        await waitRoute(page, "/p/overview");
        await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Build", exact: true }).click();
        await waitRoute(page, "/p/build");
        await card.getByRole("heading", { name: "PCSX-Redux", exact: true }).waitFor();
        assert.equal(await card.getByRole("button", { name: "Launch PCSX-Redux" }).isDisabled(), false);
        await card.getByText("usa.bin · System ROM Version 4.1 12/16/97 A · USA").waitFor();

        // Attaching to the stand-in started by hand.
        await panel.getByLabel("Web server port").fill(String(port));
        await panel.getByRole("button", { name: "Connect", exact: true }).click();
        await panel.getByText(`Attached to 127.0.0.1:${port} · running · the Tarnwick script answers · in chunk 39`, { exact: true }).waitFor();
        assert.equal(await panel.getByRole("button", { name: "Copy Redux command" }).count(), 0);
        // No base: the image check says why.
        await panel.getByRole("button", { name: "Check the image" }).click();
        await page.getByText("This project isn't built on a base.").waitFor();
        await panel.getByRole("button", { name: "Screenshot" }).click();
        const still = panel.getByRole("img", { name: "The emulator’s screen" });
        await still.waitFor();
        const shown = await still.evaluate(async (img) => new Uint8Array(await (await fetch(img.src)).arrayBuffer()).join(","));
        const expected = Buffer.from(`still picture of ${path.join(files, "game.cue")}`);
        assert.equal(shown, Array.from(expected).join(","));
        await still.scrollIntoViewIfNeeded();
        await walkAtWidths(page, "emulator-build-attached", [".emu-card"]);

        await panel.getByRole("button", { name: "Disconnect" }).click();
        await panel.getByText("Not attached", { exact: true }).waitFor();
      });
    } finally {
      standIn.child.kill("SIGKILL");
    }
    // The stand-in kept its log where it was told to.
    assert.match(await readFile(path.join(files, "profile", "redux.log"), "utf8"), /-webserver-port\n/);
  });
  test("the card launches on the base's image and stops", async () => {
    const files = path.join(session.work.root, "emu-build-launch");
    await mkdir(files, { recursive: true });
    await writeFile(path.join(files, "usa.bin"), biosDump("A"));
    let pid = null;
    await withPage(session, "emulator-build-launch", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-music"]);
      await waitRoute(page, "/p/overview");
      const call = async (cmd, args = {}) => {
        const r = await callInPage(page, cmd, args);
        assert.ok(r.ok, `${cmd} answered ${JSON.stringify(r.error)}`);
        return r.value;
      };
      if ((await call("project_current")) === null) await call("project_create", { name: "Launch card" });
      await call("emu_set_path", { which: "redux", path: fakeReduxProgram() });
      await call("emu_set_path", { which: "bios", path: path.join(files, "usa.bin") });
      await call("project_mount_base", { path: session.discs["music-base"], onEvent: { __channel: 1 } });
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Build", exact: true }).click();
      await waitRoute(page, "/p/build");

      const card = page.getByRole("region", { name: "Emulator set-up" });
      const panel = page.getByRole("region", { name: "Attach to PCSX-Redux" });
      await card.getByRole("heading", { name: "PCSX-Redux", exact: true }).waitFor();
      assert.equal(await card.getByLabel("Image").inputValue(), "base");
      await card.getByRole("button", { name: "Launch PCSX-Redux" }).click();
      // The base ships no boot state: the emulator runs without it, and says so.
      await page.getByText("PCSX-Redux started without the boot state").waitFor();
      await page.getByText("brimvale-blank@1.1 doesn't ship a boot save state.").first().waitFor();
      const launched = (await call("emu_setup")).launched;
      assert.ok(launched, "nothing launched");
      pid = launched.pid;
      await card.getByText(`${path.basename(launched.image)} · 127.0.0.1:${launched.port}`, { exact: true }).waitFor();
      await panel
        .getByText(`Attached to 127.0.0.1:${launched.port} · running · the Tarnwick script answers · in chunk 39 · launched by Tarnwick`, { exact: true })
        .waitFor();
      const stop = card.getByRole("button", { name: "Stop", exact: true });
      assert.equal(await stop.isDisabled(), false);
      assert.equal(await panel.getByRole("button", { name: "Copy Redux command" }).count(), 0);

      await panel.getByRole("button", { name: "Check the image" }).click();
      await panel.getByText(/^Redux runs brimvale-blank@1\.1's image \(/).waitFor();
      await panel.getByRole("button", { name: "Load boot state" }).click();
      await page.getByText("Couldn’t load the boot state").waitFor();
      await card.scrollIntoViewIfNeeded();
      await walkAtWidths(page, "emulator-build-launched", [".emu-card"]);

      await stop.click();
      await panel.getByText("Not attached", { exact: true }).waitFor();
      await card.locator('button[title="Tarnwick hasn’t launched PCSX-Redux."]', { hasText: "Stop" }).waitFor();
      assert.equal(await stop.isDisabled(), true);
      // The image check spoke of the emulator that was stopped.
      assert.equal(await panel.getByText(/^Redux runs /).count(), 0);
      assert.equal((await call("emu_setup")).launched, null);
      await walkAtWidths(page, "emulator-build-stopped", [".emu-card"]);
    });
    await waitForProcessGone(pid);
  });
});
