# The GTE through the CPU: register moves, commands with their results and
# FLAG, leading-zero count, colour conversion, the busy stall and the stale
# reads of MAC0 and LZCR right after a command or an MTC2.
        .include "report.inc"
        .section .text.start
        .globl  _start
_start:
        move    $s7, $zero
        li      $t0, 0x40000000          # CU2
        mtc0    $t0, $12
        nop

        # 1-2: LZCS/LZCR, positive and negative.
        li      $t0, 0x00F00000
        mtc2    $t0, $30
        nop
        nop
        nop
        mfc2    $t1, $31
        nop
        CHECK   1, $t1, 8
        li      $t0, 0xFF000000
        mtc2    $t0, $30
        nop
        nop
        nop
        mfc2    $t1, $31
        nop
        CHECK   2, $t1, 8

        # 3-4: LZCR read in the two instructions after the MTC2 is the old one.
        li      $t0, 0x00000001
        mtc2    $t0, $30                 # new count 31, old count 8
        mfc2    $t1, $31
        nop
        mfc2    $t2, $31
        nop
        CHECK   3, $t1, 8
        CHECK   4, $t2, 31

        # 5: NCLIP of (0,0) (10,0) (0,10).
        mtc2    $zero, $12
        li      $t0, 10
        mtc2    $t0, $13
        li      $t0, 0x000A0000
        mtc2    $t0, $14
        nop
        nop
        nop
        nop
        .word   0x4A000006               # NCLIP
        nop
        nop
        mfc2    $t1, $24
        nop
        CHECK   5, $t1, 100

        # 6-7: a command two instructions after an MTC2 leaves MAC0 stale for
        # the next instruction only.
        li      $t0, 20
        mtc2    $t0, $13                 # SXY1 = (20, 0)
        nop
        .word   0x4A000006               # NCLIP -> 200
        mfc2    $t1, $24                 # stale: 100
        mfc2    $t2, $24                 # new: 200
        nop
        CHECK   6, $t1, 100
        CHECK   7, $t2, 200

        # 8-10: SQR of (3, -4, 5).
        li      $t0, 3
        mtc2    $t0, $9
        li      $t0, -4
        mtc2    $t0, $10
        li      $t0, 5
        mtc2    $t0, $11
        nop
        nop
        nop
        .word   0x4A000028               # SQR, sf = 0
        mfc2    $t1, $25
        mfc2    $t2, $26
        mfc2    $t3, $27
        nop
        CHECK   8, $t1, 9
        CHECK   9, $t2, 16
        CHECK   10, $t3, 25

        # 11-12: AVSZ3 with ZSF3 = 0x555 and SZ1..SZ3 = 100, 200, 300.
        li      $t0, 0x555
        ctc2    $t0, $29
        li      $t0, 100
        mtc2    $t0, $17
        li      $t0, 200
        mtc2    $t0, $18
        li      $t0, 300
        mtc2    $t0, $19
        nop
        nop
        nop
        .word   0x4A00002D               # AVSZ3
        nop
        nop
        mfc2    $t1, $24
        mfc2    $t2, $7
        nop
        CHECK   11, $t1, 819000
        CHECK   12, $t2, 199

        # 13-14: IRGB in, IR1 and ORGB out.
        li      $t0, 0x7FFF
        mtc2    $t0, $28
        nop
        mfc2    $t1, $9
        mfc2    $t2, $29
        nop
        CHECK   13, $t1, 0xF80
        CHECK   14, $t2, 0x7FFF

        # 15: an MTC2 to MAC1 right before a command survives it.
        li      $t0, 0x1234
        mtc2    $t0, $25
        .word   0x4A000028               # SQR
        mfc2    $t1, $25
        nop
        CHECK   15, $t1, 0x1234

        # 16: FLAG after SQR of IR1 = 0x7FFF with sf = 0: MAC1 fits, IR1
        # saturates, bit 31 summarises.
        li      $t0, 0x7FFF
        mtc2    $t0, $9
        mtc2    $zero, $10
        mtc2    $zero, $11
        nop
        nop
        nop
        .word   0x4A000028
        cfc2    $t1, $31
        nop
        CHECK   16, $t1, 0x81000000

        # 17: MFC2 right after RTPT waits for the GTE (23 cycles).
        CYCLES  $s1
        CYCLES  $s2
        subu    $s3, $s2, $s1            # the cost of one cycle read
        CYCLES  $s1
        .word   0x4A280030               # RTPT
        mfc2    $t1, $24
        CYCLES  $s2
        subu    $s2, $s2, $s1
        subu    $s2, $s2, $s3
        sltiu   $t0, $s2, 24
        xori    $t0, $t0, 1
        CHECK   17, $t0, 1
        DONE
