#!/usr/bin/env python3
"""Independent decoder of event-script programs, written from the instruction
table alone, checked against the editor's Instruction JSON.

Usage: decode_check.py D_SECTION_FILE PROGRAM_ROWS_JSON
The JSON is a list of {"entry", "instrs", "error"}; every row is decoded again
here and compared field by field. Exit 0 when all agree."""

import json
import struct
import sys

# opcode: (name, layout)
TABLE = [
    ("END", ""), ("SAY", "T"), ("SAY2", "T"), ("SAY3", "T"), ("SET", "F"), ("CLEAR", "F"),
    ("INN", "Kssb"), ("SHOP", "h"), ("BATTLE", "M"), ("NOP09", "h"), ("IF_YES", ""), ("IF_FLAG", "F"),
    ("IF_RUBIES", "i"), ("BEGIN", ""), ("ELSE", ""), ("ENDIF", ""), ("ANIM", "h"), ("FACE_KNIGHT", ""),
    ("SFX", "h"), ("CAM_SPEAKER", "Ksss"), ("CAM_EASE", "hhh"), ("CAM_LAST", ""), ("GIVE", "I"),
    ("RET2", "h"), ("KNIGHT_AWAY", ""), ("WARP", "sKssh"), ("NOP1A", ""), ("TOGGLE_TALK", ""),
    ("WALK", "W"), ("IF_ITEM", "I"), ("IF_ITEM", "I"), ("SPEAKER", "N"), ("NO_SPEAKER", ""),
    ("RET4", "h"), ("BGM", "h"), ("CUTSCENE", "h"), ("ACTOR_ANIM", "bb"), ("FACE_ACTOR", "bb"),
    ("CAM_ACTOR", "b"), ("WAIT", "b"), ("CHEST", "FI"), ("FADE_1", ""), ("FADE_2", ""), ("FADE_3", ""),
    ("FADE_4", ""), ("IF_FLAG2", "F"), ("GOTO2", "G"), ("GOTO", "G"), ("SHAKE", "bbb"), ("ENDING", "b"),
    ("CTX_D8", "bb"), ("ADD_RUBIES", "i"), ("WALK_BABY", "W"), ("NOP35", "b"), ("TURN", "b"),
    ("ABOUT", "b"), ("ACTOR_F40", ""), ("HIDE_SELF", ""), ("CHOICE", "C"), ("CHOICE_N", "C"),
    ("RET_U8", "b"), ("FULL_HP", ""), ("FULL_MP", ""), ("HURT10", ""), ("REST_HEAL", ""),
    ("CAM_FIELD", "h"), ("HELPER", "w"), ("KILL_HELPER", "h"), ("OBJECTIVE", "O"),
    ("CAM_SPEAKER_NB", "Ksss"), ("CAM_SET", "hhh"), ("CAM_F0", "h"), ("CAM_FOCUS", "b"),
    ("BGM_FADE", "h"), ("EXT", "bhs"),
]
assert len(TABLE) == 75

KIND = {"T": "text", "N": "name", "O": "objective", "C": "choice", "G": "code", "W": "walk", "F": "flag",
        "I": "item", "K": "chunk", "M": "mapId", "h": "u16", "s": "s16", "b": "u8", "i": "i32", "w": "u32"}
FORMAT = {"b": "<B", "s": "<h", "i": "<i", "w": "<I"}
WIDTH = {"b": 1, "i": 4, "w": 4}


def decode(data, entry):
    out, pos, depth = [], entry, 0
    while True:
        if pos >= len(data):
            return "Truncated { at: %d }" % pos
        op = data[pos]
        if op > 0x4A:
            return "InvalidOpcode { at: %d, op: %d }" % (pos, op)
        name, layout = TABLE[op]
        length = 1 + sum(WIDTH.get(c, 2) for c in layout)
        if pos + length > len(data):
            return "Truncated { at: %d }" % pos
        operands, p = [], pos + 1
        for c in layout:
            w = WIDTH.get(c, 2)
            (value,) = struct.unpack_from(FORMAT.get(c, "<H"), data, p)
            operands.append({"kind": KIND[c], "value": value})
            p += w
        own = max(depth - 1, 0) if op in (0x0E, 0x0F) else depth
        if op == 0x0D:
            depth += 1
        elif op == 0x0F and depth > 0:
            depth -= 1
        out.append({"at": pos, "op": op, "name": name, "bytes": list(data[pos:pos + length]),
                    "operands": operands, "depth": own})
        if op == 0 and depth == 0:
            return out
        if len(out) > 4096:
            return "TooLong { at: %d }" % entry
        pos += length


def main():
    data = open(sys.argv[1], "rb").read()
    rows = json.load(open(sys.argv[2]))
    failed = 0
    for row in rows:
        mine = decode(data, row["entry"])
        theirs = row["instrs"] if row["error"] is None else row["error"]
        if mine != theirs:
            failed += 1
            print("entry %d disagrees" % row["entry"])
    print("%d passed, %d failed" % (len(rows) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
