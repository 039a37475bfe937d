// A test of the emulator 32-bit Wine runs in (wine32_suspend_signal_test.sh):
// shows a fault of qemu-user 7.2 that 32-bit Wine programs with more than
// one thread meet (see docs/testing.md). The main thread counts; a
// second thread only waits; a third suspends the main one, reads its
// registers and resumes it, over and over. Wine suspends a thread with a
// signal to it. Through qemu 7.2 this hangs before its first hundred
// suspensions, with or without the idle thread ("1" leaves it out); through
// qemu 10 it ends.
#include <windows.h>
#include <cstdio>

static HANDLE mainThread;
static volatile LONG counting = 1;

static DWORD WINAPI waitForever(void*)
{
    WaitForSingleObject(mainThread, INFINITE);
    return 0;
}

static DWORD WINAPI suspendMain(void*)
{
    for (int i = 1; i <= 1000; ++i) {
        SuspendThread(mainThread);
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(mainThread, &context);
        ResumeThread(mainThread);
        if (i % 100 == 0) {
            std::printf("%d suspensions\n", i);
            std::fflush(stdout);
        }
    }
    counting = 0;
    return 0;
}

int main(int argc, char** argv)
{
    const bool idleThread = argc < 2 || argv[1][0] != '1';
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &mainThread, 0,
                    FALSE, DUPLICATE_SAME_ACCESS);
    if (idleThread)
        CloseHandle(CreateThread(nullptr, 0, waitForever, nullptr, 0, nullptr));
    HANDLE suspender = CreateThread(nullptr, 0, suspendMain, nullptr, 0, nullptr);
    unsigned long long count = 0;
    while (counting)
        ++count;
    WaitForSingleObject(suspender, INFINITE);
    std::printf("done, %s, counted %llu\n", idleThread ? "with an idle thread" : "no idle thread",
                count);
    return 0;
}
