// The Build page's emulator parts walked at 1024 and 1280 px against the
// headless editor and the stand-in emulator program: the set-up card with
// nothing chosen (Launch disabled with the missing sentence), then with the
// program and a BIOS chosen; the attach panel refusing a bad port, offering
// the Redux command while nothing is attached, attaching to a stand-in the
// test started by hand, its status, the image check's refusal without a
// base, and the emulator's screen byte for byte.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { mkdir, readFile, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { buildDir, callInPage, freePort, openFromWelcome, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";
import { biosDump } from "./media_files.mjs";

const session = useEditorSession();

/** Starts the stand-in emulator program by hand in `profile`, as a user would start the emulator. */
async function startStandIn(files, profile, port) {
  await mkdir(profile, { recursive: true });
  const script = path.join(files, "tarnwick-redux.lua");
  await writeFile(script, "-- the script\n");
  const child = spawn(
    path.join(buildDir(), "app/editor/redux/testing/tw_fake_redux"),
    ["-portable", profile, "-iso", path.join(files, "game.cue"), "-bios", path.join(files, "usa.bin"), "-memcard1", "a", "-memcard2", "b",
     "-logfile", path.join(profile, "redux.log"), "-dofile", script, "-webserver", "-webserver-port", String(port)],
    { cwd: profile, stdio: ["ignore", "pipe", "inherit"] },
  );
  // It says so once it listens.
  await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the stand-in emulator didn't start")), 60000);
    child.stdout.on("data", () => {
      clearTimeout(timer);
      resolve();
    });
    child.once("exit", (code) => reject(new Error(`the stand-in emulator ended with ${code}`)));
  });
  return child;
}

describe("the Build page's emulator parts", () => {
  test("set-up card and attach panel", async () => {
    const files = path.join(session.work.root, "emu-build");
    await mkdir(files, { recursive: true });
    await writeFile(path.join(files, "usa.bin"), biosDump("A"));
    await writeFile(path.join(files, "game.cue"), "FILE \"game.bin\" BINARY\n");
    const port = await freePort();
    const standIn = await startStandIn(files, path.join(files, "profile"), port);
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
        await card.scrollIntoViewIfNeeded();
        await walkAtWidths(page, "emulator-build-empty", [".emu-card"]);

        // The program and the BIOS chosen (as Settings → Emulator does).
        const program = path.join(buildDir(), "app/editor/redux/testing/tw_fake_redux");
        for (const [which, p] of [["redux", program], ["bios", path.join(files, "usa.bin")]]) {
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
      standIn.kill("SIGKILL");
    }
    // The stand-in kept its log where it was told to.
    assert.match(await readFile(path.join(files, "profile", "redux.log"), "utf8"), /-webserver-port\n/);
  });
});
