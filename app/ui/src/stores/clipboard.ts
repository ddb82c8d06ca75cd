import { plainText } from "../logic/plainError";
import { notify } from "./notices";

/**
 * Puts text on the clipboard. The page's clipboard needs focus and leave,
 * which a notice's button doesn't always have; a selected text field copies
 * without either.
 */
async function writeClipboard(text: string): Promise<void> {
  try {
    await navigator.clipboard.writeText(text);
    return;
  } catch (error) {
    const field = document.createElement("textarea");
    field.value = text;
    field.setAttribute("readonly", "");
    field.style.position = "fixed";
    field.style.opacity = "0";
    document.body.appendChild(field);
    field.select();
    const copied = document.execCommand("copy");
    field.remove();
    if (!copied) throw error;
  }
}

/** Copies text and says so: "Copied" with the text (or a shorter `detail`), or "Couldn’t copy" with the reason. */
export async function copyText(text: string, title = "Copied", detail = text): Promise<void> {
  try {
    await writeClipboard(text);
    notify({ tone: "success", title, detail, duration: 1800 });
  } catch (error) {
    notify({ tone: "danger", title: "Couldn’t copy", body: plainText(error), duration: 6000 });
  }
}
