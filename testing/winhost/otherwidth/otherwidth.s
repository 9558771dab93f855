# An import module for 64-bit Windows: the nine entry points, each answering
# 0, and an entry point of the DLL that accepts every notification. A 32-bit
# process cannot map it; it is here for what the library says when it is
# given one.
    .text
    .globl DllMain
DllMain:
    movl $1, %eax
    ret

    .globl EDIConnect
    .globl EDIDisconnect
    .globl EDIFree
    .globl EDIGetLastError
    .globl EDIVorn
    .globl EDIFreeVornCookie
    .globl EDIVornGetObjects
    .globl EDIVornGetObjectsExt
    .globl EDIFreeVornGetObjects
EDIConnect:
EDIDisconnect:
EDIFree:
EDIGetLastError:
EDIVorn:
EDIFreeVornCookie:
EDIVornGetObjects:
EDIVornGetObjectsExt:
EDIFreeVornGetObjects:
    xorl %eax, %eax
    ret
