/* Reporting helpers for freestanding C guest programs. */
#ifndef GUEST_H
#define GUEST_H

typedef unsigned int u32;
typedef int i32;

#define PORT_MARKER (*(volatile u32*)0x1F802F00)
#define PORT_ARGUMENT (*(volatile u32*)0x1F802F04)
#define PORT_CYCLES (*(volatile u32*)0x1F802F08)
#define PORT_TEXT (*(volatile u32*)0x1F802F0C)

static u32 guest_failures;

static inline void report(u32 id, u32 value) {
    PORT_ARGUMENT = value;
    /* The id shares this word with the 4 in the top byte, so it must stay below 1 << 24. */
    PORT_MARKER = (4u << 24) | id;
}

static inline void text(const char* s) {
    while (*s) {
        /* Going through unsigned char keeps bytes above 0x7F from sign-extending where char is
           signed. */
        PORT_TEXT = (u32)(unsigned char)*s++;
    }
    PORT_TEXT = '\n';
}

static inline void check(u32 id, u32 value, u32 expected) {
    report(id, value);
    if (value != expected) {
        ++guest_failures;
        /* A mismatch sends a second report, whose value is the failed check's id; a check numbered
           250 would be confused with it. */
        report(250, id);
    }
}

#endif
