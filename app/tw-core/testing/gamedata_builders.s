# The party growth code of a game executable, as the game keeps it: the EXP
# step loaded by one addiu at 0x8017D808, and at 0x8017D854 the level-up
# switch (slti compare, sltiu case count, lui/addiu jump table address) whose
# cases each load one stat with lhu. Assembled at build time into a flat
# blob placed at 0x8017D808; the tests read the rule back out of it.

        .set noreorder
        .set noat
        .text
        .equ BASE, 0x8017D808

blob:
        addiu $3, $0, 15                # the EXP step
        .org 0x4C                       # 0x8017D854: the level-up code
levelup:
        lw    $5, 0($4)
        slti  $2, $5, 5                 # compare value 5
        beqz  $2, done
        sltiu $2, $6, 4                 # four cases
        lui   $7, 0x1234                # a lui not followed by its addiu: passed over
        lw    $8, 0($7)
        beqz  $2, done
        lui   $1, %hi(BASE + (jt - blob))
        addiu $1, $1, %lo(BASE + (jt - blob))
        sll   $6, $6, 2
        addu  $1, $1, $6
        lw    $1, 0($1)
        jr    $1
        nop
done:   jr    $ra
        nop

        .org 0x14C                      # 0x8017D954: the cases
case0:  lhu   $2, 28($4)                # pp
        jr    $ra
        nop
case1:  lhu   $2, 22($4)                # spd
        jr    $ra
        nop
case2:  lhu   $2, 24($4)                # atk
        jr    $ra
        nop
case3:  lhu   $2, 26($4)                # def
        jr    $ra
        nop

        .org 0x1A0                      # 0x8017D9A8: the jump table
jt:     .word BASE + (case0 - blob), BASE + (case1 - blob), BASE + (case2 - blob), BASE + (case3 - blob)
