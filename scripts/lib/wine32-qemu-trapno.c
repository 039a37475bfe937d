// Preloaded into 32-bit Wine when it runs under qemu's user-mode emulator
// (scripts/wine32-run). qemu gives a 32-bit program's SIGSEGV handler a
// signal frame whose trap number is -1, where the kernel gives 14 (page
// fault); Wine's handler then takes every access fault for an unknown trap
// and ends the program, even on faults it would have handled (a stack guard
// page, a write-watched page) or passed to the program's own handler. This
// wraps the SIGSEGV handler Wine installs and puts 14 there first. Natively
// the trap number is never -1 and nothing changes.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <signal.h>
#include <stdlib.h>
#include <ucontext.h>

static void (*wineHandler)(int, siginfo_t*, void*);

static void segvHandler(int signal, siginfo_t* info, void* context)
{
    ucontext_t* frame = context;
    if (frame->uc_mcontext.gregs[REG_TRAPNO] == -1) {
        frame->uc_mcontext.gregs[REG_TRAPNO] = 14;
    }
    wineHandler(signal, info, context);
}

int sigaction(int signal, const struct sigaction* action, struct sigaction* old)
{
    static int (*next)(int, const struct sigaction*, struct sigaction*);
    if (next == NULL) {
        next = (int (*)(int, const struct sigaction*, struct sigaction*))dlsym(RTLD_NEXT,
                                                                               "sigaction");
    }
    if (signal == SIGSEGV && action != NULL && (action->sa_flags & SA_SIGINFO) != 0
        && action->sa_sigaction != segvHandler) {
        struct sigaction wrapped = *action;
        wineHandler = action->sa_sigaction;
        wrapped.sa_sigaction = segvHandler;
        return next(signal, &wrapped, old);
    }
    return next(signal, action, old);
}

// qemu puts the preload into every 32-bit program it starts (QEMU_SET_ENV);
// the variable is dropped here so that 64-bit programs Wine starts do not
// inherit a library they cannot load.
__attribute__((constructor)) static void dropPreload(void)
{
    unsetenv("LD_PRELOAD");
}
