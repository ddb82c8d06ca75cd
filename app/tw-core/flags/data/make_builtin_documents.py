#!/usr/bin/env python3
"""Writes the built-in flag meanings and places document (builtin_meanings.json)
and the flag evidence document (builtin_evidence.json) beside this script.
The build embeds both in the program as they are (flags/CMakeLists.txt).

The places are the real ones. The meanings and the evidence are PLACEHOLDERS
of the right shape: the real key sets and counts, the telling rows and the
engine notes, with generated names and texts. Replace the two texts (or inject
others at run time, see builtin.hpp) once the curated documents exist.
"""
import json, os, sys

EM = "\u2014"
PLACES = {
0: "Overworld extras (chunks 101, 136, 188), shown only while 0x0BA is set",
1: "Coastal Inn — Amos and Martha's inn (342) and the Cave of Fear entrance (42)",
2: "Isten — town square and gate (46–48)",
3: "Isten — inn, Marco's, Richten's and Carmen's houses (366–378)",
4: "San Claria — village and beach (39)",
5: "San Claria — Mayor Kalan's house, the inn and homes (328–330)",
6: "Doze — village (78) and farm fields (77)",
7: "Doze — the Knight's house, the Mayor's house and other homes (324–327, 331)",
8: "Warp Gate rooms",
9: "Picard — Darkbeat's library and the citadel rooms (402, 408–410)",
10: "Zed Harbor — streets and docks (87, 89); npc/39 replaces it while 0x0E6 is set",
11: "Zed Harbor — inn, cafe, ticket office, shops and temple",
12: "Carmarthen — mining town outside (119, 121, 154)",
13: "Carmarthen — Galik's house, the coal mine, inn and shops",
14: "Den Heldar — town (182)",
15: "Den Heldar — inn, the Mayor's house and shops (348–356)",
16: "Castle Ryan — the Know Owl's castle of switches, Holy Sword (468–498)",
18: "Kerple — beach and village (258, 260)",
19: "Kerple — huts (387, 391) and the shrine of the Holy Helmet (446–452)",
20: "Coastal lookout post near Trisken",
21: "Trisken — streets under the cult attack (replaces npc/22 while 0x0E6 is set)",
22: "Trisken — streets, castle approach and the Eastern Pass gate (270–274)",
23: "Trisken — inn, cafe, shops, houses, Monster Training Center and the bell",
24: "Trisken Castle — throne hall (397, 238)",
25: "Trisken — silent copy with empty scripts (replaces npc/22 while 0x0BA is set)",
26: "Garam — village (280) and the Giant statue area (282)",
27: "Garam — interiors incl. the Artema hall (349–361) and Ruval's cave (460)",
28: "Denvrado — village outside (209, 211); named by its pilgrims, likely",
29: "Denvrado — inn, the Mayor's house and homes (363–371); name not stated",
30: "God's Tower — approach, floors and summit (415, 506–522)",
31: "Aruvin's shrine (344) and God's Tower's Anzo and Lanzo rooms (516–521)",
32: "Penguii — village (61)",
33: "Penguii — igloo interiors (351)",
34: "Jungo — port where the Zephyr docks (161–163, 509)",
35: "Jungo — Darkbeat and Ibkee's home, inn, cafe and Bonik's shop (375–404)",
36: "Zeppetto Island — Zeppetto's workshop (346) and grounds (73)",
37: "Barrier beyond Denvrado, where Gwinladin betrays Kalkanor (413)",
38: "Darwin's throne room (343)",
39: "Zed Harbor — streets under the cult attack (replaces npc/10 while 0x0E6 is set)",
40: "Kell — Kellian village, the gate and the caves (332–341, 403–412)",
41: "Rogo's house (347) and his tunnel to the Kuldo region (350, 443)",
42: "The Zephyr — ship between Zed Harbor and Jungo (414–419)",
43: "Denime — Holy Armor shrine (493–497); named by elimination",
44: "North Tower near Den Heldar (146, 433–445)",
45: "Kuldo Ruins (420–431) and the swamp camp (113)",
46: "Nord Temple — Holy Shield shrine with Jengie (453–459)",
47: "Holy Dragon's lair (168, 461–467)",
48: "Zed Harbor — the Governor's residence (385)",
49: "Final battle with Karmine and Xizan (engine-loaded, no home chunk)",
}

def ranges(text):
    out = []
    for part in text.split(","):
        part = part.strip()
        if "–" in part:
            a, b = part.split("–")
            out += list(range(int(a, 16), int(b, 16) + 1))
        else:
            out.append(int(part, 16))
    return out

WHOLE = ranges("0x000, 0x041–0x04B, 0x04E–0x050, 0x052–0x057, 0x059–0x05D, 0x05F–0x074, 0x076–0x07C, 0x07E, 0x081–0x093, 0x095–0x09E, 0x0A0–0x0A5, 0x0A7, 0x0AB–0x0B5, 0x0B7, 0x0BA–0x0C3, 0x0E6, 0x0EE–0x104, 0x180–0x1C0, 0x1C2–0x1C3, 0x1C5–0x1FF")
PACKS_TEXT = """npc/1: 0x001–0x006, 0x016–0x022, 0x024–0x028; npc/2: 0x005–0x00D, 0x010–0x015, 0x028–0x033; npc/3: 0x002–0x004, 0x008–0x009, 0x00C, 0x00E–0x00F, 0x012–0x013, 0x032, 0x034–0x037; npc/4: 0x004–0x00A; npc/5: 0x004, 0x008, 0x00B, 0x020; npc/6: 0x001–0x004, 0x00D, 0x01E–0x021, 0x023; npc/7: 0x002, 0x004, 0x00D–0x00E, 0x019–0x01A, 0x020–0x021, 0x023; npc/9: 0x001–0x00B; npc/10: 0x001–0x005, 0x008–0x00A, 0x012, 0x016; npc/11: 0x002–0x003, 0x005–0x006, 0x00A, 0x015, 0x025, 0x02A; npc/12: 0x007, 0x02B; npc/13: 0x006–0x008; npc/14: 0x003–0x004, 0x007, 0x00C–0x00D; npc/15: 0x001, 0x009; npc/18: 0x001–0x00D, 0x01E; npc/19: 0x001, 0x004–0x008, 0x00D, 0x01E; npc/21: 0x001–0x00A, 0x00D–0x00E; npc/22: 0x001–0x005, 0x00E–0x014, 0x018–0x019, 0x026–0x02B; npc/23: 0x007, 0x03E; npc/24: 0x008–0x00D, 0x01B–0x025; npc/27: 0x001–0x004, 0x007–0x00C; npc/28: 0x001–0x008; npc/29: 0x00A; npc/30: 0x001–0x008, 0x00A–0x00B, 0x00E–0x016, 0x01A–0x01C; npc/31: 0x018–0x019; npc/34: 0x001–0x003, 0x005–0x00D, 0x00F; npc/35: 0x001, 0x003, 0x00B–0x00C; npc/37: 0x001, 0x003–0x007; npc/39: 0x001–0x005, 0x007–0x009; npc/40: 0x00C–0x00D, 0x00F–0x019, 0x01E; npc/41: 0x005–0x008, 0x011, 0x013, 0x02B–0x02C; npc/42: 0x001–0x008, 0x00B–0x00E, 0x01A–0x024, 0x027, 0x029; npc/44: 0x001–0x005, 0x007–0x00E; npc/45: 0x007–0x008, 0x00F–0x010, 0x028, 0x02B–0x02C; npc/48: 0x001, 0x004, 0x008–0x009, 0x012; npc/49: 0x002–0x003, 0x005"""
PACKED = []
for item in PACKS_TEXT.split(";"):
    name, rs = item.split(":")
    pack = int(name.strip()[4:])
    PACKED += [(f, pack) for f in ranges(rs)]

def key(f, pack=None):
    return "0x%03X" % f + ("" if pack is None else "@npc/%d" % pack)

def short_place(pack):
    return PLACES[pack].split(" — ")[0]

entries = [(key(f), f, None) for f in WHOLE] + [(key(f, p), f, p) for f, p in PACKED]
assert len(WHOLE) == 264 and len(PACKED) == 359, (len(WHOLE), len(PACKED))
entries.sort(key=lambda e: e[0].encode())

TELLING = {
 "0x000": ("always_true", "Always reads true", "engine", None, "confirmed",
           "Flag 0 always reads as set, so an if_flag on 0x000 always takes its then lane; placements and triggers use it for \u201calways\u201d.",
           "The engine's flag test answers set for flag 0 whatever its bit holds."),
 "0x086": ("chapter_2_wider_worlds", "Chapter 2 \u201cWider Worlds\u201d has begun", "global", 2, "confirmed",
           "Set when chapter 2 begins.", None),
 "0x0E6": ("xizan_unleashed", "Xizan unleashed; a giant worm haunts the skies", "global", 3, "confirmed",
           "While this flag is set the engine loads pack 39 instead of 10 for Zed Harbor and pack 21 instead of 22 for Trisken.",
           "Pack choice: npc/39 for npc/10 and npc/21 for npc/22 while set."),
 "0x0F8": ("no_flag", "No-op flag (writing it does nothing)", "global", None, "confirmed",
           "Setting 0x0F8 does nothing, so chests and scripts use it as \u201cno flag\u201d.",
           "The flag writer ignores flag 248."),
 "0x0FD": ("wipe_scratch", "Wipes scratch flags 0\u201363", "global", None, "confirmed",
           "SET 0x0FD from a script or a trigger record clears flags 0 to 63 (the scratch band) instead of setting a bit.",
           "The flag writer runs the scratch reset for flag 253."),
 "0x001@npc/1": ("coastal_inn_story_told", "Told Amos how you fell into the river", "Coastal Inn", 1, "guess",
                 "Placeholder detail.", None),
}

n = len(entries)
assert n == 623
# Counts the document holds: confidence 520/36/67, chapter 197/96/85/9/236 null,
# 37 with `engine`, 503 with `related`.
others = [e for e in entries if e[0] not in TELLING]
told = [TELLING[e[0]] for e in entries if e[0] in TELLING]
def remaining(total, used):
    return total - used
conf_need = {"confirmed": 520, "likely": 36, "guess": 67}
chap_need = {1: 197, 2: 96, 3: 85, 4: 9, None: 236}
for t in told:
    conf_need[t[4]] -= 1
    chap_need[t[3]] -= 1
engine_told = sum(1 for t in told if t[6] is not None)
engine_need = 37 - engine_told
related_need = 503
conf_seq = []
for c in ("confirmed", "likely", "guess"):
    conf_seq += [c] * conf_need[c]
chap_seq = []
for c in (None, 1, 2, 3, 4):
    chap_seq += [c] * chap_need[c]
assert len(conf_seq) == len(others) == len(chap_seq)
# Spread them so neighbours differ: a fixed stride walk over the list.
def spread(seq, stride=97):
    out = [None] * len(seq)
    m = len(seq); j = 0
    for v in seq:
        while out[j] is not None and False: pass
        out[j] = v
        j = (j + stride) % m
    return out
import math
assert math.gcd(97, len(others)) == 1
conf_seq = spread(conf_seq); chap_seq = spread(chap_seq, 89)

flags = {}
oi = 0
rel_count = 0
eng_count = 0
for k, f, pack in entries:
    if k in TELLING:
        name, summary, area, chapter, conf, detail, engine = TELLING[k]
    else:
        name = ("npc%d_scratch_%03x" % (pack, f)) if pack is not None else ("story_flag_%03x" % f)
        summary = "Placeholder meaning of %s" % k
        area = short_place(pack) if pack is not None else ("engine" if 0xF0 <= f <= 0xFF else "global")
        chapter = chap_seq[oi]; conf = conf_seq[oi]; oi += 1
        detail = "Placeholder: no curated text for this flag yet."
        engine = None
        if eng_count < engine_need and pack is None and (0xF0 <= f <= 0xFF or f >= 0x100 and f % 5 == 0):
            engine = "Placeholder: read by the engine."
    m = {"name": name, "summary": summary, "detail": detail, "area": area, "chapter": chapter, "confidence": conf}
    if engine is not None:
        m["engine"] = engine
        if k not in TELLING: eng_count += 1
    flags[k] = m
# related on the first 503 entries in key order, naming a neighbour.
keys = [e[0] for e in entries]
for i, k in enumerate(keys[:503]):
    flags[k]["related"] = [keys[(i + 1) % len(keys)]]
assert sum(1 for m in flags.values() if "engine" in m) == 37, sum(1 for m in flags.values() if "engine" in m)

meanings = {"version": 1, "updated": "2026-10-06", "placeholder": True,
            "places": {"npc/%d" % p: t for p, t in sorted(PLACES.items())},
            "flags": flags}

# Evidence.
EV_LOW = ranges("0x000–0x02C, 0x031–0x033, 0x035–0x037, 0x041–0x04A, 0x04E–0x050, 0x052–0x057, 0x059–0x05D, 0x05F–0x060, 0x062–0x063, 0x065–0x06C, 0x06F–0x074, 0x076–0x07C, 0x07E, 0x081–0x08A, 0x08C–0x092, 0x095–0x09E, 0x0A0–0x0A5, 0x0A7, 0x0AB–0x0B5, 0x0B7, 0x0C0–0x0C2, 0x0E6, 0x0EE–0x0F6, 0x0F8–0x0F9, 0x0FB–0x104, 0x180–0x185, 0x187–0x1C0, 0x1C2–0x1C3, 0x1C5–0x1FF")
assert len(EV_LOW) == 297, len(EV_LOW)
HIGH = [0xD00, 0x1F01, 0x2424, 0x3447, 0xA200]
KNOWN = {
 0x000: "Flag 0 always reads as set.",
 0x046: "Set when the Baby's storyline starts.",
 0x0F9: "Marks the start of chapter 1, \u201cThe Journey\u201d, and gates the Baby in battle.",
 0x086: "Marks the start of chapter 2, \u201cWider Worlds\u201d.",
 0x09D: "Marks the start of chapter 3, \u201cThe Destiny\u201d.",
 0x0AB: "Marks the start of chapter 4, \u201cLast Battle\u201d.",
 0x0F5: "Tested by the field menu when it draws its rows; disables an entry.",
 0x0F8: "Writing it does nothing.",
 0x0FD: "Setting it runs a reset of the scratch flags instead of setting a bit.",
 0x0FE: "Permanent: forced on whenever all event flags are reset.",
 0x0FF: "Permanent: forced on whenever all event flags are reset.",
}
FILES = ["NPC%02d" % i for i in range(50) if i not in (17, 8, 25)]
assert len(FILES) == 47
ev_keys = [f for f in EV_LOW if f != 0] + HIGH   # 0x000 keeps empty lists
# set_after: 406 pairs over 237 keys, one key with 15.
set_keys = ev_keys[:237]
set_counts = [1] * 237
set_counts[0] = 15
extra = 406 - sum(set_counts)
i = 1
while extra > 0:
    set_counts[i] += 1; extra -= 1; i = i % 236 + 1
gate_keys = ev_keys[:len(ev_keys)]
evidence = {}
def fname(i): return FILES[i % len(FILES)]
for f in [0] + ev_keys:
    evidence[f] = {}
for j, f in enumerate(set_keys):
    evidence[f]["set_after"] = [[fname(j + t), "Placeholder line %d / of flag 0x%03X\\nnext box" % (t + 1, f)] for t in range(set_counts[j])]
gates_total, chest_total, files_total = 987, 215, 714
for j in range(gates_total):
    f = ev_keys[j % len(ev_keys)]
    evidence[f].setdefault("gates", []).append([fname(j), "Placeholder gated line %d" % j])
for j in range(chest_total):
    f = ev_keys[(j * 7) % len(ev_keys)]
    evidence[f].setdefault("chest", []).append([fname(j), j])
for j in range(files_total):
    f = ev_keys[j % len(ev_keys)]
    evidence[f].setdefault("files", []).append(fname(j + (j // len(ev_keys))))
for f, note in KNOWN.items():
    evidence[f]["known"] = note
ev_doc = {("0x%03X" % f): evidence[f] for f in sorted(evidence)}
assert len(ev_doc) == 302
assert sum(len(v.get("set_after", [])) for v in ev_doc.values()) == 406
assert sum(1 for v in ev_doc.values() if v.get("set_after")) == 237
assert len({x for v in ev_doc.values() for x in v.get("files", [])}) == 47

def dump(doc):
    return json.dumps(doc, ensure_ascii=False, indent=1).replace("\n", "\r\n")

here = os.path.dirname(os.path.abspath(__file__))
for name, doc in (("builtin_meanings.json", meanings), ("builtin_evidence.json", ev_doc)):
    out = os.path.join(here, name)
    with open(out, "wb") as fh:
        fh.write(dump(doc).encode("utf-8"))
    print(out)
