// The Audio page walked from the side bar on the audio disc at 1024 and
// 1280 px: a bank's cues and samples, a cue exported as MIDI and as WAV, a
// sample exported, the sounds and music sections; the bank an address names
// shown, or a sentence saying why it can't be, at 800, 1024 and 1280 px; and
// the bank and sound commands on the same editor.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, readFileSync } from "node:fs";
import { writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { toneWav } from "./media_files.mjs";
import { callInPage, openFromWelcome, resizeTo, screenshot, SCREENS, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;

// Four quarter notes on a program (3 by default) as a format-0 MIDI file at 60 ticks a quarter.
function quarterNotesMidi(program = 3) {
  const track = [0x00, 0xc0, program];
  for (let i = 0; i < 4; i++) track.push(0x00, 0x90, 60 + i, 100, 60, 0x80, 60 + i, 0);
  track.push(0x00, 0xff, 0x2f, 0x00);
  const head = Buffer.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, 0, 60]);
  const len = Buffer.alloc(4);
  len.writeUInt32BE(track.length);
  return Buffer.concat([head, Buffer.from("MTrk"), len, Buffer.from(track)]);
}

describe("the Audio page", () => {
  test("the commands answer without a disc, then read banks and preview a sound on the audio disc", async () => {
    await withPage(session, "audio-commands", [], async (page) => {
      await page.goto(`${session.editor.address}#/welcome`);
      const none = await callInPage(page, "audio_bank", { id: "bgm/3" });
      assert.deepEqual(none, { ok: false, error: { code: "NO_DISC", message: "No disc is open." } });

      await openFromWelcome(session, page, session.discs["usa-audio"]);
      await waitRoute(page, "/p/overview");
      const bank = await callInPage(page, "audio_bank", { id: "bgm/3" });
      assert.equal(bank.ok, true, JSON.stringify(bank));
      assert.equal(bank.value.id, "bgm/3");
      assert.equal(bank.value.cues.length, 6);
      const sample = await callInPage(page, "audio_sample", { id: "bgm/3", slot: 3 });
      assert.equal(sample.ok, true);
      assert.equal(new DataView(Uint8Array.from(sample.bytes).buffer).getUint32(0, true), 60 * 28);

      const wav = path.join(session.work.root, "bell.wav");
      await writeFile(wav, toneWav());
      const dry = await callInPage(page, "sound_add", { bank: "bgm/3", path: wav, name: null, dryRun: true });
      assert.equal(dry.ok, true, JSON.stringify(dry));
      assert.equal(dry.value.project, null);
      assert.deepEqual(dry.value.files, []);
      assert.equal(dry.value.name, "bell");
      assert.match(dry.value.script, /^sfx 0x[0-9A-F]{4}$/);
      assert.deepEqual(dry.value.warnings, ["It plays where a script or scene loads bgm/3 (no zone plays it)."]);
    });
  });

  test("from the side bar: a bank's cues and samples, exports, sounds and music, and back", async () => {
    await withPage(session, "audio-page", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-audio"]);
      await waitRoute(page, "/p/overview");
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Audio" }).click();
      await waitRoute(page, "/p/audio");
      assert.equal(await nav.getByRole("link", { name: "Audio" }).getAttribute("aria-current"), "page");
      const view = page.getByRole("region", { name: "Bank" });
      await view.getByRole("heading", { name: /^bgm\/3/ }).waitFor({ timeout: MINUTE });
      await view.getByText("Playback is approximate · no reverb or E4 bends.").waitFor();
      await walkAtWidths(page, "audio", [".audio-bank-list", ".audio-bank-view"]);

      // The silent sample can't be played and says why.
      const silentRow = view.getByRole("row").filter({ has: page.getByRole("cell", { name: "4", exact: true }) }).last();
      const silentPlay = silentRow.getByRole("button", { name: "Play" });
      assert.equal(await silentPlay.isDisabled(), true);
      assert.equal(await silentPlay.getAttribute("title"), "This sample is silent.");

      // The song plays and stops.
      const cueRow = view.getByRole("row").filter({ has: page.getByRole("cell", { name: "6", exact: true }) }).first();
      await cueRow.getByRole("button", { name: "Play" }).click();
      await cueRow.getByRole("button", { name: "Stop" }).click();
      await cueRow.getByRole("button", { name: "Play" }).waitFor({ timeout: MINUTE });

      // Exports: headless, the paths are typed.
      const exports = [
        ["MIDI", "Type the path of the MIDI file to write", "cue6.mid", "MThd"],
        ["WAV", "Type the path of the WAV to write", "cue6.wav", "RIFF"],
      ];
      for (const [button, label, name, magic] of exports) {
        const file = path.join(session.work.root, name);
        await cueRow.getByRole("button", { name: button }).click();
        await page.getByLabel(label).fill(file);
        await page.getByRole("button", { name: "Export", exact: true }).click();
        await page.getByText(new RegExp(`^${file.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")} · \\d+ B$`)).waitFor({ timeout: MINUTE });
        assert.equal(readFileSync(file).subarray(0, 4).toString("latin1"), magic);
      }
      const slotFile = path.join(session.work.root, "slot3.wav");
      const slotRow = view.getByRole("row").filter({ has: page.getByRole("cell", { name: "3", exact: true }) }).last();
      // An export under a file (cue6.wav, written above) fails with a notice that goes once an export works.
      await slotRow.getByRole("button", { name: "WAV" }).click();
      await page.getByLabel("Type the path of the WAV to write").fill(path.join(session.work.root, "cue6.wav", "slot3.wav"));
      await page.getByRole("button", { name: "Export", exact: true }).click();
      const exportFailed = page.locator(".notice", { hasText: "Couldn’t export" });
      await exportFailed.waitFor({ timeout: MINUTE });
      await slotRow.getByRole("button", { name: "WAV" }).click();
      await page.getByLabel("Type the path of the WAV to write").fill(slotFile);
      await page.getByRole("button", { name: "Export", exact: true }).click();
      // The failure's notice names slot3.wav too: the export has worked once that notice is gone.
      await exportFailed.waitFor({ state: "detached", timeout: MINUTE });
      assert.ok(existsSync(slotFile));

      // The volume and the loop switch; a cue with the switch off plays out by itself.
      const volume = view.getByRole("slider", { name: /Volume/ });
      await volume.fill("0.5");
      await view.getByText("50%", { exact: true }).waitFor();
      const loopSwitch = view.getByRole("switch", { name: "Loop songs that loop" });
      const loopLabel = view.locator("label.switch", { hasText: "Loop songs that loop" });
      assert.equal(await loopSwitch.isChecked(), true);
      await loopLabel.click();
      assert.equal(await loopSwitch.isChecked(), false);
      await cueRow.getByRole("button", { name: "Play" }).click();
      await cueRow.getByRole("button", { name: "Stop" }).waitFor();
      await cueRow.getByRole("button", { name: "Play" }).waitFor({ timeout: MINUTE });
      await loopLabel.click();
      assert.equal(await loopSwitch.isChecked(), true);

      // Replacing a sample: tried with a dry run, then replaced.
      const tone = path.join(session.work.root, "harp.wav");
      await writeFile(tone, toneWav());
      const replace = view.getByRole("form", { name: "Replace a sample" });
      const replaceButton = replace.getByRole("button", { name: "Replace", exact: true });
      assert.equal(await replaceButton.getAttribute("title"), "Type the path of a WAV file first.");
      await replace.getByLabel("Slot").selectOption("3");
      await replace.getByLabel("Rate (Hz)").fill("22050.5");
      await replace.getByLabel("WAV file").fill(tone);
      assert.equal(await replaceButton.getAttribute("title"), "The rate must be a whole number of hertz.");
      await replace.getByLabel("Rate (Hz)").fill("11025");
      await replace.getByLabel("Loop").selectOption("off");
      await replace.getByRole("status").getByText(/^Slot 3: 0\.10 s at 11025 Hz, \d+ B → \d+ B, plays once/).waitFor({ timeout: MINUTE });
      // The MIDI import's dry run.
      const midi = path.join(session.work.root, "theme.mid");
      await writeFile(midi, quarterNotesMidi());
      const importForm = view.getByRole("form", { name: "Import a MIDI song" });
      await importForm.getByLabel("Cue").selectOption("6");
      await importForm.getByLabel("MIDI file").fill(midi);
      await importForm.getByRole("status").getByText(/^Cue 6: 4 notes on 1 track, \d+\.\d\d s/).waitFor({ timeout: MINUTE });
      // A song on a slot that holds no sample is warned of beside the Import button, before the import.
      const banked = await callInPage(page, "audio_bank", { id: "bgm/3" });
      const empty = banked.value.samples.findIndex((s) => s === null);
      assert.ok(empty >= 0, "bgm/3 has an empty slot");
      const silentMidi = path.join(session.work.root, "silent.mid");
      await writeFile(silentMidi, quarterNotesMidi(empty));
      await importForm.getByLabel("MIDI file").fill(silentMidi);
      const warning = importForm.getByRole("alert").getByText(`Slot ${empty} holds no sample: the notes on it play silence.`, { exact: false });
      await warning.waitFor({ timeout: MINUTE });
      await page.evaluate(() => document.querySelectorAll(".notice-close").forEach((b) => b.click()));
      await resizeTo(page, 1280, 800);
      const importButton = importForm.getByRole("button", { name: "Import", exact: true });
      await importButton.scrollIntoViewIfNeeded();
      const [buttonBox, warningBox] = [await importButton.boundingBox(), await warning.boundingBox()];
      assert.ok(warningBox.x >= buttonBox.x + buttonBox.width, "the warning sits to the right of the button");
      assert.ok(warningBox.y < buttonBox.y + buttonBox.height && warningBox.y + warningBox.height > buttonBox.y, "the warning shares the button's row");
      assert.ok(warningBox.y + warningBox.height <= 800 && warningBox.x + warningBox.width <= 1280, "the warning is in sight at 1280×800");
      await screenshot(page, "audio-import-silent-slot-1280");
      // The empty slot can't take a sample: its notes are moved to a slot that has one, and the warning goes.
      const sampled = banked.value.samples.flatMap((s, i) => (s ? [i] : []));
      assert.match(await warning.innerText(), /This bank's samples are in slots? [\d–, ]+: let the song's program play one of them instead\.$/);
      assert.deepEqual(await replace.getByLabel("Slot").locator("option").allTextContents(), sampled.map(String), "the slots offered for a new sample are those the warning names");
      await importForm.getByLabel(`Program ${empty} plays slot`).selectOption(String(sampled[0]));
      await warning.waitFor({ state: "detached", timeout: MINUTE });
      await importForm.getByRole("status").getByText(/^Cue 6: 4 notes on 1 track/).waitFor({ timeout: MINUTE });
      await importForm.getByLabel("MIDI file").fill(midi);
      await warning.waitFor({ state: "detached", timeout: MINUTE });
      // The export notices are dismissed at once so the forms show.
      await page.evaluate(() => document.querySelectorAll(".notice-close").forEach((b) => b.click()));
      await importForm.evaluate((el) => el.scrollIntoView({ block: "end" }));
      await walkAtWidths(page, "audio-forms", [".audio-bank-list", ".audio-bank-view"]);
      if (!(await replaceButton.isDisabled())) {
        await replaceButton.click();
        await page.getByText("Replaced slot 3 of bgm/3").waitFor({ timeout: MINUTE });
        await importForm.getByLabel("MIDI file").fill(midi);
        await importForm.getByRole("button", { name: "Import", exact: true }).click({ timeout: MINUTE });
        await page.getByText("Imported cue 6 of bgm/3").waitFor({ timeout: MINUTE });
        const tried = await callInPage(page, "audio_import_midi", { id: "bgm/3", cue: 6, path: midi, options: null, dryRun: true });
        const after = await callInPage(page, "audio_bank", { id: "bgm/3" });
        assert.equal(after.value.cues.find((c) => c.cue === 6).ticks, tried.value.report.ticks);
        // The song's one track among the 24 the converter writes.
        const tracksCell = view.getByRole("row").filter({ has: page.getByRole("cell", { name: "6", exact: true }) }).first().getByRole("cell", { name: /^24 \(1 with notes\)$/ });
        await tracksCell.waitFor({ timeout: MINUTE });
        assert.match(await tracksCell.getAttribute("title"), /^A song keeps all its tracks/);
        // The imported song, on a slot that holds a sample, renders sound.
        const songFile = path.join(session.work.root, "imported6.wav");
        const songRow = view.getByRole("row").filter({ has: page.getByRole("cell", { name: "6", exact: true }) }).first();
        await songRow.getByRole("button", { name: "WAV" }).click();
        await page.getByLabel("Type the path of the WAV to write").fill(songFile);
        await page.getByRole("button", { name: "Export", exact: true }).click();
        await page.waitForFunction(() => document.body.innerText.includes("imported6.wav"), null, { timeout: MINUTE });
        const pcm = readFileSync(songFile).subarray(44);
        let loudest = 0;
        for (let i = 0; i + 1 < pcm.length; i += 2) loudest = Math.max(loudest, Math.abs(pcm.readInt16LE(i)));
        assert.ok(loudest > 1000, `the imported song is silent (peak ${loudest})`);
      }

      await page.getByRole("tab", { name: "Sounds" }).click();
      await page.getByText("The project has added no sound effects.").waitFor({ timeout: MINUTE });
      await page.getByRole("cell", { name: "in the field (the field sound bank)" }).waitFor();
      // A typed file is tried with a dry run, then added and taken out again.
      const wav = path.join(session.work.root, "bell.wav");
      await writeFile(wav, toneWav());
      const form = page.getByRole("form", { name: "Add a sound" });
      await form.getByLabel("Audio file").fill(wav);
      await form.getByRole("status").getByText(/scripts play it with sfx 0x[0-9A-F]{4}\. It plays /).waitFor({ timeout: MINUTE });
      await walkAtWidths(page, "audio-sounds", []);
      const add = form.getByRole("button", { name: "Add", exact: true });
      if (await add.isDisabled()) {
        assert.equal(await add.getAttribute("title"), "Open or create a project to add sounds.");
      } else {
        await add.click();
        await page.getByText("Added bell to bgm/3").waitFor({ timeout: MINUTE });
        // Its name, from the file, is changed in place and then taken off; sounds.json keeps it.
        const name = page.getByRole("textbox", { name: /^Name of cue \d+ of bgm\/3$/ });
        assert.equal(await name.inputValue(), "bell");
        const label = await name.getAttribute("aria-label");
        const cue = Number(/cue (\d+)/.exec(label)[1]);
        const folder = (await callInPage(page, "project_current")).value.path;
        for (const [width, height, typed, said, kept] of [
          [1024, 768, " Chime ", `Named cue ${cue} of bgm/3 “Chime”`, { [`bgm/3#${cue}`]: "Chime" }],
          [1280, 800, "   ", `Took the name off cue ${cue} of bgm/3`, {}],
        ]) {
          await resizeTo(page, width, height);
          await name.fill(typed);
          await name.press("Enter");
          await page.getByText(said).last().waitFor({ timeout: MINUTE });
          await page.waitForFunction(
            ([label, want]) => document.querySelector(`input[aria-label="${label}"]`)?.value === want && !document.querySelector(`input[aria-label="${label}"]`).disabled,
            [label, typed.trim()],
            { timeout: MINUTE },
          );
          assert.deepEqual(JSON.parse(readFileSync(path.join(folder, "sounds.json"), "utf8")).sounds, kept);
          await screenshot(page, `audio-sound-named-${width}`);
        }
        await resizeTo(page, 800, 600);
        await screenshot(page, "audio-sound-named-800");
        const row = page.getByRole("row").filter({ has: name });
        await row.getByRole("button", { name: "Remove" }).click();
        await page.getByText("The project has added no sound effects.").waitFor({ timeout: MINUTE });
      }
      await page.getByRole("tab", { name: "Music" }).click();
      await page.getByText(/^Streamed music needs a Brimvale base with the music player/).waitFor({ timeout: MINUTE });
      await walkAtWidths(page, "audio-music", []);

      // The audio disc's movie rows hold no movie: the Movies view says so in a sentence.
      await page.getByRole("tab", { name: "Movies" }).click();
      await page.getByText("Couldn’t list the movies").waitFor({ timeout: MINUTE });
      await page.getByText("the extent holds no STR video sectors").waitFor();
      await walkAtWidths(page, "audio-movies", []);

      await nav.getByRole("link", { name: "Overview" }).click();
      await waitRoute(page, "/p/overview");
    });
  });

  test("the bank the address names: shown when it reads, else a sentence saying why instead of another bank", async () => {
    await withPage(session, "audio-asked-bank", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-audio"]);
      await waitRoute(page, "/p/overview");
      const listed = (await callInPage(page, "audio_banks", {})).value.map((b) => b.id);
      assert.ok(listed.includes("bgm/3") && listed.includes("sys/0") && !listed.includes("bgm/0"), JSON.stringify(listed));
      const refused = await callInPage(page, "audio_bank", { id: "bgm/0" });
      assert.equal(refused.ok, false);
      const view = page.getByRole("region", { name: "Bank" });
      const list = page.getByRole("navigation", { name: "Sound banks" });

      // A listed bank that isn't the first: the page opens on it.
      await page.goto(`${session.editor.address}#/p/audio?tab=banks&bank=sys%2F0`);
      await view.getByRole("heading", { name: /^sys\/0/ }).waitFor({ timeout: MINUTE });
      assert.equal(await list.locator('[aria-current="true"]').textContent().then((t) => t.startsWith("sys/0")), true);

      // One the list leaves out: a sentence, and no other bank in its place, at each size.
      await page.goto(`${session.editor.address}#/p/audio?tab=banks&bank=bgm%2F0`);
      const said = view.getByRole("status").filter({ hasText: /^bgm\/0 can't be shown: / });
      await said.waitFor({ timeout: MINUTE });
      assert.equal(await said.textContent(), `bgm/0 can't be shown: it ${refused.error.message.replace(/^bgm\/0 /, "")}. Pick one of the banks listed.`);
      assert.equal(await view.getByRole("heading").count(), 0, "no bank is shown in its place");
      assert.equal(await list.locator('[aria-current="true"]').count(), 0);
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        const box = await said.boundingBox();
        assert.ok(box.y >= 0 && box.y + box.height <= height, `the sentence is out of the window at ${width}×${height}`);
        await walkAtWidths(page, "audio-asked-bank", [".audio-bank-list", ".audio-bank-view"], [[width, height]]);
      }
      // Picking a listed bank shows it.
      await list.getByRole("button", { name: /^bgm\/3/ }).click();
      await view.getByRole("heading", { name: /^bgm\/3/ }).waitFor({ timeout: MINUTE });
      assert.equal(await said.count(), 0);
      await resizeTo(page, 1280, 1000);
    });
  });

  test("the Movies view: the project's movies listed, a frame scrubbed, played and exported as PNG and WAV", async () => {
    await withPage(session, "audio-movies", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-audio"]);
      await waitRoute(page, "/p/overview");
      // Every movie row with sectors gets the test movie as the project's copy.
      const table = await callInPage(page, "fs_table");
      assert.equal(table.ok, true, JSON.stringify(table.error));
      const rows = table.value.entries.filter((e) => e.id.startsWith("movie/") && e.extent.sectors > 0);
      assert.ok(rows.length > 0);
      const movie = [...readFileSync(session.discs["movie.str"])];
      for (const row of rows) {
        const staged = await callInPage(page, "project_stage_file", {}, { headers: { "x-id": row.id }, bytes: movie });
        assert.equal(staged.ok, true, JSON.stringify(staged.error));
      }
      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Audio" }).click();
      await waitRoute(page, "/p/audio");
      await page.getByRole("tab", { name: "Movies" }).click();
      const view = page.getByRole("region", { name: "Movie" });
      await view.getByRole("heading", { name: rows[0].id }).waitFor({ timeout: MINUTE });
      await view.getByText("replaced", { exact: true }).waitFor();
      await view.getByText(/^64 × 48 at 15\.00 frames a second · 30 frames, 2\.0 s$/).waitFor();
      await view.getByText(/^4-bit 37\.8 kHz stereo · file 1 · ch 1 · 1 in 8 · /).waitFor();

      // Scrubbing shows that frame; the canvas holds the picture.
      await view.getByRole("slider").fill("9");
      await view.getByText("10 / 30", { exact: true }).waitFor();
      await page.waitForFunction(() => {
        const c = document.querySelector("canvas.movie-frame");
        if (!c || c.width !== 64) return false;
        const px = c.getContext("2d").getImageData(15, 23, 1, 1).data;
        return px[0] > 180 && px[1] < 110; // inside the moving square at frame 10
      }, null, { timeout: MINUTE });
      await walkAtWidths(page, "audio-movie", [".audio-bank-list", ".audio-bank-view"]);

      // Played with its sound, then paused.
      await view.getByRole("button", { name: "Play" }).click();
      await view.getByRole("button", { name: "Pause" }).click();
      await view.getByRole("button", { name: "Play" }).waitFor();

      const png = path.join(session.work.root, "frame.png");
      await view.getByRole("button", { name: "Export frame as PNG" }).click();
      await page.getByLabel("Type the path of the PNG to write").fill(png);
      await page.getByRole("button", { name: "Export", exact: true }).click();
      await page.getByText(new RegExp(`^Exported ${rows[0].id} frame \\d+ as PNG$`)).waitFor({ timeout: MINUTE });
      assert.equal(readFileSync(png).subarray(1, 4).toString("latin1"), "PNG");
      const wav = path.join(session.work.root, "movie.wav");
      await view.getByRole("button", { name: "Export movie audio as WAV" }).click();
      await page.getByLabel("Type the path of the WAV to write").fill(wav);
      await page.getByRole("button", { name: "Export", exact: true }).click();
      await page.getByText(`Exported ${rows[0].id} audio as WAV`).waitFor({ timeout: MINUTE });
      const probe = execFileSync("ffprobe", ["-v", "error", "-show_entries", "stream=codec_name,channels,sample_rate", "-of", "csv=p=0", wav]).toString();
      assert.equal(probe.trim(), "pcm_s16le,37800,2");
      execFileSync("pngcheck", ["-q", png]);
    });
  });
});
