/* The CD-ROM drive's answer times in CPU cycles, as the console's run took
   them: Init's acknowledge and completion, the acknowledges of Getstat,
   Mute, Demute, Setloc and Setmode, and reads at single and double speed
   as the console's program made them (Setloc back to where the last read
   began, a hundred sectors before the head, ReadN, the first sector, the
   sectors after it, Pause and its completion). An acknowledge's time runs
   from the command byte's store to the moment the program sees the
   drive's interrupt flag; a completion's or first sector's, as the
   console's program took them, from the moment it saw the command's
   acknowledge; a sector's from the moment it saw the sector before. The
   program polls the flag with the drive's interrupt masked in I_MASK, so a
   boot's kernel takes none of its answers.

   The acknowledges of Setloc and ReadN spread widely (ReadN's either soon
   or late, every acknowledge with a long tail), so after the console's
   reads at each speed the program makes QUICK_RUNS more: Setloc back,
   ReadN, and Pause at the first sector.

   CONDITIONS: word 0, how many Getstats the program sends first, so a test
   can start the drive's runs at other cycles; word 1, the parts it runs,
   so a test can take them one at a time (0 for all): PART_INIT the Inits,
   PART_ACKS the acknowledges of the five commands, PART_SINGLE and
   PART_DOUBLE the reads at that speed; words 2 and 3, how many read runs
   and quick runs at each speed (0 for READ_RUNS and QUICK_RUNS, 0xFFFFFFFF
   for none). The results of a part not run, and of runs not made, are left
   as they were.

   Results (RESULTS word i), each a time in cycles, 0xFFFFFFFF where the
   drive gave another answer than the one awaited:
     [0, 100)     Init acknowledges       [100, 200)  Init completions
     [200 + 300 c, 500 + 300 c)  acknowledges of command c: Getstat, Mute,
                  Demute, Setloc, Setmode
     [1800 + 16 r, 1816 + 16 r) read run r (READ_RUNS at single speed,
                  then READ_RUNS at double speed): Setloc acknowledge, ReadN
                  acknowledge, first sector, Pause acknowledge, Pause
                  completion, then the least, the
                  greatest and the average of the SECTORS - 1 periods
                  between the sectors after the first
     [2200 + 4 q, 2204 + 4 q)   quick run q (QUICK_RUNS at single speed,
                  then QUICK_RUNS at double speed): Setloc acknowledge,
                  ReadN acknowledge, Pause acknowledge, Pause completion. */
#include "console.h"

#define CD_INDEX 0x1F801800u
#define CD_REG1 0x1F801801u
#define CD_REG2 0x1F801802u
#define CD_REG3 0x1F801803u

#define INIT_RUNS 100
#define ACK_RUNS 300
#define READ_RUNS 10
#define QUICK_RUNS 150
#define READS_AT 1800
#define QUICK_AT 2200
#define SECTORS 100
#define WRONG 0xFFFFFFFFu

#define PART_INIT 1u
#define PART_ACKS 2u
#define PART_SINGLE 4u
#define PART_DOUBLE 8u

#define CMD_GETSTAT 0x01
#define CMD_SETLOC 0x02
#define CMD_READN 0x06
#define CMD_PAUSE 0x09
#define CMD_INIT 0x0A
#define CMD_MUTE 0x0B
#define CMD_DEMUTE 0x0C
#define CMD_SETMODE 0x0E

/* The sectors every read starts at: 00:02:20, a few sectors into the
   disc's volume, with more than SECTORS after it. */
static const u8 kTarget[3] = {0x00, 0x02, 0x20};

static u32 interrupt_flag(void) {
    store8(CD_INDEX, 1);
    return load8(CD_REG3) & 7;
}

/* Acknowledges the interrupt and empties the response FIFO. */
static void acknowledge(void) {
    store8(CD_INDEX, 1);
    store8(CD_REG3, 0x1F);
    while (load8(CD_INDEX) & 0x20) {
        (void)load8(CD_REG1);
    }
    store8(CD_INDEX, 0);
}

/* Sends a command with its parameters; the cycle of the command byte. */
static u32 command(u32 code, const u8* params, unsigned n) {
    store8(CD_INDEX, 0);
    for (unsigned i = 0; i < n; ++i) {
        store8(CD_REG2, params[i]);
    }
    const u32 at = cycles();
    store8(CD_REG1, code);
    return at;
}

/* The cycle the last interrupt was seen at. */
static u32 seen_at;

/* Waits for the next interrupt and acknowledges it: the cycles since
   `from`, or WRONG when it is not the interrupt `expected`. A second
   answer is timed with `from` = seen_at, the moment the one before it was
   seen. */
static u32 answer(u32 from, u32 expected) {
    u32 flag;
    while ((flag = interrupt_flag()) == 0) {
    }
    seen_at = cycles();
    acknowledge();
    return flag == expected ? seen_at - from : WRONG;
}

/* A command answered by an acknowledge alone: its time. */
static u32 acknowledged(u32 code, const u8* params, unsigned n) { return answer(command(code, params, n), 3); }

static void set_mode(u32 mode) {
    const u8 p = (u8)mode;
    (void)acknowledged(CMD_SETMODE, &p, 1);
}

/* Pauses a read and waits for the pause to complete; its acknowledge time
   and completion time at `out`. */
static void pause_read(volatile u32* out) {
    const u32 at = command(CMD_PAUSE, 0, 0);
    out[0] = answer(at, 3);
    out[1] = answer(seen_at, 2);
}

/* A read from kTarget at the current speed: Setloc, ReadN, the first
   sector, SECTORS - 1 more, Pause. */
static void read_run(volatile u32* out) {
    out[0] = acknowledged(CMD_SETLOC, kTarget, 3);
    const u32 at = command(CMD_READN, 0, 0);
    out[1] = answer(at, 3);
    out[2] = answer(seen_at, 1);
    u32 least = WRONG, most = 0, sum = 0;
    for (unsigned s = 1; s < SECTORS; ++s) {
        const u32 last = seen_at;
        const u32 period = answer(last, 1);
        if (period == WRONG) {
            most = WRONG;
            break;
        }
        least = period < least ? period : least;
        most = period > most ? period : most;
        sum += period;
    }
    pause_read(out + 3);
    out[5] = least;
    out[6] = most;
    out[7] = most == WRONG ? WRONG : sum / (SECTORS - 1);
}

/* A read from kTarget paused at its first sector. */
static void quick_run(volatile u32* out) {
    out[0] = acknowledged(CMD_SETLOC, kTarget, 3);
    const u32 at = command(CMD_READN, 0, 0);
    out[1] = answer(at, 3);
    (void)answer(at, 1);
    pause_read(out + 2);
}

/* A CONDITIONS word's count of runs: 0 for `most`, WRONG for none. */
static u32 run_count(u32 word, u32 most) {
    if (word == WRONG) {
        return 0;
    }
    return word == 0 || word > most ? most : word;
}

int main(void) {
    console_start();
    I_MASK = 0;
    store8(CD_INDEX, 1);
    store8(CD_REG2, 0x1F); /* every drive interrupt enabled */
    store8(CD_REG3, 0x5F); /* anything left acknowledged, parameters cleared */
    store8(CD_INDEX, 0);
    for (u32 i = 0; i < CONDITIONS[0]; ++i) {
        (void)acknowledged(CMD_GETSTAT, 0, 0);
    }
    const u32 parts = CONDITIONS[1] != 0 ? CONDITIONS[1] : PART_INIT | PART_ACKS | PART_SINGLE | PART_DOUBLE;
    const u32 read_runs = run_count(CONDITIONS[2], READ_RUNS);
    const u32 quick_runs = run_count(CONDITIONS[3], QUICK_RUNS);

    for (unsigned i = 0; i < (parts & PART_INIT ? INIT_RUNS : 0); ++i) {
        const u32 at = command(CMD_INIT, 0, 0);
        RESULTS[i] = answer(at, 3);
        RESULTS[INIT_RUNS + i] = answer(seen_at, 2);
    }

    static const u8 kNoParams[1] = {0};
    static const struct {
        u8 code;
        u8 count;
        const u8* params;
    } kCommands[5] = {{CMD_GETSTAT, 0, kNoParams}, {CMD_MUTE, 0, kNoParams}, {CMD_DEMUTE, 0, kNoParams},
                      {CMD_SETLOC, 3, kTarget},    {CMD_SETMODE, 1, kNoParams}};
    for (unsigned c = 0; c < (parts & PART_ACKS ? 5 : 0); ++c) {
        for (unsigned i = 0; i < ACK_RUNS; ++i) {
            RESULTS[2 * INIT_RUNS + ACK_RUNS * c + i] = acknowledged(kCommands[c].code, kCommands[c].params, kCommands[c].count);
        }
    }

    for (unsigned speed = 0; speed < 2; ++speed) {
        if (!(parts & (speed ? PART_DOUBLE : PART_SINGLE))) {
            continue;
        }
        set_mode(speed ? 0x80 : 0x00);
        /* The head goes to the test's sectors first, as a read left it. */
        volatile u32 scratch[16];
        read_run(scratch);
        for (unsigned r = 0; r < read_runs; ++r) {
            read_run(&RESULTS[READS_AT + 16 * (READ_RUNS * speed + r)]);
        }
        for (unsigned q = 0; q < quick_runs; ++q) {
            quick_run(&RESULTS[QUICK_AT + 4 * (QUICK_RUNS * speed + q)]);
        }
    }
    set_mode(0x00);
    return 0;
}
