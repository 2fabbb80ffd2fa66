/* IfsGuardedCopy(to, from, bytes): a byte copy protected by a structured exception handler,
 * since GCC has no __try. On a fault the handler moves the instruction pointer to the
 * routine's exit path with the result 1 and lets execution continue there.
 * x86-64: the handler is found through the routine's unwind data (.pdata/.xdata).
 * i386: the routine links a registration record into the FS:[0] chain around the copy. */

#define EXCEPTION_UNWIND_FLAGS 0x66   /* unwinding, exit unwind, target unwind, collided unwind */

#if defined(__x86_64__)

#define CONTEXT_RIP 0xF8

    .text
    .globl IfsGuardedCopy
    .def IfsGuardedCopy; .scl 2; .type 32; .endef
    .seh_proc IfsGuardedCopy
IfsGuardedCopy:                         /* rcx = to, rdx = from, r8 = bytes */
    .seh_handler IfsGuardedCopyHandler, @except
    .seh_endprologue
    xorl %eax, %eax
    testq %r8, %r8
    jz 2f
1:  movb (%rdx), %r9b
    movb %r9b, (%rcx)
    incq %rdx
    incq %rcx
    decq %r8
    jnz 1b
2:  ret
IfsGuardedCopyFault:
    movl $1, %eax
    ret
    .seh_endproc

    .def IfsGuardedCopyHandler; .scl 3; .type 32; .endef
    .seh_proc IfsGuardedCopyHandler
IfsGuardedCopyHandler:                  /* rcx = record, rdx = frame, r8 = context, r9 = dispatcher */
    .seh_endprologue
    testl $EXCEPTION_UNWIND_FLAGS, 4(%rcx)
    jnz 1f
    leaq IfsGuardedCopyFault(%rip), %rax
    movq %rax, CONTEXT_RIP(%r8)
    xorl %eax, %eax                     /* ExceptionContinueExecution */
    ret
1:  movl $1, %eax                       /* ExceptionContinueSearch */
    ret
    .seh_endproc

#elif defined(__i386__)

#define CONTEXT_EAX 0xB0
#define CONTEXT_EBP 0xB4
#define CONTEXT_EIP 0xB8
#define CONTEXT_ESP 0xC4

    .text
    .globl _IfsGuardedCopy
    .def _IfsGuardedCopy; .scl 2; .type 32; .endef
_IfsGuardedCopy:                        /* cdecl: to, from, bytes */
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    pushl $_IfsGuardedCopyHandler       /* registration record: handler ... */
    pushl %fs:0                         /* ... and the previous record */
    movl %esp, %fs:0
    movl 8(%ebp), %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    xorl %eax, %eax
    cld
    rep movsb
_IfsGuardedCopyExit:                    /* esp = the registration record */
    popl %fs:0
    addl $4, %esp
    popl %edi
    popl %esi
    popl %ebp
    ret

    .def _IfsGuardedCopyHandler; .scl 3; .type 32; .endef
_IfsGuardedCopyHandler:                 /* cdecl: record, frame (= our record), context, dispatcher */
    movl 4(%esp), %eax
    testl $EXCEPTION_UNWIND_FLAGS, 4(%eax)
    jnz 1f
    movl 12(%esp), %ecx
    movl 8(%esp), %edx
    movl %edx, CONTEXT_ESP(%ecx)
    leal 16(%edx), %eax
    movl %eax, CONTEXT_EBP(%ecx)
    movl $1, CONTEXT_EAX(%ecx)
    movl $_IfsGuardedCopyExit, CONTEXT_EIP(%ecx)
    xorl %eax, %eax                     /* ExceptionContinueExecution */
    ret
1:  movl $1, %eax                       /* ExceptionContinueSearch */
    ret

#else
#error "IfsGuardedCopy is written for x86-64 and i386"
#endif
