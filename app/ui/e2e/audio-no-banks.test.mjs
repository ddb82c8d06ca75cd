// The Audio page's Banks tab on a disc without sound banks (the usa-edit
// image): it says there are none instead of staying blank.

import { describe, test } from "node:test";
import { openFromWelcome, SCREENS, useEditorSession, waitRoute, walkAtWidths, withPage } from "./harness.mjs";

const session = useEditorSession();

describe("the Audio page on a disc without sound banks", () => {
  test("says there are none", async () => {
    await withPage(session, "audio-no-banks", [], async (page) => {
      await openFromWelcome(session, page, session.discs["usa-edit"]);
      await waitRoute(page, "/p/overview");
      await page.getByRole("navigation", { name: "Workspace" }).getByRole("link", { name: "Audio", exact: true }).click();
      await waitRoute(page, "/p/audio");
      await page.getByRole("region", { name: "Bank" }).getByText(/^There are no sound banks on this disc/).waitFor({ timeout: 60000 });
      await walkAtWidths(page, "audio-no-banks", [".audio-bank-list", ".audio-bank-view"], SCREENS);
    });
  });
});
