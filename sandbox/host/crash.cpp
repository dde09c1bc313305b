// The crash handler: a fatal signal (SIGSEGV, SIGBUS, SIGFPE, SIGILL; a stack overflow is caught
// on a stack of its own) or, on Windows, an unhandled exception, while a plugin's code runs is
// reported as "[FAULT] plugin NAME crashed: SIGNAL ... in CALL" with the frames by symbol; a crash
// of the sandbox's own code says so. Standard output (the transcript) is flushed before the
// lines, and the program ends with the fault status.
//
// What the handler may do is what is safe in a signal handler: it formats into static buffers
// with its own number writing and writes with write(2). Two practical compromises, each taken
// because the report is worth more than the small risk: the frames come from backtrace() and
// dladdr1() (glibc; backtrace is called once at install so that its library is loaded then),
// and standard output is flushed only when its lock can be taken (ftrylockfile), so that a crash
// inside a printf cannot hang the handler.
#include "crash.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "host.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <pthread.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>
#endif

namespace sandbox {

const PluginCall *volatile g_pluginCall = nullptr;

namespace {

void (*g_beforeExit)() = nullptr;
int g_status = 3;

// A line built in a static buffer, cut to its size; the cut keeps the line end.
class Line {
public:
    Line &Text(const char *s) {
        while (s && *s && used_ < kSize - 1) buf_[used_++] = *s++;
        return *this;
    }
    Line &Hex(unsigned long long v) {
        char digits[2 + 16];
        int n = 0;
        do {
            digits[n++] = "0123456789abcdef"[v & 15];
            v >>= 4;
        } while (v != 0);
        Text("0x");
        while (n > 0 && used_ < kSize - 1) buf_[used_++] = digits[--n];
        return *this;
    }
    Line &Number(long v) {
        char digits[24];
        int n = 0;
        unsigned long u = v < 0 ? 0ul - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
        do {
            digits[n++] = static_cast<char>('0' + u % 10);
            u /= 10;
        } while (u != 0);
        if (v < 0) Text("-");
        while (n > 0 && used_ < kSize - 1) buf_[used_++] = digits[--n];
        return *this;
    }
    // The line, with its end, to standard error.
    void Write() {
        buf_[used_++] = '\n';
#if defined(_WIN32)
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), buf_, static_cast<DWORD>(used_), &written, nullptr);
#else
        for (size_t at = 0; at < used_;) {
            const ssize_t n = write(2, buf_ + at, used_ - at);
            if (n <= 0) break;
            at += static_cast<size_t>(n);
        }
#endif
        used_ = 0;
    }

private:
    static constexpr size_t kSize = 512;
    char buf_[kSize];
    size_t used_ = 0;
};

Line g_line;

// The last part of a path.
const char *FileName(const char *path) {
    const char *name = path;
    for (const char *p = path; p && *p; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return name;
}

// What the crash was in: "[FAULT] plugin NAME crashed: WHAT (address 0x..) in CALL".
void Announce(const char *what, bool withAddress, uintptr_t address) {
    const PluginCall *call = g_pluginCall;
    g_line.Text("[FAULT] ");
    if (call != nullptr)
        g_line.Text("plugin ").Text(call->plugin).Text(" crashed: ");
    else
        g_line.Text("the sandbox crashed: ");
    g_line.Text(what);
    if (withAddress) g_line.Text(" (address ").Hex(address).Text(")");
    if (call != nullptr)
        g_line.Text(" in ").Text(call->call);
    else
        g_line.Text(", outside any call into a plugin");
    g_line.Write();
}

void Finish() {
    g_line.Text("quorbex-sandbox: exit status ").Number(g_status).Text(": ");
    g_line.Text(g_pluginCall ? "a plugin crashed" : "the sandbox crashed");
    g_line.Write();
    if (g_beforeExit) g_beforeExit();
}

// Standard output flushed when no one holds it, so that the lines before the crash are kept.
void FlushTranscript() {
#if defined(_WIN32)
    std::fflush(stdout);
#else
    if (ftrylockfile(stdout) == 0) {
        fflush_unlocked(stdout);
        funlockfile(stdout);
    }
#endif
}

#if !defined(_WIN32)

char g_altStack[64 * 1024];
// The main thread's stack, for telling an overflow from another bad address.
char *g_stackLow = nullptr;

const char *SignalName(int signo) {
    switch (signo) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        default: return "signal";
    }
}

void *FaultAddress(void *context) {
    const ucontext_t *uc = static_cast<const ucontext_t *>(context);
#if defined(__x86_64__)
    return reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_RIP]);
#elif defined(__i386__)
    return reinterpret_cast<void *>(uc->uc_mcontext.gregs[REG_EIP]);
#else
    (void)uc;
    return nullptr;
#endif
}

// One frame: "  #N FILE: SYMBOL+0xOFF", or "FILE+0xOFF" where no symbol covers the address.
void WriteFrame(int n, void *pc) {
    Dl_info info{};
    void *entry = nullptr;
    g_line.Text("  #").Number(n).Text(" ");
    const bool found = dladdr1(pc, &info, &entry, RTLD_DL_SYMENT) != 0 && info.dli_fname != nullptr;
    const ElfW(Sym) *sym = static_cast<const ElfW(Sym) *>(entry);
    if (!found) {
        g_line.Hex(reinterpret_cast<uintptr_t>(pc)).Write();
        return;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(pc);
    const uintptr_t symbol = reinterpret_cast<uintptr_t>(info.dli_saddr);
    g_line.Text(FileName(info.dli_fname)).Text(": ");
    if (info.dli_sname && sym && at >= symbol && at < symbol + (sym->st_size ? sym->st_size : 1))
        g_line.Text(info.dli_sname).Text("+").Hex(at - symbol);
    else
        g_line.Text("+").Hex(at - reinterpret_cast<uintptr_t>(info.dli_fbase));
    g_line.Write();
}

// The frames from the faulting instruction outward; the handler's own are left out (when the
// unwinder did not pass the faulting instruction, it comes first, then every frame).
void WriteFrames(void *faultPc) {
    void *frames[64];
    const int n = backtrace(frames, 64);
    int first = n;
    for (int i = 0; i < n && first == n; ++i)
        if (frames[i] == faultPc) first = i;
    int shown = 0;
    if (first == n) {
        WriteFrame(shown++, faultPc);
        first = 0;
    }
    // A run of one frame (a recursion) is shown once, with its count.
    for (int i = first; i < n && shown < 32; ++i) {
        int repeats = 0;
        while (i + 1 < n && frames[i + 1] == frames[i]) ++i, ++repeats;
        WriteFrame(shown++, frames[i]);
        if (repeats > 0) g_line.Text("     (the frame above ").Number(repeats).Text(" times more)").Write();
    }
    if (n == 64) g_line.Text("     (the outer frames not shown)").Write();
}

void OnCrash(int signo, siginfo_t *info, void *context) {
    FlushTranscript();
    // A fault within a megabyte below the main stack's lowest page, or in its first 64 KiB (as
    // numbers: no pointer arithmetic on an address that may be null).
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t low = reinterpret_cast<uintptr_t>(g_stackLow);
    const bool overflow =
        signo == SIGSEGV && low != 0 && address < low + 64 * 1024 && address + 1024 * 1024 >= low;
    if (overflow)
        Announce(signo == SIGSEGV ? "SIGSEGV (stack overflow)" : SignalName(signo), false, 0);
    else
        Announce(SignalName(signo), signo == SIGSEGV || signo == SIGBUS, address);
    WriteFrames(FaultAddress(context));
    Finish();
    _exit(g_status);
}

#else

LONG WINAPI OnException(EXCEPTION_POINTERS *e) {
    FlushTranscript();
    const DWORD code = e->ExceptionRecord->ExceptionCode;
    const char *what = code == EXCEPTION_ACCESS_VIOLATION       ? "access violation"
                       : code == EXCEPTION_STACK_OVERFLOW       ? "stack overflow"
                       : code == EXCEPTION_INT_DIVIDE_BY_ZERO   ? "integer divide by zero"
                       : code == EXCEPTION_ILLEGAL_INSTRUCTION  ? "illegal instruction"
                       : code == EXCEPTION_DATATYPE_MISALIGNMENT ? "misaligned data"
                                                                : "exception";
    Announce(what, code == EXCEPTION_ACCESS_VIOLATION,
             code == EXCEPTION_ACCESS_VIOLATION ? e->ExceptionRecord->ExceptionInformation[1] : 0);
    // The faulting instruction's module and offset: Windows keeps no symbols of a stripped module.
    void *pc = e->ExceptionRecord->ExceptionAddress;
    HMODULE module = nullptr;
    char path[MAX_PATH] = "";
    g_line.Text("  #0 ");
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           static_cast<LPCSTR>(pc), &module) &&
        GetModuleFileNameA(module, path, sizeof(path)) > 0)
        g_line.Text(FileName(path)).Text(": +").Hex(reinterpret_cast<uintptr_t>(pc) - reinterpret_cast<uintptr_t>(module));
    else
        g_line.Hex(reinterpret_cast<uintptr_t>(pc));
    g_line.Write();
    Finish();
    ExitProcess(static_cast<UINT>(g_status));
    return EXCEPTION_EXECUTE_HANDLER;
}

#endif

}  // namespace

void CatchCrashes(int status, void (*beforeExit)()) {
    g_status = status;
    g_beforeExit = beforeExit;
#if defined(_WIN32)
    // Room for the filter to run after a stack overflow.
    ULONG reserve = 64 * 1024;
    SetThreadStackGuarantee(&reserve);
    SetUnhandledExceptionFilter(OnException);
#else
    void *warm[1];
    backtrace(warm, 1);  // loads the unwinder now, not inside the handler
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
        void *low = nullptr;
        size_t size = 0;
        if (pthread_attr_getstack(&attr, &low, &size) == 0) g_stackLow = static_cast<char *>(low);
        pthread_attr_destroy(&attr);
    }
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof(g_altStack);
    sigaltstack(&stack, nullptr);
    struct sigaction action {};
    action.sa_sigaction = OnCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signo : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigaction(signo, &action, nullptr);
#endif
}

}  // namespace sandbox
