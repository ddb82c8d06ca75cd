// The fixed reference texts, line for line.
#include "editor/mcp/reference.hpp"

namespace tw::editor::mcp {

// The declarations in the header, included above, give these constants external linkage; a const
// at namespace scope would otherwise stay private to this file, and reference.cpp couldn't link to
// it. The text starts right after the opening bracket, so it has no empty first line, and the
// delimiter follows the last character, so it has no final newline; the tests check both ends. The
// grid numbers hang together: 128 cells of 32 units make 4096, so x = -2048 gives col 0, x = 0
// gives col 64, and x = 2047 gives 4095 / 32, rounded down to col 127.
const std::string_view kReference_ids = R"txt(Ids and coordinates.

Files: canonical ids from the hidden file table. npc/0–49 event packs (npc/17 aliases npc/0), enemy/2–111 enemy profiles, toy/0–72 Zazizi Ruz models, ovr/n overlays, sys/n system files, exe the main executable. list_files lists them.

Chunks: chunk/0–323 overworld (an 18 × 18 grid of map squares), 324–523 interiors, 1328–2499 new areas a project adds (on a base, from its newAreaFirst; get_status shows the base) (new_area). A chunk is 4096 × 4096 units, chunk-local x and z run −2048…2047, and its walk grid is 128 × 128 cells of 32 units: col = (x + 2048) / 32, row = (z + 2048) / 32. Heights are negative upwards; a walk cell of −1 or ≥ 0 is not walkable.

Packs serve chunks: the pack table (in ovr/2) picks the pack for a chunk, sometimes by story flag. list_areas shows which pack serves each chunk; get_area shows its actors and triggers.

Actors: slots in a pack's actor table. 0 is the Knight, 1 the Baby. Each has a talk script (get_script), a home chunk and a placement program.

Flags: story flags 0x000–0x1FF. 0x000 always reads set. 0x000–0x03F are scratch flags each pack reuses, so their meaning depends on the pack (find_flags gives it per pack); 0xF0–0xFF belong to the engine. Flags are written 0x081 in scripts.

Items: ids < 500 are items, 1000 + n gives Zazizi Ruz n, 3000 means nothing (a trap chest).

Facing: door facing 0–7 in 45° steps (0 = +z, 2 = +x); actor dir 0–4095 for a full turn.)txt";

// The DSL introduction sends readers here by the topic name text_markup, so the two have to stay
// in step. Line breaks and column alignment are part of the text and are returned as typed. Some
// numbers worked out: a line of 9 bytes that starts on a 4-byte boundary takes 10 with its end
// byte and has a slot of 12, so a rewrite of up to 11 bytes stays in place. 98 sectors of 2048
// bytes are 200704, which is 0x31000. In the example, the first line counts 14 + 8 + 1 = 23
// characters with the assumed 8-letter name, within the 24.
const std::string_view kReference_text_markup = R"txt(Dialogue text markup (screen 12, Text & dialogue). Lines are plain ASCII with these codes:

{box:n}    Open a dialogue box. Most lines start with one; keep the line's own prefix when you rewrite it (a few lines have none and keep the previous box). n picks position and frame: 3 top (most common), 5 middle, others bottom (0, 1, 2, 6 seen in retail).
{brk:n}    Close this box and open the next one (style n) inside the same line.
{wait}     Bouncing cursor; waits for the player, then the next page in the same box.
{nl}       New line.
$A         The Knight's name.          $B  the Baby's name.       $C  "Nehani".
$F / $G    "Yes" / "No".               $D, $E, $H  rarely used inserts.
#nnn       An item's name, 3 digits (item id; 500+ is the key-item range).
~nn        A Zazizi Ruz's name, 2 digits (roster row).
{XX}       A raw byte in hex, for bytes the codes above don't cover.

Rules:
- A page holds 3 lines; a 4th crosses the box's bottom border, so break with {wait} after every 3 lines. A line fits 24 characters safely, 25 at most; 26 or more run past the frame. $A and $B insert names the player typed: the naming screen allows 11 letters, and the Text screen's fit check assumes 8.
- '#', '$' and '~' can't be printed as themselves. There is no colour, speed or portrait code; the speaker bubble comes from the script (speaker opcode), not the text.
- A line that fits its slot (get_dialogue `slot`, bytes incl. the end byte, to the next 4-byte boundary) is written in place. A longer one moves to the end of the pack and its references are repointed; the pack must stay within 98 sectors (0x31000 bytes). edit_dialogue reports the budget (usedBytes, capSectors).
- Choice lines (kind choice) hold the options; keep their layout.

Example: {box:3}Good morning, $A!{nl}Did you sleep well?{wait}{box:3}The Mayor wants to see you.)txt";

// First part of the script_dsl text. script_dsl_reference appends the first table row straight
// after it, so it must end with a newline after the Statements heading, or that row would run on
// in the heading's line. The test looks the heading up letter for letter to find where the rows
// begin. The raw string keeps the backslash escapes in the rule for say as two characters each,
// which is how they're written in a script. The sample warp follows the operand order of its table
// row: facing, chunk, x, z, flags; its chunk/78 shows that a name may be left out.
const std::string_view kReference_dsl_intro = R"txt(Event script DSL (screen 11). One statement per line; it maps 1:1 to the game's Tier-2 bytecode, so get_script prints what the bytes hold and edit_script assembles it back.

  // npc/7 · actor 3 · D+0x2024
  if flag(0x004) {
    say @0x0D4C  // "I guess it was just / an illusion..."
    set 0x081
  } else {
    cutscene 11
    say "{box:3}Good morning!{nl}Wake up, wake up!"
    warp facing:0 chunk/78 x:-32 z:-880 flags:0x0201
  }

- `say @0x0D4C` reuses a line of the pack's text pool by its retail offset; a quoted string is a new line in the text markup (get_reference text_markup), with \" and \\ escaped.
- Conditions: flag(f), yes (the player picked Yes), rubies(n), item(i), item_alt(i), choice(text). `if !cond { … }` runs its body when the condition fails. Every if has an else lane in the bytecode; an empty else is fine.
- Operands are positional; name:value is also accepted and checked. Chunks are written chunk/78, flags 0x081.
- Labels (`name:` on a line) are goto targets. The final `end` is implied.
- `wipe_scratch` is `set 0x0FD`.
- `walk` / `walk_baby` take walk data: `@0x2F10` reuses the pack's, `to(x h z dir)` writes a new path (the Knight or the Baby turns toward (x, z), walks straight there, then faces dir 0–4095; h is stored but the game takes the terrain's). Optional walk words follow dir.
- A program is shared by every actor slot that points at it (get_script sharedWith).
- The edited program goes to the end of the pack; the pack must stay within 98 sectors. check_script reports where.

Statements (opcode: name operands):
)txt";

// Last part of the script_dsl text. Its opening newline is needed: each statement row already ends
// with one, so the second makes a blank line between the list and the notes, and the test stops
// collecting statements there. The six if cards named here are kept out of the rows by kLeftOut in
// reference.cpp, together with the three block markers, so this line is where their opcodes are
// given; a card added in one place needs the other too. As for the wait figure, 30 frames a second
// means that 90 frames last 3 seconds.
const std::string_view kReference_dsl_closing = R"txt(
If cards (written with `if`): 0A yes, 0B flag(f), 0C rubies(n), 1D item_alt(i), 1E item(i), 3A choice(text).
Notes: say/say2/say3 show a line; speaker sets the bubble name; give gives an item (or Zazizi Ruz as 1000+n); chest takes a flag and an item; warp sends the Knight to a chunk; battle starts a zone (0–255) or story battle (0x100–0x13F); shop opens shop 0–22; cutscene plays one of 16; wait counts frames (30 per second); ext (4A) is Brimvale's: `ext 0 a b` runs new overlay a with argument b, and only a project on a Brimvale base may use it.)txt";

// The JSON shown is a sketch to read, not something to parse: it has alternatives split by bars,
// ellipses, and notes in the right-hand column, whose alignment sets them apart from the keys.
// Several units are in play. Wings and walls count in modules, yard props in plan cells, 4 a
// module, so module [3, 2] starts at cell [12, 8]. Inside cells depend on the scale: at 150 a
// half-module is 3 cells and a module 6, so the same module starts at [18, 12]. The tests pin the
// first and last paragraphs whole, so an edit there needs one in reference_test.cpp.
const std::string_view kReference_house_design = R"txt(House designs (screen 23, the House workbench). A design is JSON; save_design builds it into the World editor's library (My houses), place_design stands it in a chunk. Start from a preset (get_design with preset) or a saved design, change it, check_design until it has no errors, then save.

Units: a module is 128 game units = 4 walk cells. The plan is a 16 x 16 grid of modules, [x, z], x east, z north.

{
  "name": "Bakery",
  "style": "log-village",          log-village | timber-trisken | plaster-claria | stone-amos (list_designs names them)
  "colours": { "roof": {"kind": "retail", "key": "blue"}, "trim": {...}, "walls": {...} },
                                     retail keys per style and slot from list_designs; or {"kind": "custom",
                                     "palette": [16 BGR555 numbers]}
  "roof": "gable" | "hip",          optional; the style's own when left out
  "storeys": 1..3,
  "wings": [ { "at": [x, z], "length": 1..8, "along": "x" | "z", "storeys": 1 } ],
                                     a wing is 2 modules deep and `length` long from `at` (its south-west module); wings
                                     touch without overlapping, a wing's end meets another along a whole side, and a
                                     one-module wing must join another; they make L, T and cross plans and the roof gets
                                     valleys; `storeys` (optional) makes a wing lower than the house
  "walls": [ { "storey": 0, "at": [x, z], "side": "north"|"east"|"south"|"west", "kind": "window"|"door"|"logs" } ],
                                     only walls that aren't plain (logs); `at` is the module, `side` the outside face;
                                     doors only on the ground floor (storey 0); the first door is the way in
  "chimneys": [[x, z]],             roof modules with a chimney
  "extras": [ { "kind": "porch"|"balcony", "storey": 0, "at": [x, z], "side": "south" } ],
                                     a porch stands over a ground-floor door; a balcony on an upper storey's wall
  "yard": { "at": [x, z], "size": [w, h], "fence": true, "gates": [{"at": [x, z], "side": "south"}],
            "patches": [{"at": [x, z], "material": n}], "props": [{"item": "well", "at": [col, row], "rot": 0..3}] },
                                     the plot holds the whole house (at most 12 x 12 modules); gates are fence modules left
                                     open; patches are path or bed tiles a module each (Ground tool materials: 1 grass,
                                     2 forest, 3 dirt, 4 sand, 5 water, 6 rubble, 7 mossy); props are stock items placed
                                     by plan cell (4 a module): well, stone-well, barrel, barrels, tub, hay-cart, birdhouse,
                                     signpost, planter, flower, grass, fern, pine, rock, stumps
  "inside": { "scale": 150, "walls": [...], "rooms": [...], "furniture": [...], "stairs": [...],
              "residents": [...], "music": 5, "locks": [...] }
                                     optional; built into new areas, a storey each, with its doors, when placed. Easiest
                                     to copy from a preset that has one and adjust in the app. Inside cells: a half-module
                                     is 3 cells at scale 150 (2 at 100, 4 at 200), counted from the plan's corner, as
                                     furniture's `at` is.
    furniture: { "storey": 0, "item": "fireplace", "at": [col, row], "rot": 0..3, "action": {...},
                 "lit": true }   `lit` on a fireplace or hearth: firelight in its room and smoke from the chimney
                                     on its module or one beside it (the game draws smoke, never flames; 3 columns at most
                                     on screen, a chunk's own first)
    residents: { "storey": 0, "at": [col, row], "facing": 0..7, "pack": 6, "slot": 5, "name": "Meg",
                 "line": "Hello!", "route": [[col, row], ...] }
                                     a copy of retail actor `slot` of npc/`pack` (get_pack lists its actors) on a floor cell;
                                     spoken to, they turn to the Knight and say `line` under `name`; `route` (up to 6
                                     stops) they walk there and back, diagonally first, over and over. One from the pack
                                     serving the house's town is a plain copy; another is brought in, which needs room in
                                     that pack. The game draws 5 people on screen at once.
    music: n                         bgm/n plays inside (1 to 60, not 57); left out, the house tune (bgm/1). A song the
                                     project streams on a Brimvale base plays in its place. Painted as a zone of its own,
                                     so it holds through stairs, battles, a rest and a Continue.
    locks: { "door": {"kind": "front", "at": [x, z], "side": "south"} | {"kind": "stair", "storey": 0,
             "at": [hx, hz]}, "flag": n, "key": item }
                                     the Knight is told it's locked until `flag` is set (by the story, or by holding `key`,
                                     which unlocks it and is used up); then it's an ordinary door. A stair is locked at its
                                     foot; leaving is never locked; the cellar hatch can't be.
}

Budgets: check_design reports polygons, texture tiles and palettes. place_design tries the placement on a copy of the chunk first and refuses it, with the reason, when the chunk's mesh or texture page can't take it. The village (chunk 78) is nearly full, so a big house goes in a new area (new_area, then link_door from the village). A house more than two storeys tall can hide the Knight from the field camera behind it.)txt";

}  // namespace tw::editor::mcp
