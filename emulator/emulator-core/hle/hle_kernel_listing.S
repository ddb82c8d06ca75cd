# The kernel's guest code written out as assembly, word for word as the
# kernel assembler emits it. hle_exceptions_test.cpp assembles and links it
# (kernel routines at 0x2600, the exception handler at 0xC80) and compares
# the words with the built layout.
        .set noreorder
        .set noat

        .section .handler, "ax"
handler:
        nop
        nop
        nop
        nop
        addiu $k0, $zero, 0x100
        lw    $k0, 8($k0)
        nop
        lw    $k0, 0($k0)
        nop
        addi  $k0, $k0, 8
        sw    $at, 4($k0)
        sw    $v0, 8($k0)
        sw    $v1, 0xc($k0)
        sw    $ra, 0x7c($k0)
        mfc0  $v1, $14
        nop
        mfc0  $v0, $13
        .rept 27
        nop
        .endr
        lw    $k0, 0x108($zero)
        nop
        lw    $k0, 0($k0)
        nop
        sw $4, 24($k0)
        sw $5, 28($k0)
        sw $6, 32($k0)
        sw $7, 36($k0)
        sw $8, 40($k0)
        sw $9, 44($k0)
        sw $10, 48($k0)
        sw $11, 52($k0)
        sw $12, 56($k0)
        sw $13, 60($k0)
        sw $14, 64($k0)
        sw $15, 68($k0)
        sw $16, 72($k0)
        sw $17, 76($k0)
        sw $18, 80($k0)
        sw $19, 84($k0)
        sw $20, 88($k0)
        sw $21, 92($k0)
        sw $22, 96($k0)
        sw $23, 100($k0)
        sw $24, 104($k0)
        sw $25, 108($k0)
        sw $27, 116($k0)
        sw $28, 120($k0)
        sw $29, 124($k0)
        sw $30, 128($k0)
        mfhi  $t0
        mflo  $t1
        sw    $t0, 0x8c($k0)
        sw    $t1, 0x90($k0)
        mfc0  $t0, $12
        mfc0  $t1, $13
        mfc0  $t2, $14
        sw    $t0, 0x94($k0)
        sw    $t1, 0x98($k0)
        andi  $t3, $t1, 0x7c
        bne   $t3, $zero, epc_ready
        nop
        lw    $t3, 0($t2)
        nop
        srl   $t3, $t3, 25
        xori  $t3, $t3, 0x25
        bne   $t3, $zero, epc_ready
        nop
        addiu $t2, $t2, 4
epc_ready:
        sw    $t2, 0x88($k0)
        lw    $sp, 0xa48($zero)
        addu  $s0, $zero, $zero
prio:
        lw    $t0, 0x100($zero)
        nop
        addu  $t0, $t0, $s0
        lw    $s1, 0($t0)
        nop
element:
        beq   $s1, $zero, prio_done
        nop
        lw    $s2, 0($s1)
        lw    $t1, 8($s1)
        nop
        beq   $t1, $zero, skip
        nop
        jalr  $t1
        nop
        beq   $v0, $zero, skip
        lw    $t1, 4($s1)
        nop
        beq   $t1, $zero, skip
        nop
        jalr  $t1
        addu  $a0, $v0, $zero
skip:
        beq   $zero, $zero, element
        addu  $s1, $s2, $zero
prio_done:
        addiu $s0, $s0, 8
        addiu $t0, $zero, 0x20
        bne   $s0, $t0, prio
        nop
        lw    $t0, 0xa44($zero)
        nop
        lw    $ra, 0($t0)
        lw    $sp, 4($t0)
        lw    $fp, 8($t0)
        lw    $s0, 0xc($t0)
        lw    $s1, 0x10($t0)
        lw    $s2, 0x14($t0)
        lw    $s3, 0x18($t0)
        lw    $s4, 0x1c($t0)
        lw    $s5, 0x20($t0)
        lw    $s6, 0x24($t0)
        lw    $s7, 0x28($t0)
        lw    $gp, 0x2c($t0)
        jr    $ra
        addiu $v0, $zero, 1

        .text
return_from_exception:
        lw    $k0, 0x108($zero)
        nop
        lw    $k0, 0($k0)
        nop
        lw    $t0, 0x8c($k0)
        lw    $t1, 0x90($k0)
        lw    $t2, 0x94($k0)
        mthi  $t0
        mtlo  $t1
        mtc0  $t2, $12
        lw $1, 12($k0)
        lw $2, 16($k0)
        lw $3, 20($k0)
        lw $4, 24($k0)
        lw $5, 28($k0)
        lw $6, 32($k0)
        lw $7, 36($k0)
        lw $8, 40($k0)
        lw $9, 44($k0)
        lw $10, 48($k0)
        lw $11, 52($k0)
        lw $12, 56($k0)
        lw $13, 60($k0)
        lw $14, 64($k0)
        lw $15, 68($k0)
        lw $16, 72($k0)
        lw $17, 76($k0)
        lw $18, 80($k0)
        lw $19, 84($k0)
        lw $20, 88($k0)
        lw $21, 92($k0)
        lw $22, 96($k0)
        lw $23, 100($k0)
        lw $24, 104($k0)
        lw $25, 108($k0)
        lw $27, 116($k0)
        lw $28, 120($k0)
        lw $29, 124($k0)
        lw $30, 128($k0)
        lw $31, 132($k0)
        lw    $k0, 0x88($k0)
        nop
        jr    $k0
        rfe

deliver_event:
        addiu $sp, $sp, -0x18
        sw    $ra, 0x14($sp)
        sw    $s0, 0x10($sp)
        sw    $s1, 0xc($sp)
        sw    $s2, 8($sp)
        sw    $s3, 4($sp)
        addu  $s2, $a0, $zero
        addu  $s3, $a1, $zero
        lw    $s0, 0x120($zero)
        lw    $s1, 0x124($zero)
        nop
        addu  $s1, $s0, $s1
de_loop:
        sltu  $t0, $s0, $s1
        beq   $t0, $zero, de_done
        nop
        lw    $t0, 4($s0)
        addiu $t1, $zero, 0x2000
        bne   $t0, $t1, de_next
        lw    $t0, 0($s0)
        nop
        bne   $t0, $s2, de_next
        lw    $t0, 8($s0)
        nop
        bne   $t0, $s3, de_next
        lw    $t0, 0xc($s0)
        addiu $t1, $zero, 0x2000
        bne   $t0, $t1, de_callback
        addiu $t1, $zero, 0x1000
        addiu $t2, $zero, 0x4000
        beq   $zero, $zero, de_next
        sw    $t2, 4($s0)
de_callback:
        bne   $t0, $t1, de_next
        lw    $t2, 0x10($s0)
        nop
        beq   $t2, $zero, de_next
        nop
        jalr  $t2
        nop
de_next:
        beq   $zero, $zero, de_loop
        addiu $s0, $s0, 0x1c
de_done:
        lw    $ra, 0x14($sp)
        lw    $s0, 0x10($sp)
        lw    $s1, 0xc($sp)
        lw    $s2, 8($sp)
        lw    $s3, 4($sp)
        jr    $ra
        addiu $sp, $sp, 0x18

        .macro rcnt n, bit
rcnt\n:
        lui   $t0, 0x1f80
        lw    $t1, 0x1070($t0)
        lw    $t2, 0x1074($t0)
        nop
        and   $t1, $t1, $t2
        andi  $t1, $t1, \bit
        beq   $t1, $zero, rcnt\n\()_no
        addu  $v0, $zero, $zero
        addiu $sp, $sp, -8
        sw    $ra, 4($sp)
        lui   $a0, 0xf200
        ori   $a0, $a0, \n
        jal   deliver_event
        addiu $a1, $zero, 2
        lw    $ra, 4($sp)
        addiu $sp, $sp, 8
        addiu $v0, $zero, 1
rcnt\n\()_no:
        jr    $ra
        nop
        .endm
        rcnt 0, 0x10
        rcnt 1, 0x20
        rcnt 2, 0x40
        rcnt 3, 0x01

defint:
        addiu $sp, $sp, -0x18
        sw    $ra, 0x14($sp)
        sw    $s0, 0x10($sp)
        sw    $s1, 0xc($sp)
        sw    $s2, 8($sp)
        lui   $s1, 0x1f80
        addu  $s2, $zero, $zero
        lui   $s0, 0
        ori   $s0, $s0, 0x30a0
di_loop:
        lw    $t0, 0($s0)
        nop
        beq   $t0, $zero, di_done
        lw    $t1, 0x1070($s1)
        lw    $t2, 0x1074($s1)
        and   $t1, $t1, $t0
        nop
        and   $t1, $t1, $t2
        beq   $t1, $zero, di_next
        lw    $t3, 8($s0)
        nop
        lw    $t3, 0($t3)
        nop
        beq   $t3, $zero, di_deliver
        nop
        or    $s2, $s2, $t0
di_deliver:
        lw    $a0, 4($s0)
        jal   deliver_event
        addiu $a1, $zero, 0x1000
di_next:
        beq   $zero, $zero, di_loop
        addiu $s0, $s0, 0xc
di_done:
        beq   $s2, $zero, di_out
        nor   $t0, $s2, $zero
        sw    $t0, 0x1070($s1)
di_out:
        lw    $ra, 0x14($sp)
        lw    $s0, 0x10($sp)
        lw    $s1, 0xc($sp)
        lw    $s2, 8($sp)
        addiu $sp, $sp, 0x18
        jr    $ra
        addu  $v0, $zero, $zero

unresolved_glue:
        lui   $ra, 0
        ori   $ra, $ra, 0x2600
        addiu $t1, $zero, 0x40
        addiu $t0, $zero, 0xa0
        jr    $t0
        nop
syscall_stub:
        syscall
        jr    $ra
        nop

exec:
        sw    $sp, 0x28($a0)
        sw    $fp, 0x2c($a0)
        sw    $gp, 0x30($a0)
        sw    $ra, 0x34($a0)
        sw    $s0, 0x38($a0)
        lw    $t0, 0x3128($zero)
        addiu $t1, $zero, 5
        sltu  $t1, $t0, $t1
        bne   $t1, $zero, ex_push
        nop
        addiu $t0, $zero, 4
ex_push:
        sll   $t1, $t0, 2
        sw    $a0, 0x312c($t1)
        addiu $t0, $t0, 1
        sw    $t0, 0x3128($zero)
        addu  $s0, $a0, $zero
        lw    $t0, 0x18($s0)
        lw    $t1, 0x1c($s0)
        nop
        beq   $t1, $zero, ex_stack
        addu  $t1, $t0, $t1
ex_fill:
        sw    $zero, 0($t0)
        addiu $t0, $t0, 4
        sltu  $t2, $t0, $t1
        bne   $t2, $zero, ex_fill
        nop
ex_stack:
        lw    $t0, 0x20($s0)
        lw    $t1, 0x24($s0)
        nop
        beq   $t0, $zero, ex_gp
        addu  $t0, $t0, $t1
        addu  $sp, $t0, $zero
        addu  $fp, $t0, $zero
ex_gp:
        lw    $gp, 4($s0)
        lw    $t2, 0($s0)
        addu  $a0, $a1, $zero
        jalr  $t2
        addu  $a1, $a2, $zero
        lw    $t0, 0x3128($zero)
        nop
        addiu $t0, $t0, -1
        sw    $t0, 0x3128($zero)
        sll   $t1, $t0, 2
        lw    $t2, 0x312c($t1)
        nop
        lw    $ra, 0x34($t2)
        lw    $sp, 0x28($t2)
        lw    $fp, 0x2c($t2)
        lw    $gp, 0x30($t2)
        lw    $s0, 0x38($t2)
        jr    $ra
        addiu $v0, $zero, 1

get_conf:
        lui   $t0, 0
        lw    $t1, 0xa18($t0)
        lw    $t2, 0xa14($t0)
        lw    $t3, 0xa10($t0)
        sw    $t1, 0($a2)
        sw    $t2, 0($a0)
        jr    $ra
        sw    $t3, 0($a1)

card_early:
        lui   $v1, 0x1f80
        lw    $v0, 0x3b4c($zero)
        lw    $at, 0x1074($v1)
        beq   $v0, $zero, ce_return
        andi  $at, $at, 0x80
        beq   $at, $zero, ce_return
        nop
        nop
        nop
        nop
        lw    $v0, 0x1070($v1)
        nop
        andi  $v0, $v0, 0x80
        beq   $v0, $zero, ce_return
        nop
        j     0x15d0
        nop
ce_return:
        jr    $ra
        nop
card_fast_rfe:
        lw    $k0, 0x108($zero)
        nop
        lw    $k0, 0($k0)
        nop
        mfc0  $v0, $13
        mfc0  $v1, $14
        nop
        andi  $at, $v0, 0x7c
        bne   $at, $zero, cf_epc
        nop
        lw    $at, 0($v1)
        nop
        srl   $at, $at, 0x19
        xori  $at, $at, 0x25
        bne   $at, $zero, cf_epc
        nop
        addiu $v1, $v1, 4
cf_epc:
        sw    $v1, 0x88($k0)
        lw    $at, 0xc($k0)
        lw    $v0, 0x10($k0)
        lw    $v1, 0x14($k0)
        lw    $ra, 0x84($k0)
        lw    $k0, 0x88($k0)
        nop
        jr    $k0
        rfe
hang:
        beq   $zero, $zero, hang
        nop
