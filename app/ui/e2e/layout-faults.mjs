// What a person would see wrong with a page at the window's size, found in
// the browser from the laid-out boxes:
// - a box that scrolls sideways (the page or any scroll box in it);
// - text cut by a box that clips it (its own or an ancestor's overflow
//   hidden, clip, auto or scroll, or the window where the page doesn't
//   scroll), ellipsis included (the text's own width against the box's, a
//   fraction of a pixel too wide is cut), or spilling out of its own button
//   or label;
//   the one cut let pass is a name ellipsised in a narrow box whose full
//   text is in the title of the element or of one of its ancestors (a
//   project or file name the user gave, read whole on hover);
// - an empty text box's placeholder cut;
// - text lying over another text or a control;
// - the page's main view not whole in the window.
// Each fault is one line: the element (a short selector and its text) and
// how it is wrong.

/**
 * In the page: where the text inside `box` is wider than the box's content
 * width (its width less borders, scroll bar and padding), the two widths
 * ({text, room}, in pixels to two places); null when it fits. The text's own
 * width is measured, a Range over each of its text nodes, not the box's
 * scroll width: the browser rounds scroll and client widths to whole pixels,
 * so text a fraction of a pixel too wide (cut with an ellipsis all the same)
 * would pass. An inline box has no width of its own to be cut by: null.
 */
export function textOverrun(box) {
  const s = getComputedStyle(box);
  if (s.display === "inline" || s.display === "contents") return null;
  const range = document.createRange();
  let left = Infinity, right = -Infinity;
  const walker = document.createTreeWalker(box, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    if (n.textContent.trim() === "") continue;
    range.selectNodeContents(n);
    for (const r of range.getClientRects()) {
      if (r.width <= 0 || r.height <= 0) continue;
      left = Math.min(left, r.left);
      right = Math.max(right, r.right);
    }
  }
  if (right < left) return null;
  const borders = parseFloat(s.borderLeftWidth) + parseFloat(s.borderRightWidth);
  const bar = Math.max(0, box.offsetWidth - box.clientWidth - Math.round(borders));
  const room = box.getBoundingClientRect().width - borders - bar - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
  const text = right - left;
  // Layout works in 64ths of a pixel: less than half of one is the same width.
  if (text - room <= 1 / 128) return null;
  const two = (v) => Math.round(v * 100) / 100;
  return { text: two(text), room: two(room) };
}

/** `textOverrun`'s source, for the page to make its own copy from (a function handed to the page can't call this file's). */
export const TEXT_OVERRUN = textOverrun.toString();

/**
 * Answers the faults of the page as it is laid out now. `mainView` is the
 * selector of the page's main view (its canvas, table or form), or null for
 * a page checked by its header only.
 */
export function layoutFaults(page, mainView) {
  return page.evaluate(([mainView, overrunSource]) => {
    const textOverrun = new Function(`return (${overrunSource})`)();
    const out = [];
    const W = window.innerWidth, H = window.innerHeight;
    const round = (v) => Math.round(v);

    /** A short name for an element: tag, id or first two classes, and its parent's first class. */
    const nameOf = (el) => {
      const one = (e) => {
        if (!e || e.nodeType !== 1) return "";
        if (e.id) return `${e.tagName.toLowerCase()}#${e.id}`;
        const classes = [...e.classList].slice(0, 2).map((c) => `.${c}`).join("");
        return e.tagName.toLowerCase() + classes;
      };
      const parent = el.parentElement;
      return parent && parent !== document.body ? `${one(parent)} > ${one(el)}` : one(el);
    };
    const textOf = (el) => (el.innerText ?? el.textContent ?? "").replace(/\s+/g, " ").trim().slice(0, 48);
    const described = (el) => {
      const text = textOf(el);
      return text ? `${nameOf(el)} “${text}”` : nameOf(el);
    };

    /** Hidden on purpose: not rendered, screen-reader only, transparent. */
    const hidden = (el) => {
      if (el.closest("[aria-hidden=true], [hidden], .world-sr, .we-sr, .sr-only, [role=tooltip]")) return true;
      // The body of a folded <details> is not drawn, its summary is.
      for (let d = el.closest("details:not([open])"); d; d = d.parentElement?.closest("details:not([open])") ?? null) {
        if (!el.closest("summary") || el.closest("summary").parentElement !== d) return true;
      }
      for (let e = el; e && e !== document.documentElement; e = e.parentElement) {
        const s = getComputedStyle(e);
        if (s.visibility === "hidden" || s.display === "none" || Number(s.opacity) === 0) return true;
      }
      return false;
    };
    /** Floating layers (notices, menus, dialogs) are not part of the page's layout. */
    const floating = (el) => {
      for (let e = el; e && e !== document.body; e = e.parentElement) {
        if (getComputedStyle(e).position === "fixed") return true;
      }
      return false;
    };

    const clipsX = (s) => s.overflowX !== "visible";
    const clipsY = (s) => s.overflowY !== "visible";
    const scrolls = (v) => v === "auto" || v === "scroll";
    const rootStyle = getComputedStyle(document.documentElement);
    const bodyStyle = getComputedStyle(document.body);
    // The window clips the page in an axis the page can't scroll in.
    const windowClipsX = !scrolls(rootStyle.overflowX) || bodyStyle.overflowX === "hidden" || bodyStyle.overflowX === "clip";
    const windowClipsY = !scrolls(rootStyle.overflowY) && rootStyle.overflowY !== "visible" || bodyStyle.overflowY === "hidden" || bodyStyle.overflowY === "clip";

    /**
     * The part of the page `el`'s content can be seen in: the boxes that clip
     * it (from `el` itself when `self`), intersected, with the box that cut
     * it most in each direction. A box that scrolls in an axis ends the
     * search in that axis: what lies beyond it can be scrolled to; unless
     * `strict`, where a scroll box cuts like any other (a main view is seen
     * without scrolling).
     */
    const visibleArea = (el, self, strict = false) => {
      let left = -Infinity, top = -Infinity, right = Infinity, bottom = Infinity;
      let byLeft = null, byTop = null, byRight = null, byBottom = null;
      let doneX = false, doneY = false;
      for (let e = self ? el : el.parentElement; e && e !== document.documentElement && !(doneX && doneY); e = e.parentElement) {
        const s = getComputedStyle(e);
        const cx = !doneX && clipsX(s), cy = !doneY && clipsY(s);
        if (cx || cy) {
          const r = e.getBoundingClientRect();
          // The padding box, less the scroll bars.
          const l = r.left + e.clientLeft, t = r.top + e.clientTop;
          const rr = l + e.clientWidth, bb = t + e.clientHeight;
          if (cx && (strict || !scrolls(s.overflowX))) {
            if (l > left) { left = l; byLeft = e; }
            if (rr < right) { right = rr; byRight = e; }
          }
          if (cy && (strict || !scrolls(s.overflowY))) {
            if (t > top) { top = t; byTop = e; }
            if (bb < bottom) { bottom = bb; byBottom = e; }
          }
          if (!strict && scrolls(s.overflowX)) doneX = true;
          if (!strict && scrolls(s.overflowY)) doneY = true;
        }
        if (s.position === "fixed") { doneX = doneY = true; }
      }
      if (!doneX && windowClipsX) {
        if (0 > left) { left = 0; byLeft = "the window"; }
        if (W < right) { right = W; byRight = "the window"; }
      }
      if (!doneY && windowClipsY) {
        if (0 > top) { top = 0; byTop = "the window"; }
        if (H < bottom) { bottom = H; byBottom = "the window"; }
      }
      return { left, top, right, bottom, byLeft, byTop, byRight, byBottom };
    };
    /** The full text of `el` is in its own or an ancestor's title: an ellipsis there loses nothing. */
    const titled = (el) => {
      const full = (el.textContent ?? "").replace(/\s+/g, " ").trim();
      for (let e = el; e && e !== document.body; e = e.parentElement) {
        const t = e.getAttribute("title");
        if (t && t.replace(/\s+/g, " ").includes(full)) return true;
      }
      return false;
    };
    const ellipsised = (box) => typeof box !== "string" && getComputedStyle(box).textOverflow === "ellipsis";
    const boxName = (b) => (typeof b === "string" ? b : nameOf(b));

    /** How the rectangle `r` is cut by the area `a`, or null when it is whole. */
    const cutOf = (r, a, slackY) => {
      const sides = [];
      if (r.left < a.left - 1) sides.push(`${round(a.left - r.left)} px on the left by ${boxName(a.byLeft)}`);
      if (r.right > a.right + 1) sides.push(`${round(r.right - a.right)} px on the right by ${boxName(a.byRight)}`);
      if (r.top < a.top - slackY) sides.push(`${round(a.top - r.top)} px at the top by ${boxName(a.byTop)}`);
      if (r.bottom > a.bottom + slackY) sides.push(`${round(r.bottom - a.bottom)} px at the bottom by ${boxName(a.byBottom)}`);
      return sides.length ? sides.join(", ") : null;
    };

    // 1. Sideways scrolling: the page and every scroll box in it.
    const all = [...document.body.querySelectorAll("*")];
    const root = document.scrollingElement ?? document.documentElement;
    if (root.scrollWidth - root.clientWidth > 1) out.push(`the page scrolls sideways: ${root.scrollWidth} px in ${root.clientWidth}`);
    for (const el of all) {
      if (el.scrollWidth - el.clientWidth <= 1 || el.clientWidth === 0) continue;
      const s = getComputedStyle(el);
      if (!scrolls(s.overflowX) || hidden(el)) continue;
      // A box meant to be panned (a wide view with its own scroll bar) says so.
      if (el.closest("[data-pans-sideways]")) continue;
      out.push(`${nameOf(el)} scrolls sideways: ${el.scrollWidth} px in ${el.clientWidth}`);
    }

    // A box that scrolls up and down but is too short to read in shows its text cut in half.
    for (const el of all) {
      if (el.scrollHeight - el.clientHeight <= 1 || el.clientHeight === 0 || el.matches("textarea, select")) continue;
      const s = getComputedStyle(el);
      if (!scrolls(s.overflowY) || hidden(el)) continue;
      const line = parseFloat(s.lineHeight) || 1.45 * parseFloat(s.fontSize);
      if (el.clientHeight < Math.max(100, 4 * line)) out.push(`${described(el)} scrolls in a box too short to read in: ${el.scrollHeight} px in ${el.clientHeight}`);
    }

    // A text box too small to write in.
    for (const el of document.querySelectorAll("textarea")) {
      if (hidden(el) || el.clientWidth === 0) continue;
      const s = getComputedStyle(el);
      const size = parseFloat(s.fontSize), line = parseFloat(s.lineHeight) || 1.45 * size;
      if (el.clientWidth < 16 * size || el.clientHeight < 2.5 * line) out.push(`${nameOf(el)} is too small to write in: ${el.clientWidth}×${el.clientHeight} px`);
    }

    // An empty text box whose placeholder (what it asks for) is cut.
    const measure = document.createElement("canvas").getContext("2d");
    for (const el of document.querySelectorAll("input[placeholder], textarea[placeholder]")) {
      if (el.value || hidden(el) || el.clientWidth === 0 || !el.placeholder.trim()) continue;
      const s = getComputedStyle(el);
      measure.font = `${s.fontStyle} ${s.fontWeight} ${s.fontSize} ${s.fontFamily}`;
      const room = el.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight);
      const wide = measure.measureText(el.placeholder).width;
      if (el.tagName === "INPUT" && wide > room + 1) out.push(`${nameOf(el)} “${el.placeholder}” has its placeholder cut: ${round(wide)} px in ${round(room)}`);
    }

    // 2. Text: every element with text of its own, against the boxes that clip it.
    const texts = [];
    for (const el of all) {
      if (el.closest("svg, canvas, script, style, noscript, option, textarea, select")) continue;
      const own = [...el.childNodes].filter((n) => n.nodeType === 3 && n.textContent.trim() !== "");
      if (own.length === 0) continue;
      const range = document.createRange();
      const rects = [];
      for (const n of own) {
        range.selectNodeContents(n);
        for (const r of range.getClientRects()) if (r.width > 0.5 && r.height > 0.5) rects.push(r);
      }
      if (rects.length === 0 || hidden(el)) continue;
      const r = {
        left: Math.min(...rects.map((x) => x.left)),
        top: Math.min(...rects.map((x) => x.top)),
        right: Math.max(...rects.map((x) => x.right)),
        bottom: Math.max(...rects.map((x) => x.bottom)),
      };
      // Where it can be seen now, scrolled as the boxes are, for the overlap test below.
      const seen = visibleArea(el, true, true);
      const shown = rects
        .map((x) => ({ left: Math.max(x.left, seen.left), top: Math.max(x.top, seen.top), right: Math.min(x.right, seen.right), bottom: Math.min(x.bottom, seen.bottom) }))
        .filter((x) => x.right - x.left > 0.5 && x.bottom - x.top > 0.5);
      texts.push({ el, rects: shown });
      const style = getComputedStyle(el);
      if (style.writingMode.startsWith("vertical")) continue;
      const a = visibleArea(el, true);
      // A box too small to show anything is a way of hiding (a folded panel), not a cut.
      if (a.right - a.left < 2 || a.bottom - a.top < 2) continue;
      const slackY = Math.max(2, 0.25 * (r.bottom - r.top) / Math.max(1, Math.round((r.bottom - r.top) / (parseFloat(style.lineHeight) || 18))));
      const cut = cutOf(r, a, slackY);
      const onlyRight = cut && cutOf(r, { ...a, right: Infinity }, slackY) === null;
      if (cut && onlyRight && ellipsised(a.byRight) && titled(el)) continue;
      if (cut) {
        const gone = r.right <= a.left || r.left >= a.right || r.bottom <= a.top || r.top >= a.bottom;
        out.push(`${described(el)} is ${gone ? "hidden entirely" : "cut"}: ${cut}`);
        continue;
      }
      // An ellipsis is a cut too, even where the box has room for the dots.
      for (let e = el; e && e !== document.body; e = e.parentElement) {
        const s = getComputedStyle(e);
        const over = s.textOverflow === "ellipsis" && clipsX(s) ? textOverrun(e) : null;
        if (over && !titled(el)) {
          out.push(`${described(el)} is cut with an ellipsis: ${over.text} px of text in ${over.room} (${nameOf(e)})`);
          break;
        }
        if (s.display !== "inline") break;
      }
    }
    // A control's text spilling out of its own box (overflow visible) runs into its neighbours.
    for (const el of document.querySelectorAll("button, a, label, .tab, legend, summary, th, [role=radio], [role=tab]")) {
      const r = el.getBoundingClientRect();
      if (r.width < 1 || r.height < 1 || hidden(el)) continue;
      const style = getComputedStyle(el);
      if (style.writingMode.startsWith("vertical") || style.display === "inline" || clipsX(style)) continue;
      if (el.scrollWidth - el.clientWidth > 1 && el.clientWidth > 0) out.push(`${described(el)} spills out of its box: ${el.scrollWidth} px of content in ${el.clientWidth}`);
    }

    // 3. Text over other text or over a control.
    const controls = [...document.querySelectorAll("input:not([type=hidden]), select, textarea")]
      .filter((el) => !hidden(el) && !floating(el))
      .map((el) => {
        const r = el.getBoundingClientRect(), a = visibleArea(el, false, true);
        return { el, r: { left: Math.max(r.left, a.left), top: Math.max(r.top, a.top), right: Math.min(r.right, a.right), bottom: Math.min(r.bottom, a.bottom) } };
      })
      .filter(({ r }) => r.right - r.left > 1 && r.bottom - r.top > 1);
    const overlap = (a, b) => Math.min(a.right, b.right) - Math.max(a.left, b.left) > 2 && Math.min(a.bottom, b.bottom) - Math.max(a.top, b.top) > 2;
    const laid = texts.filter(({ el, rects }) => rects.length > 0 && !floating(el));
    // Text set on a view on purpose stands in a box placed over it; text the view runs under does not.
    const placedOver = (el, view) => {
      for (let e = el; e && !e.contains(view); e = e.parentElement) if (getComputedStyle(e).position === "absolute") return true;
      return false;
    };
    for (const view of document.querySelectorAll("canvas")) {
      if (hidden(view) || floating(view)) continue;
      const r = view.getBoundingClientRect(), a = visibleArea(view, false, true);
      const v = { left: Math.max(r.left, a.left), top: Math.max(r.top, a.top), right: Math.min(r.right, a.right), bottom: Math.min(r.bottom, a.bottom) };
      if (v.right - v.left < 2 || v.bottom - v.top < 2) continue;
      for (const t of laid) {
        if (placedOver(t.el, view) || !t.rects.some((x) => overlap(x, v))) continue;
        out.push(`${described(t.el)} lies over the view ${nameOf(view)}`);
      }
    }
    const related = (a, b) => a.contains(b) || b.contains(a) || a.closest("label") === b.closest("label") && a.closest("label") !== null;
    const reported = new Set();
    for (let i = 0; i < laid.length; i++) {
      const a = laid[i];
      for (const b of [...laid.slice(i + 1), ...controls]) {
        if (related(a.el, b.el)) continue;
        const hits = b.rects ? a.rects.some((x) => b.rects.some((y) => overlap(x, y))) : a.rects.some((x) => overlap(x, b.r));
        if (!hits) continue;
        const key = `${nameOf(a.el)}|${nameOf(b.el)}`;
        if (reported.has(key)) continue;
        reported.add(key);
        out.push(`${described(a.el)} lies over ${described(b.el)}`);
      }
    }

    // 4. The main view: whole in the window, and not cut by its boxes.
    // The first of the alternatives the page shows now.
    const main = (mainView && mainView.split(/,\s*/).map((one) => document.querySelector(one)).find(Boolean)) || document.querySelector(".workspace-main .page-header, .workspace-main h1, .workspace-main .page, main");
    if (!main) out.push(`no main view: nothing matches ${mainView ?? "the page's header"}`);
    else {
      const r = main.getBoundingClientRect();
      const whole = mainView ? r.left >= -1 && r.top >= -1 && r.right <= W + 1 && r.bottom <= H + 1 : r.top < H && r.left < W && r.right > 0;
      if (!whole || r.width < 1 || r.height < 1) out.push(`the main view ${mainView ? nameOf(main) : "(the page's header)"} at ${round(r.left)},${round(r.top)} ${round(r.width)}×${round(r.height)} is not whole in ${W}×${H}`);
      else if (mainView) {
        const cut = cutOf(r, visibleArea(main, false, true), 1);
        if (cut) out.push(`the main view ${nameOf(main)} is cut: ${cut}`);
      }
    }
    return out;
  }, [mainView ?? null, TEXT_OVERRUN]);
}
