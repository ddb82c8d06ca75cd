// The game plays the disc that is open, with the page and an agent on it at
// once: a game started from the Play page on usa-fake stops when usa-play is
// opened from the welcome page (the title bar, the Play page and the agent's
// play_status all say so, and why); the agent's play_start then plays the disc
// now open, and opening usa-fake again stops that game too. A killed emulator
// program is named, with its signal, on the page and to the agent.

import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { openWithAgent, toolJson } from "./agent_client.mjs";
import { callOk, openFromWelcome, SCREENS, useEditorSession, waitRoute, walkAtWidths, withPage, playsGame } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const OTHER_DISC = "The game stopped because another disc was opened.";

/** Waits a minute at most for the Play page's status to pass `test` (a function of `s`, as text). */
async function waitPageStatus(page, test) {
  await page.waitForFunction(`(() => { const s = window.__twPlay?.status; return !!s && (${test}); })()`, null, { timeout: MINUTE });
}

/** Opens `disc` from the welcome page and comes back to the Play page. */
async function openAndPlayPage(page, disc) {
  await openFromWelcome(session, page, session.discs[disc]);
  await waitRoute(page, "/p/overview");
  await page.evaluate(() => (location.hash = "#/p/play"));
  await waitRoute(page, "/p/play");
}

// Its tests play the game: each holds one of the machine's game slots.
playsGame();

describe("the game and the open disc", () => {
  test("another disc stops the game, for the page and for the agent; play_start plays the open one", async (t) => {
    if (!session.discs["usa-fake"]) {
      t.skip("the fake game was not compiled");
      return;
    }
    await withPage(session, "play-other-disc", [], async (page) => {
      const client = await openWithAgent(session, page, "usa-fake", "tw-e2e-other-disc");
      try {
        const fake = await callOk(page, "disc_summary");
        await page.evaluate(() => (location.hash = "#/p/play"));
        await waitRoute(page, "/p/play");
        const toolbar = page.getByRole("toolbar", { name: "Game controls" });
        await toolbar.getByRole("button", { name: "Start" }).click();
        await toolbar.getByRole("button", { name: "Pause" }).waitFor({ timeout: MINUTE });
        assert.equal((await toolJson(client, "play_status", {})).runs, "project");
        const chip = page.locator(".titlebar-chip");
        await page.waitForFunction(() => /^Playing/.test(document.querySelector(".titlebar-chip")?.textContent ?? ""), null, { timeout: MINUTE });

        // Another disc, opened from the welcome page: the game of usa-fake stops.
        await openAndPlayPage(page, "usa-play");
        const play = await callOk(page, "disc_summary");
        assert.notEqual(play.sectors, fake.sectors, "the two discs tell apart by their length");
        const banner = page.getByRole("alert").filter({ hasText: OTHER_DISC });
        await banner.waitFor({ timeout: MINUTE });
        assert.doesNotMatch((await chip.textContent()) ?? "", /^Playing/);
        await toolbar.getByRole("button", { name: "Start" }).waitFor();
        assert.equal(await toolbar.getByRole("button", { name: "Pause" }).count(), 0);
        await walkAtWidths(page, "play-other-disc-stopped", [".play-side"], SCREENS);
        const stopped = await toolJson(client, "play_status", {});
        assert.deepEqual([stopped.running, stopped.runs, stopped.error], [false, null, OTHER_DISC]);

        // The agent's start plays the disc now open.
        const started = await toolJson(client, "play_start", { village: false });
        assert.deepEqual([started.running, started.runs], [true, "project"]);
        await waitPageStatus(page, `s.running && s.sectors === ${play.sectors}`);
        await toolbar.getByRole("button", { name: "Pause" }).waitFor({ timeout: MINUTE });
        await banner.waitFor({ state: "detached" });

        // The emulator program killed: the page's banner and the agent's status name it and its signal.
        const host = await page.evaluate(() => window.__twPlay.status.stats.hostPid);
        process.kill(host, "SIGKILL");
        const died = "The emulator program stopped (it ended on signal 9 (SIGKILL)).";
        await page.getByRole("alert").filter({ hasText: died }).waitFor({ timeout: MINUTE });
        const dead = await toolJson(client, "play_status", {});
        assert.deepEqual([dead.running, dead.error], [false, died]);

        // Back to usa-fake with a game the agent started: it stops too.
        await toolJson(client, "play_start", { village: false });
        await waitPageStatus(page, "s.running");
        await openAndPlayPage(page, "usa-fake");
        await page.getByRole("alert").filter({ hasText: OTHER_DISC }).waitFor({ timeout: MINUTE });
        const again = await toolJson(client, "play_status", {});
        assert.deepEqual([again.running, again.error], [false, OTHER_DISC]);
        const restarted = await toolJson(client, "play_start", { village: false });
        assert.equal(restarted.running, true);
        await waitPageStatus(page, `s.running && s.sectors === ${fake.sectors}`);
        await toolJson(client, "play_stop", {});
      } finally {
        await client.close();
      }
    });
  });
});
