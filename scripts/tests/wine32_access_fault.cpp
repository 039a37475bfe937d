// A 32-bit Windows program that reads address 0 and steps over the read in a
// vectored exception handler, as programs (and the AGS engine) that survive
// their own access faults do. Under qemu's user-mode emulator, Wine ends it
// unless scripts/wine32-run corrects the trap number Wine's handler gets
// (scripts/lib/wine32-qemu-trapno.c). Prints "survived" and exits 0 if it
// got past the fault.
#include <windows.h>

#include <cstdio>

namespace {

// The faulting instruction, mov eax, [eax + 0] with a 32-bit offset.
constexpr DWORD kFaultLength = 6;

LONG CALLBACK stepOverFault(EXCEPTION_POINTERS* info)
{
    if (info->ExceptionRecord->ExceptionCode != EXCEPTION_ACCESS_VIOLATION) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    info->ContextRecord->Eip += kFaultLength;
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

int main()
{
    AddVectoredExceptionHandler(1, stepOverFault);
    int value = -1;
    __asm__ volatile("xorl %%eax, %%eax\n\t.byte 0x8b, 0x80, 0, 0, 0, 0" : "=a"(value));
    std::printf("survived the access fault (eax %d)\n", value);
    return value == 0 ? 0 : 1;
}
