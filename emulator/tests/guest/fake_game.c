/* A stand-in for the game, for the editor's Play tests: it keeps the
   game's field variables at the retail addresses and changes them once a
   frame as the game does.

   - It starts at the title (mode 2, no chunk) and reaches the village
     (chunk 78) once it has seen Start held and then Cross held, four times
     each, on the pad of the first port; or at once when the test sets
     kGoField in the control word.
   - A warp request (chunk | 0x8000 at scratchpad 0x50) is taken 3 frames
     after it is seen: the transition byte's bit 7 is set and the chunk's
     slot (chunk mod 4) gets the chunk, unloaded; 4 frames later the slot is
     loaded, the current chunk is the new one, the transition ends and the
     Knight stands at (100, 0, 200) of the chunk.
   - Slots emptied to 0xFFFF by a request are read again (loaded with the
     chunk they held, which the game keeps aside) when the warp is taken.
   - A start poke (bit 0 of a character record's control byte, +18) runs
     that record's program (+40): the script state record gets the program
     as its position and entry, the script byte's bit 7 is set for 30
     frames, and the control bit is cleared.
   - The Knight's record, the event flags and everything else are left as
     they are poked.

   The control word lets a test make the game misbehave. */
#include "console.h"

#define SCRATCH ((volatile u8*)0x1F800000u)
#define SLOT_IDS ((volatile u16*)0x801CE800u)
#define SLOT_LOADED ((volatile u8*)0x801CE808u)
#define CHARACTERS ((volatile u8*)0x80146600u)
#define SCRIPT_STATE ((volatile u32*)0x801FD628u)
#define LOADED_PACK (*(volatile u32*)0x801FDAE4u)
#define PACK_REQUEST (*(volatile u16*)0x801D7338u)

/* Waits for the next vertical blank as wait_vblank does, looking at the
   interrupt status only every 64 instructions or so: an emulator runs a
   loop of plain instructions much faster than one that reads a device
   register each turn, and the game's frame starts a few hundred cycles
   late at most, far inside its frame. */
static void wait_vblank_idle(void) {
    I_STAT = ~1u;
    while (!(I_STAT & 1)) {
        for (u32 i = 0; i < 64; ++i) {
            __asm__ volatile("nop");
        }
    }
    I_STAT = ~1u;
}

#define CONTROL (*(volatile u32*)0x801E0000u)
#define FRAME (*(volatile u32*)0x801E0004u)
#define PAD_SEEN (*(volatile u32*)0x801E0008u)

enum {
    kGoField = 1u << 0,    /* leave the title for the village now */
    kBusy = 1u << 1,       /* never take a warp request */
    kNoSettle = 1u << 2,   /* a taken warp never ends its transition */
    kOffField = 1u << 3,   /* mode 2 while this is set */
    kFlagWriter = 1u << 4, /* sets flag 64 + (frame mod 32) every frame */
};

enum { kModeField = 0, kModeTitle = 2 };  /* 0 walks a field map, 1 is the menu */
enum { kTakeAfter = 3, kSettleAfter = 4, kScriptFrames = 30, kPresses = 4 };

#define JOY_DATA (*(volatile u8*)0x1F801040u)
#define JOY_STAT (*(volatile u32*)0x1F801044u)
#define JOY_MODE (*(volatile u16*)0x1F801048u)
#define JOY_CTRL (*(volatile u16*)0x1F80104Au)
#define JOY_BAUD (*(volatile u16*)0x1F80104Eu)

static void put_u16(u32 offset, u16 v) {
    SCRATCH[offset] = (u8)v;
    SCRATCH[offset + 1] = (u8)(v >> 8);
}
static u16 get_u16(u32 offset) { return (u16)(SCRATCH[offset] | (SCRATCH[offset + 1] << 8)); }

static u8 exchange(u8 out) {
    for (u32 spin = 0; spin < 2000 && !(JOY_STAT & 1); ++spin) {
    }
    JOY_DATA = out;
    for (u32 spin = 0; spin < 20000; ++spin) {
        if (JOY_STAT & 2) {
            return JOY_DATA;
        }
    }
    return 0xFF;
}

/* The held buttons of the pad in the first port (bit set = held), read
   through the serial port directly; 0 when no pad answers. */
static u16 read_pad(void) {
    JOY_MODE = 0x000D;
    JOY_BAUD = 0x0088;
    JOY_CTRL = 0x1003; /* select port 1, transmit on */
    for (volatile u32 spin = 0; spin < 200; ++spin) {
    }
    u16 held = 0;
    exchange(0x01);
    const u8 id = exchange(0x42);
    exchange(0x00);
    if (id == 0x41 || id == 0x73) {
        const u8 low = exchange(0x00);
        const u8 high = exchange(0x00);
        held = (u16)~(low | (high << 8));
    }
    JOY_CTRL = 0;
    return held;
}

#define GPU0 (*(volatile u32*)0x1F801810u)
#define GPU1 (*(volatile u32*)0x1F801814u)

static void gpu_word(u32 word) {
    while (!(GPU1 & (1u << 26))) {
    }
    GPU0 = word;
}

/* A 320 x 240 picture, cleared to one colour: the title's or the field's. */
static void show(u32 colour) {
    gpu_word(0x02000000u | colour);
    gpu_word(0);
    gpu_word((240u << 16) | 320u);
}

static void start_display(void) {
    GPU1 = 0x00000000u;
    GPU1 = 0x08000001u;
    GPU1 = 0x06000000u | (0xC60u << 12) | 0x260u;
    GPU1 = 0x07000000u | ((16u + 240u) << 10) | 16u;
    GPU1 = 0x05000000u;
    GPU1 = 0x03000000u;
}

static void enter_chunk(u16 chunk) {
    put_u16(0xE8, chunk);
    SLOT_IDS[chunk % 4] = chunk;
    SLOT_LOADED[chunk % 4] = 1;
    volatile u16* knight = (volatile u16*)CHARACTERS;
    knight[0] = 100;
    knight[1] = 0;
    knight[2] = 200;
}

int main(void) {
    u16 kept[4] = {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF};
    u32 wait = 0;
    u32 settle = 0;
    u16 target = 0;
    u32 script_left = 0;
    u32 starts = 0;
    u32 crosses = 0;
    u16 last_pad = 0;

    for (u32 i = 0; i < 4; ++i) {
        SLOT_IDS[i] = 0xFFFF;
        SLOT_LOADED[i] = 0;
    }
    SCRATCH[0x43] = kModeTitle;
    put_u16(0xE8, 0xFFFF);
    put_u16(0x50, 0);
    SCRATCH[0xDE] = 0;
    SCRATCH[0xDF] = 0;
    LOADED_PACK = 7;
    PACK_REQUEST = 0;
    start_display();

    for (;;) {
        wait_vblank_idle();
        FRAME = FRAME + 1;
        const u32 control = CONTROL;
        show(SCRATCH[0x43] == kModeTitle ? 0x402010u : 0x104020u);

        if (SCRATCH[0x43] == kModeTitle || (control & kOffField)) {
            const u16 pad = read_pad();
            const u16 pressed = (u16)(pad & ~last_pad);
            last_pad = pad;
            PAD_SEEN = PAD_SEEN | pad;
            if (pressed & 0x0008) { /* start */
                ++starts;
            }
            if ((pressed & 0x4000) && crosses < starts) { /* cross after a start */
                ++crosses;
            }
            if (SCRATCH[0x43] == kModeTitle && ((control & kGoField) || crosses >= kPresses)) {
                SCRATCH[0x43] = kModeField;
                enter_chunk(78);
            }
            if (control & kOffField) {
                SCRATCH[0x43] = kModeTitle;
                continue;
            }
            if (SCRATCH[0x43] == kModeTitle) {
                continue;
            }
        }
        SCRATCH[0x43] = kModeField;

        for (u32 i = 0; i < 4; ++i) {
            if (SLOT_IDS[i] != 0xFFFF) {
                kept[i] = SLOT_IDS[i];
            }
        }

        const u16 request = get_u16(0x50);
        if ((request & 0x8000) && !(control & kBusy) && settle == 0) {
            if (++wait >= kTakeAfter) {
                wait = 0;
                target = (u16)(request & 0x7FFF);
                put_u16(0x50, 0);
                SCRATCH[0xDF] |= 0x80;
                for (u32 i = 0; i < 4; ++i) {
                    if (SLOT_IDS[i] == 0xFFFF && kept[i] != 0xFFFF) {
                        SLOT_IDS[i] = kept[i];
                        SLOT_LOADED[i] = 1;
                    }
                }
                SLOT_IDS[target % 4] = target;
                SLOT_LOADED[target % 4] = 0;
                settle = kSettleAfter;
            }
        }
        if (settle != 0 && !(control & kNoSettle) && --settle == 0) {
            SCRATCH[0xDF] &= (u8)~0x80;
            enter_chunk(target);
        }

        for (u32 n = 0; n < 16; ++n) {
            volatile u8* record = CHARACTERS + 56 * n;
            if (record[18] & 1) {
                const u32 program = record[40] | (record[41] << 8) | (record[42] << 16) | ((u32)record[43] << 24);
                record[18] &= (u8)~1;
                SCRIPT_STATE[0] = program;
                SCRIPT_STATE[1] = program & 0xFFFF0000u;
                SCRIPT_STATE[3] = program;
                SCRATCH[0xDE] |= 0x80;
                script_left = kScriptFrames;
            }
        }
        if (script_left != 0 && --script_left == 0) {
            SCRATCH[0xDE] &= (u8)~0x80;
        }

        if (control & kFlagWriter) {
            volatile u32* flags = (volatile u32*)0x801CE810u;
            flags[2] |= 1u << (FRAME & 31);
        }
    }
    return 0;
}
