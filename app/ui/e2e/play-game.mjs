// What the Play tests' game (tw-core/testing/play_game.hpp) shows in a
// picture of RGBA bytes: the block's top-left corner, found by its yellow
// below the counter row, and the frame counter read from its 16 cells.

export const GAME = { width: 320, height: 240, startX: 144, startY: 104 };

/** Runs in the page as well: keep it free of outside names. */
export function gameLook(px, width, height) {
  const at = (x, y) => px.subarray((y * width + x) * 4, (y * width + x) * 4 + 4);
  let block = null;
  for (let y = 16; y < height && !block; y++) {
    for (let x = 0; x < width; x++) {
      const [r, g, b] = at(x, y);
      if (r > 200 && g > 200 && b < 100) {
        block = [x, y];
        break;
      }
    }
  }
  let counter = 0;
  if (width >= 320) for (let i = 0; i < 16; i++) counter = counter * 2 + (at(32 + 16 * i + 7, 6)[0] > 128 ? 1 : 0);
  return { width, height, block, counter, alpha: at(0, 0)[3] };
}

/** The function's source, to be made again in the page with `new Function`. */
export const GAME_LOOK_SOURCE = `return (${gameLook.toString()})(px, width, height);`;

/**
 * Waits (a minute at most) until the game's canvas matching `selector` shows
 * the game and its look passes `test` (source over `look` and `arg`); answers
 * the look.
 */
export async function waitGameLook(page, selector, test, arg = null) {
  const handle = await page.waitForFunction(
    ([selector, source, test, arg]) => {
      const canvas = document.querySelector(selector);
      if (!canvas || canvas.width !== 320) return null;
      const { width, height, data } = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height);
      const look = new Function("px", "width", "height", source)(data, width, height);
      return new Function("look", "arg", `return (${test});`)(look, arg) ? look : null;
    },
    [selector, GAME_LOOK_SOURCE, test, arg],
    { timeout: 60000, polling: 50 },
  );
  return handle.jsonValue();
}

