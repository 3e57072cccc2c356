/*
 * Turns a fatal signal into text reports and then lets the signal end the process.
 * installCrashHandler readies the unwinder and the calling thread's alternate stack, then points
 * the handled signals at unhandled_exception_filter. That handler calls beforeCrashReports when
 * set, takes the choice of reports from crashDumpMode or from the user's answer, writes them and
 * raises the signal again. Text goes through a ReportWriter, which buffers inside itself and
 * writes to a file descriptor. Signal handlers are process-wide but an alternate stack belongs to
 * one thread, so other threads call installCrashStack themselves.
 */
#include "engine/platform/crash_handler.h"

#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

// Everything below that runs inside the handler is async-signal-safe: no allocation, no stdio,
// no locks; text is formatted into fixed buffers and written with write(2).

namespace tq {
namespace {

// A signal added here also needs a case in signalName, or the report calls it just "signal".
constexpr int kHandledSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxFrames = 64;
// In bytes, on either side of the stack pointer; crashName calls an access violation within it a
// stack overflow.
constexpr uintptr_t kStackOverflowReach = 64 * 1024;
// Has to hold the handler's whole call chain, with the writer's buffer and the frame array among
// its locals. Mapping and unmapping must use this same size.
constexpr size_t kCrashStackSize = 256 * 1024;

// Formats into a fixed buffer and writes it out when full or when done.
class ReportWriter {
public:
    explicit ReportWriter(int fd) : fd_(fd) {}
    ~ReportWriter() { flush(); }
    ReportWriter(const ReportWriter&) = delete;
    ReportWriter& operator=(const ReportWriter&) = delete;

    ReportWriter& text(const char* s) {
        while (*s)
            put(*s++);
        return *this;
    }
    // Digits come out lowest first and are written back to front: 507 is stored as 7, 0, 5. The do
    // loop runs once even for 0, so that 0 prints as "0".
    ReportWriter& decimal(int64_t value) {
        char digits[24];
        int count = 0;
        // Negating in unsigned arithmetic keeps the smallest int64_t defined: its magnitude,
        // 9223372036854775808, does not fit the signed type. Its 19 digits fit the array.
        uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        if (value < 0)
            put('-');
        while (count)
            put(digits[--count]);
        return *this;
    }
    // "0x" and sixteen hexadecimal digits.
    ReportWriter& pointer(uintptr_t value) {
        text("0x");
        for (int shift = 60; shift >= 0; shift -= 4)
            put("0123456789abcdef"[(value >> shift) & 0xF]);
        return *this;
    }
    // A write may take fewer bytes than asked, so the loop goes on from where it stopped. On an
    // error the rest is dropped and the buffer still emptied, which gives put() its room back.
    void flush() {
        size_t done = 0;
        while (done < used_) {
            const ssize_t n = write(fd_, buffer_ + done, used_ - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        used_ = 0;
    }
    // Appends a file's bytes as they are (the /proc files the reports include).
    void copyFile(const char* path) {
        // The file is read into the same buffer, so pending text must leave first or it would be
        // overwritten.
        flush();
        const int in = open(path, O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            text("(unreadable)\n");
            return;
        }
        ssize_t n = 0;
        while ((n = read(in, buffer_, sizeof buffer_)) > 0) {
            // Marks the bytes just read as pending, so that flush() sends them on and handles
            // short writes.
            used_ = static_cast<size_t>(n);
            flush();
        }
        close(in);
    }
    int fd() const { return fd_; }

private:
    void put(char c) {
        if (used_ == sizeof buffer_)
            flush();
        buffer_[used_++] = c;
    }

    int fd_;
    char buffer_[512];
    size_t used_ = 0;
};

struct Registers {
    const char* name;
    uintptr_t value;
};

// The instruction and stack pointers of the interrupted code; 0 where the platform is unknown.
void interruptedPointers(const void* context, uintptr_t& instruction, uintptr_t& stack) {
    // Zero is also the answer without a context; crashName takes a stack pointer of 0 as unknown
    // and then never reports a stack overflow.
    instruction = stack = 0;
    if (!context)
        return;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    instruction = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RIP]);
    stack = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    instruction = static_cast<uintptr_t>(uc->uc_mcontext.pc);
    stack = static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
    (void)uc;
#endif
}

void writeRegisters(ReportWriter& out, const void* context) {
    if (!context)
        return;
#if defined(__x86_64__)
    const auto& g = static_cast<const ucontext_t*>(context)->uc_mcontext.gregs;
    const Registers registers[] = {
        {"rax", uintptr_t(g[REG_RAX])}, {"rbx", uintptr_t(g[REG_RBX])}, {"rcx", uintptr_t(g[REG_RCX])},
        {"rdx", uintptr_t(g[REG_RDX])}, {"rsi", uintptr_t(g[REG_RSI])}, {"rdi", uintptr_t(g[REG_RDI])},
        {"rbp", uintptr_t(g[REG_RBP])}, {"rsp", uintptr_t(g[REG_RSP])}, {"r8", uintptr_t(g[REG_R8])},
        {"r9", uintptr_t(g[REG_R9])},   {"r10", uintptr_t(g[REG_R10])}, {"r11", uintptr_t(g[REG_R11])},
        {"r12", uintptr_t(g[REG_R12])}, {"r13", uintptr_t(g[REG_R13])}, {"r14", uintptr_t(g[REG_R14])},
        {"r15", uintptr_t(g[REG_R15])}, {"rip", uintptr_t(g[REG_RIP])}, {"eflags", uintptr_t(g[REG_EFL])},
    };
#elif defined(__aarch64__)
    const auto& m = static_cast<const ucontext_t*>(context)->uc_mcontext;
    const Registers registers[] = {{"pc", m.pc}, {"sp", m.sp}, {"x29", m.regs[29]}, {"x30", m.regs[30]}};
#else
    // A placeholder entry, since an array cannot be empty and the loop below is shared by all
    // platforms.
    const Registers registers[] = {{"none", 0}};
#endif
    out.text("Registers:\n");
    for (const Registers& r : registers)
        out.text("  ").text(r.name).text(" ").pointer(r.value).text("\n");
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// The mini report is the beginning of the full one: both run through the same code up to the
// memory map, where the mini report returns.
void writeReport(int fd, bool full, int signal, const siginfo_t* info, const void* context) {
    uintptr_t instruction = 0, stack = 0;
    interruptedPointers(context, instruction, stack);
    const uintptr_t address = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    const int code = info ? info->si_code : 0;
    ReportWriter out(fd);
    out.text("Quorvic Bralls crash report (").text(full ? "full" : "mini").text(")\n");
    out.text("Signal: ").decimal(signal).text(" ").text(signalName(signal)).text(" (");
    out.text(crashName(signal, code, address, stack)).text("), code ").decimal(code).text("\n");
    out.text("Fault address: ").pointer(address).text("\n");
    out.text("Instruction: ").pointer(instruction).text("\n");
    out.text("Process: ").decimal(getpid()).text(", thread ").decimal(gettid()).text("\n");
    writeRegisters(out, context);
    out.text("Backtrace:\n");
    // backtrace_symbols_fd writes to the descriptor itself, past the writer's buffer; without this
    // flush the frames would land ahead of the text that introduces them.
    out.flush();
    void* frames[kMaxFrames];
    backtrace_symbols_fd(frames, backtrace(frames, kMaxFrames), fd);
    out.text("Memory map:\n");
    out.copyFile("/proc/self/maps");
    if (!full)
        return;
    out.text("Process status:\n");
    out.copyFile("/proc/self/status");
    out.text("Memory use per mapping:\n");
    out.copyFile("/proc/self/smaps");
}

void writeReportFile(const char* path, bool full, int signal, const siginfo_t* info, const void* context) {
    // O_TRUNC replaces the report of an earlier crash in the same directory.
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // The writer lives inside writeReport, so its destructor has flushed the last text before the
    // descriptor is closed.
    writeReport(fd, full, signal, info, context);
    close(fd);
}

// The question goes to standard error and to the log; the first letter of the answer line on
// standard input decides. Without an answer (no terminal, end of input) no report is written.
char askUser(int signal, const siginfo_t* info, const void* context) {
    uintptr_t instruction = 0, stack = 0;
    interruptedPointers(context, instruction, stack);
    const uintptr_t address = info ? reinterpret_cast<uintptr_t>(info->si_addr) : 0;
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        // Made anew for each descriptor: its destructor flushes at the end of the pass, so the
        // question is out before the read below waits.
        ReportWriter out(fd);
        out.text("\nApplication Exception: The application has done something really really bad: ");
        out.text(crashName(signal, info ? info->si_code : 0, address, stack));
        out.text(" at address ").pointer(instruction);
        out.text(". A snapshot of the program state can be generated for debugging.\n"
                 "Yes->Create full dump\nNo->Create mini dump\n"
                 "Cancel->Ignore this error and hope it never happens again\n");
        if (fd == STDERR_FILENO)
            out.text("[y/n/c] ");
    }
    char answer = 0, c = 0;
    // Reads on to the end of the line even after the answer is known. "  yes" gives 'y'; an empty
    // line or end of input gives 0, which selects no report.
    while (read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
        if (!answer && c != ' ' && c != '\t')
            answer = c;
    }
    return answer;
}

// Owns one thread's alternate stack through a thread_local, so the destructor runs when that
// thread ends.
struct CrashStack {
    void* memory = nullptr;
    ~CrashStack() {
        if (!memory)
            return;
        // The stack is disabled before its memory goes; otherwise a later signal on this thread
        // could be delivered onto unmapped pages.
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        sigaltstack(&off, nullptr);
        munmap(memory, kCrashStackSize);
    }
};

} // namespace

const char* crashName(int signal, int code, uintptr_t address, uintptr_t stackPointer) {
    switch (signal) {
    case SIGBUS:
        return code == BUS_ADRALN ? "Data missalignment" : "Unknown";
    case SIGSEGV: {
        // The distance is taken larger minus smaller, as unsigned values would wrap. A fault 8
        // bytes below the stack pointer gives 8 and counts as a stack overflow; one at address 0
        // with the stack high in memory lies far outside the 65536 bytes and is an access
        // violation.
        const uintptr_t distance = address > stackPointer ? address - stackPointer : stackPointer - address;
        return stackPointer && distance <= kStackOverflowReach ? "Stack overflow" : "Access violation";
    }
    case SIGFPE:
        if (code == FPE_FLTDIV)
            return "Float divide by 0";
        return code == FPE_INTDIV ? "Integer divide by 0" : "Unknown";
    default:
        return "Unknown";
    }
}

CrashDumpFlags crashDumpsForMode(int32_t mode, bool& asks) {
    asks = mode >= 2;
    if (asks)
        return {};
    // In the order full, mini: -1 gives neither, 0 the mini report, 1 both.
    return {mode >= 1, mode >= 0};
}

CrashDumpFlags crashDumpsForAnswer(char answer) {
    if (answer == 'y' || answer == 'Y')
        return {true, true};
    if (answer == 'n' || answer == 'N')
        return {false, true};
    return {};
}

// The files are independent: failing to create the full report does not keep the mini one from
// being tried.
void write_crash_dumps(CrashDumpFlags flags, int signal, const siginfo_t* info, const void* context) {
    if (flags.full)
        writeReportFile("fulldump.dmp", true, signal, info, context);
    if (flags.mini)
        writeReportFile("minidump.dmp", false, signal, info, context);
}

// Runs on the crashed thread. The diversion comes first because it may end the process and so skip
// both the question and the reports.
void unhandled_exception_filter(int signal, siginfo_t* info, void* context) {
    if (void (*divert)() = beforeCrashReports.load())
        divert();
    bool asks = false;
    CrashDumpFlags flags = crashDumpsForMode(crashDumpMode.load(), asks);
    if (asks)
        flags = crashDumpsForAnswer(askUser(signal, info, context));
    write_crash_dumps(flags, signal, info, context);
    // The handler was reset to the default on entry: once this returns, the signal ends the
    // process the usual way (and leaves a core file where the system keeps them).
    raise(signal);
}

void installCrashStack() {
    stack_t current{};
    // A stack that the thread already has, whoever set it, stays in use.
    if (sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;
    thread_local CrashStack owned;
    if (owned.memory)
        return;
    void* memory = mmap(nullptr, kCrashStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = kCrashStackSize;
    // Ownership is recorded after the system accepts the stack. On failure the memory is released
    // and owned stays empty, so a later call can try again.
    if (sigaltstack(&stack, nullptr) == 0)
        owned.memory = memory;
    else
        munmap(memory, kCrashStackSize);
}

void installCrashHandler() {
    // The first backtrace loads the unwinder, which allocates: never let that happen in the
    // handler.
    void* frame = nullptr;
    backtrace(&frame, 1);
    installCrashStack();
    struct sigaction action {};
    action.sa_sigaction = unhandled_exception_filter;
    // SA_SIGINFO selects the three-argument handler, SA_ONSTACK the alternate stack. SA_RESETHAND
    // restores the default action on entry, so a second fault of the same kind inside the handler
    // ends the process instead of re-entering it.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int signal : kHandledSignals)
        sigaction(signal, &action, nullptr);
}

} // namespace tq
