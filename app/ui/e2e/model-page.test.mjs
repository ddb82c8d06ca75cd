// The Model page walked from the side bar on the usa-models image (toy/3, the
// toy Sermone: 8 vertices, 20 polygons of every class, ten poses) at 1024
// and 1280 px: the toy found behind the folded toys and drawn (pixels on the
// canvas), its polygons inspected, the presets and render modes switched, an
// OBJ exported, a mesh dry-run and imported with the pose-reset question,
// and the controls that can't act saying why. In a plain browser the page
// draws its built-in stand-in for toy/22 and asks nothing.

import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { mkdir, writeFile } from "node:fs/promises";
import path from "node:path";
import { describe, test } from "node:test";
import { callOk as call, openFromWelcome, resizeTo, SCREENS, screenshot, textCut, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();
const MINUTE = 60000;
const BACKGROUND = [20, 21, 25];

// An OBJ of `n` vertices in a fan of triangles facing both ways; answers its path.
async function fan(dir, name, n) {
  const lines = [];
  for (let i = 0; i < n; i++) lines.push(`v ${i * 40} ${-((i % 3) * 60 + 20 * i)} ${((i * i) % 7) * 10}`);
  for (let i = 2; i < n; i++) lines.push(`f 1 ${i} ${i + 1}`, `f 1 ${i + 1} ${i}`);
  const file = path.join(dir, name);
  await writeFile(file, lines.join("\n") + "\n");
  return file;
}

// Waits until the view has drawn `more` frames after `after`; answers the count.
async function drawnPast(page, after, more = 1) {
  const handle = await page.waitForFunction(
    ([n, k]) => {
      const d = Number(document.querySelector(".model-canvas")?.dataset.drawn ?? "0");
      return d >= n + k ? d : null;
    },
    [after, more],
    { timeout: MINUTE },
  );
  return handle.jsonValue();
}
const drawn = (page) => page.evaluate(() => Number(document.querySelector(".model-canvas")?.dataset.drawn ?? "0"));

// The pixels of the view's picture that differ from the background: how
// many, and one near the middle of them in CSS pixels of the canvas.
function painted(page) {
  return page.evaluate((bg) => {
    const c = document.querySelector(".model-canvas");
    const copy = document.createElement("canvas");
    copy.width = c.width;
    copy.height = c.height;
    const ctx = copy.getContext("2d");
    ctx.drawImage(c, 0, 0);
    const px = ctx.getImageData(0, 0, copy.width, copy.height).data;
    const hits = [];
    for (let i = 0; i < px.length; i += 4) {
      if (Math.abs(px[i] - bg[0]) + Math.abs(px[i + 1] - bg[1]) + Math.abs(px[i + 2] - bg[2]) > 24) hits.push(i / 4);
    }
    const at = hits[Math.floor(hits.length / 2)] ?? 0;
    const k = c.clientWidth / c.width;
    return { count: hits.length, point: [((at % c.width) + 0.5) * k, (Math.floor(at / c.width) + 0.5) * k] };
  }, BACKGROUND);
}

describe("the Model page", () => {
  test("from the side bar: draw, inspect, export, dry run and import", async () => {
    await withPage(session, "model-page", [], async (page) => {
      const dir = path.join(session.work.root, "model-page");
      await mkdir(dir, { recursive: true });
      await openFromWelcome(session, page, session.discs["usa-models"]);
      await waitRoute(page, "/p/overview");
      if ((await call(page, "project_current", {})) === null) await call(page, "project_create", { name: "Model page" });

      const nav = page.getByRole("navigation", { name: "Workspace" });
      await nav.getByRole("link", { name: "Models", exact: true }).click();
      await waitRoute(page, "/p/models");
      assert.equal(await nav.getByRole("link", { name: "Models", exact: true }).getAttribute("aria-current"), "page");
      // The default toy is not on this image: the page opens on the first model that reads instead.
      const main = page.getByRole("region", { name: "Model" });
      const side = page.getByRole("complementary", { name: "Model facts" });
      await main.getByRole("status", { name: "View status" }).getByText(/^\d+ polys · \d+ verts/).waitFor({ timeout: MINUTE });
      assert.doesNotMatch(await page.evaluate(() => location.hash), /toy%2F22/);
      assert.equal(await main.getByRole("button", { name: "Export OBJ" }).isDisabled(), false);
      await screenshot(page, "model-page-first-readable");
      // Asked for by name, it says it can't be read, with the back end's code and sentence under it.
      await page.evaluate(() => (location.hash = "#/p/models?id=toy%2F22"));
      await main.getByText("Draken (toy/22) can't be read, so it can't be drawn or exported.").waitFor({ timeout: MINUTE });
      await screenshot(page, "model-page-missing");
      for (const [control, why] of [
        [main.getByRole("radio", { name: "Front", exact: true }), "No model is shown."],
        [main.getByRole("button", { name: "Export OBJ" }), "Draken can't be read."],
        [side.getByRole("button", { name: "Import model…" }), "Draken can't be read."],
      ]) {
        assert.equal(await control.isDisabled(), true);
        assert.equal(await control.getAttribute("title"), why);
      }
      const tree = page.getByRole("navigation", { name: "Models" });
      await tree.getByRole("button", { name: "22 Draken", exact: true }).waitFor();

      // Sermone sits behind the folded toys.
      await tree.getByRole("button", { name: "66 more" }).click();
      await tree.getByRole("button", { name: /^3 Sermone$/ }).click();
      await page.waitForFunction(() => location.hash.endsWith("id=toy%2F3"));
      await side.getByRole("heading", { name: "Sermone" }).waitFor({ timeout: MINUTE });
      await side.getByText("TOY04.BIN").waitFor();
      const status = page.getByRole("status", { name: "View status" });
      await status.getByText(/^20 polys · 8 verts · \d+×224 · base pose$/).waitFor({ timeout: MINUTE });
      // The line under the view stays inside its card at every size, and so does the view's with a long trail of names
      // (the Field Knight's), which once pushed Export OBJ onto a row of its own and the line below the card's border.
      const viewCard = page.locator(".model-main");
      const inCard = async (what) => {
        for (const [width, height] of SCREENS) {
          await resizeTo(page, width, height);
          const [box, line] = [await viewCard.boundingBox(), await status.boundingBox()];
          assert.ok(line.y + line.height <= box.y + box.height, `${what}: the view's line ends at ${line.y + line.height}, below its card's ${box.y + box.height}, at ${width}×${height}`);
          await screenshot(page, `model-page-status-${what}-${width}`);
        }
        await resizeTo(page, 1280, 1000);
      };
      await inCard("sermone");
      const knights = tree.locator("details").filter({ has: page.locator("summary", { hasText: /^Knight$/ }) }).first();
      if ((await knights.getAttribute("open")) === null) await knights.locator("summary").first().click();
      await tree.getByRole("button", { name: /^13 Field Knight/ }).click();
      await main.getByText(/^Field Knight · SYS13 \(.*\) can't be read/).waitFor({ timeout: MINUTE });
      await inCard("field-knight");
      await tree.getByRole("button", { name: /^3 Sermone$/ }).click();
      await status.getByText(/^20 polys · 8 verts · \d+×224 · base pose$/).waitFor({ timeout: MINUTE });
      // Export: headless, the path is typed.
      await main.getByRole("button", { name: "Export OBJ" }).click();
      const obj = path.join(dir, "sermone.obj");
      await page.getByLabel("Type the path of the OBJ to write").fill(obj);
      await page.getByRole("button", { name: "Export", exact: true }).click();
      await page.getByText("Exported Sermone").waitFor({ timeout: MINUTE });
      await page.getByText("sermone.obj, sermone.mtl · 8 vertices, 20 polygons.").waitFor();
      await page.getByText("Keep the vertex count to keep the poses; Y is up.").waitFor();
      assert.ok(existsSync(obj) && existsSync(path.join(dir, "sermone.mtl")));

      // Import: a twelve-vertex fan resets the ten poses, asked once. (The
      // image's toy has all its vertices on one line, so the drawing is
      // checked on the imported fan.)
      const mesh = await fan(dir, "twelve.obj", 12);
      await side.getByRole("button", { name: "Import model…" }).click();
      const dialog = page.getByRole("dialog", { name: "Import a model into Sermone" });
      await dialog.waitFor();
      const choose = dialog.getByRole("button", { name: "Choose…" });
      await page.waitForFunction(() => document.querySelector(".model-import-row button")?.disabled === true, null, { timeout: MINUTE });
      assert.equal(await choose.getAttribute("title"), "No file picker here: type the path.");
      const importButton = dialog.getByRole("button", { name: "Import", exact: true });
      assert.equal(await importButton.getAttribute("title"), "Pick a mesh file first.");
      await dialog.getByLabel("Mesh file").fill(mesh);
      await dialog.getByText("Vertices 8 → 12").waitFor({ timeout: MINUTE });
      await dialog.getByText("Poses: All 10 poses reset to the rest shape: the vertex count changed").waitFor();
      await dialog.getByText("Resets all 10 poses: the vertex count changes.").waitFor();
      // The meters name what they measure, far under their caps; the lighting choice is a whole phrase.
      await dialog.getByText(/^Staging buffer \(file size\) · [\d,]+ \/ 131,072 B$/).waitFor();
      assert.equal(await dialog.getByText(/size over\)/).count(), 0);
      assert.deepEqual(await dialog.getByLabel("Lighting").locator("option").allTextContents(), ["Lit where the mesh has normals", "Prelit"]);
      await screenshot(page, "model-page-dry-run");
      // A bad scale stops the dry run and says why.
      await dialog.getByLabel("Scale").fill("0");
      await dialog.getByText("Scale must be a number above 0.").first().waitFor();
      assert.equal(await importButton.isDisabled(), true);
      // Scaled far past the game's own models, the warning says what the user will see in the game, and what helps.
      await dialog.getByLabel("Scale").fill("20");
      const large = dialog.getByText(
        "After scaling, some corners lie past ±4096 units, farther out than any of the game's own models reach, so in the game this model looks far bigger than the others. A smaller Scale brings it in.",
        { exact: true },
      );
      await large.waitFor({ timeout: MINUTE });
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        await large.scrollIntoViewIfNeeded();
        await screenshot(page, `model-import-large-${width}`);
      }
      await resizeTo(page, 1280, 1000);
      await dialog.getByLabel("Scale").fill("2");
      await dialog.getByText("Vertices 8 → 12").waitFor({ timeout: MINUTE });
      await page.waitForFunction(() => !document.querySelector(".dialog .btn-primary")?.disabled, null, { timeout: MINUTE });
      await importButton.click();
      await dialog.getByText("Import anyway? All 10 poses go back to the rest shape.").waitFor();
      assert.equal(await call(page, "project_manifest", {}).then((m) => m.length), 0, "nothing staged before the answer");
      await dialog.getByRole("button", { name: "Import and reset poses" }).click();
      await page.getByText("Imported twelve.obj into Sermone").waitFor({ timeout: MINUTE });
      await dialog.waitFor({ state: "detached" });
      assert.deepEqual((await call(page, "project_manifest", {})).map((row) => row.id), ["toy/3"]);
      // The project changed: the page asks again and draws the imported mesh.
      await status.getByText(/^20 polys · 12 verts · \d+×224 · base pose$/).waitFor({ timeout: MINUTE });
      // The same vertex count keeps the poses: no warning, no question.
      await side.getByRole("button", { name: "Import model…" }).click();
      await dialog.getByLabel("Mesh file").fill(mesh);
      await dialog.getByText("Poses: 10 poses kept: the vertex count is unchanged").waitFor({ timeout: MINUTE });
      assert.equal(await dialog.getByText(/^Resets all/).count(), 0);
      await page.waitForFunction(() => !document.querySelector(".dialog .btn-primary")?.disabled, null, { timeout: MINUTE });
      await importButton.click();
      // The dialog closes only on success; a failure keeps it open and says so.
      await dialog.waitFor({ state: "detached", timeout: MINUTE });
      assert.equal(await page.getByText("Couldn't import the model").count(), 0);
      await drawnPast(page, 0);
      assert.ok((await painted(page)).count > 200, "the toy is drawn");
      await side.getByText("Vertices · normals").waitFor();
      await walkAtWidths(page, "model-page", [".model-tree", ".model-main", ".model-side"]);

      // Every preset redraws; the same one picked again too.
      const before = await drawn(page);
      for (const name of ["Front", "Side", "Top", "Battle cam", "Battle cam"]) {
        const at = await drawn(page);
        await main.getByRole("radio", { name, exact: true }).click();
        await drawnPast(page, at);
        assert.equal(await main.getByRole("radio", { name, exact: true }).getAttribute("aria-checked"), "true");
      }
      assert.ok((await drawn(page)) > before);
      // Orbit keeps turning until the view is touched.
      await main.getByRole("radio", { name: "Orbit", exact: true }).click();
      await page.locator(".model-canvas[data-orbiting]").waitFor({ timeout: MINUTE });
      await drawnPast(page, await drawn(page), 5);
      const box = await page.locator(".model-canvas").boundingBox();
      await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.up();
      await page.locator(".model-canvas:not([data-orbiting])").waitFor({ timeout: MINUTE });
      await main.getByRole("radio", { name: "Battle cam", exact: true }).click();

      // Render modes: the chip follows, the dither switch only in console mode.
      const chip = main.getByLabel("Render rules");
      assert.equal(await chip.textContent(), "Affine UVs · vertex snap · OT sort · dither · placeholder light");
      await page.locator("label.switch", { hasText: "Dither" }).click();
      assert.equal(await chip.textContent(), "Affine UVs · vertex snap · OT sort · no dither · placeholder light");
      const psxFrames = await drawn(page);
      await main.getByRole("radio", { name: "Clean" }).click();
      assert.equal(await chip.textContent(), "Clean · perspective-correct UVs · z-buffer · no dither · placeholder light");
      assert.equal(await page.getByRole("switch", { name: "Dither" }).count(), 0);
      await status.getByText(/ · full res · base pose$/).waitFor();
      await drawnPast(page, psxFrames);
      assert.ok((await painted(page)).count > 200, "drawn at full resolution");
      const vram = main.getByRole("combobox");
      assert.equal(await vram.isDisabled(), true);
      assert.equal(await vram.inputValue(), "Battle");
      assert.match(await vram.getAttribute("title"), /Battle image/);

      // Inspect: a polygon under the pointer names its class.
      await main.getByRole("radio", { name: "Inspect polygon" }).click();
      const card = main.getByRole("note", { name: "Polygon" });
      const [px, py] = (await painted(page)).point;
      await page.mouse.move(box.x + px, box.y + py, { steps: 2 });
      await card.getByText(/^class [0-9A-F]{4} · prim \d+ · obj 0$/).waitFor({ timeout: MINUTE });
      await screenshot(page, "model-page-inspect");
      await main.getByRole("radio", { name: "Orbit camera" }).click();
      await card.waitFor({ state: "detached" });

      // Controls that can't act say why.
      const filter = tree.getByLabel("Filter models");
      await filter.fill("bf/0");
      await tree.getByRole("button", { name: "0 bf/0", exact: true }).click();
      await side.getByRole("button", { name: "Import model…" }).waitFor();
      assert.equal(await side.getByRole("button", { name: "Import model…" }).getAttribute("title"), "Arenas can't be imported yet.");
      assert.equal(await side.getByRole("button", { name: "Animations" }).getAttribute("title"), "Animations are for toys and posed NPC models.");
      // The Field Knight's tool bars take another row; the line under the viewport stays in the window.
      await filter.fill("field knight");
      await tree.getByRole("button", { name: "13 Field Knight · SYS13", exact: true }).click();
      await side.getByRole("heading", { name: "Field Knight · SYS13" }).waitFor();
      await main.getByRole("radio", { name: "PSX accurate" }).click();
      await page.getByRole("switch", { name: "Dither" }).waitFor();
      for (const [width, height] of SCREENS) {
        await resizeTo(page, width, height);
        assert.equal(await textCut(status), null, `the view's status line at ${width}×${height}`);
      }
      await resizeTo(page, 1280, 860);
      await filter.fill("sermone");
      await tree.getByRole("button", { name: "3 Sermone", exact: true }).click();
      await side.getByRole("heading", { name: "Sermone" }).waitFor();

      // "Animations" goes to the toy's animations; back returns here.
      await side.getByRole("button", { name: "Animations" }).click();
      await waitRoute(page, "/p/animations");
      assert.ok((await page.evaluate(() => location.hash)).endsWith("id=toy%2F3"));
      await page.goBack();
      await waitRoute(page, "/p/models");
      await side.getByRole("heading", { name: "Sermone" }).waitFor({ timeout: MINUTE });
      await nav.getByRole("link", { name: "Overview" }).click();
      await waitRoute(page, "/p/overview");
    });
  });

  test("in a plain browser a built-in model stands in for toy/22 and the editor's controls say why they can't act", async () => {
    await withPage(session, "model-preview", [], async (page) => {
      const plain = new URL(session.editor.address);
      plain.search = "";
      await page.goto(`${plain.href.replace(/#.*$/, "")}#/p/models`);
      await page.getByRole("note", { name: "Preview" }).getByText("Preview: a built-in model stands in for toy/22. The editor shows the disc's models.").waitFor({ timeout: MINUTE });
      const main = page.getByRole("region", { name: "Model" });
      const side = page.getByRole("complementary", { name: "Model facts" });
      await side.getByRole("heading", { name: "Draken" }).waitFor();
      for (const chip of ["toy/22", "TOY23.BIN", "14,336 B"]) await side.getByText(chip, { exact: true }).waitFor();
      await side.getByText("6", { exact: true }).waitFor();
      await side.getByText("F4 lit").waitFor();
      await page.getByRole("status", { name: "View status" }).getByText(/^34 polys · 132 verts · \d+×224 · base pose$/).waitFor({ timeout: MINUTE });
      const first = await drawnPast(page, 0);
      assert.ok((await painted(page)).count > 500, "the built-in model is drawn");
      await screenshot(page, "model-preview-psx");
      await main.getByRole("radio", { name: "Clean" }).click();
      await drawnPast(page, first);
      const shown = await painted(page);
      assert.ok(shown.count > 500, "the built-in model is drawn at full resolution");
      // Its polygons can be inspected like a disc model's.
      await main.getByRole("radio", { name: "Inspect polygon" }).click();
      const box = await page.getByRole("img", { name: "Model in 3D" }).boundingBox();
      await page.mouse.move(box.x + shown.point[0], box.y + shown.point[1], { steps: 2 });
      const card = main.getByRole("note", { name: "Polygon" });
      await card.getByText(/^untextured · colour \d+, \d+, \d+$/).waitFor({ timeout: MINUTE });
      await main.getByRole("radio", { name: "Orbit camera" }).click();
      await card.waitFor({ state: "detached" });
      for (const [control, why] of [
        [main.getByRole("button", { name: "Export OBJ" }), "Preview only: the editor exports the disc's models as OBJ."],
        [side.getByRole("button", { name: "Import model…" }), "Preview only: the editor imports models into the disc's files."],
        [side.getByRole("button", { name: "Animations" }), "Preview only: the editor shows the disc's animations."],
      ]) {
        assert.equal(await control.isDisabled(), true);
        assert.equal(await control.getAttribute("title"), why);
      }
      await walkAtWidths(page, "model-preview", [".model-body", ".model-side", ".model-tree"]);

      // Another model is not in the preview; toy/22 comes back drawn.
      const tree = page.getByRole("navigation", { name: "Models" });
      await tree.getByRole("button", { name: "39 D'Artagnan", exact: true }).click();
      await main.getByText("Not in the preview").waitFor();
      await side.getByText("Not in the preview.").waitFor();
      assert.equal(await page.getByRole("img", { name: "Model in 3D" }).isVisible(), false, "toy/22's picture is not left behind");
      await screenshot(page, "model-preview-other");
      await tree.getByRole("button", { name: "22 Draken", exact: true }).click();
      await page.getByRole("status", { name: "View status" }).getByText(/^34 polys · 132 verts/).waitFor({ timeout: MINUTE });
    });
  });
});
