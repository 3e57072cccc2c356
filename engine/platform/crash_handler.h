#pragma once

#include <atomic>
#include <csignal>
#include <cstdint>

namespace tq {

// What the crash handler does after a fatal signal: below 0 nothing; 0 the mini report only;
// 1 the full and the mini report without asking; 2 or more it asks on standard error and reads
// the answer from standard input (y: both reports, n: the mini report, anything else: none).
// Written before any other thread starts, read only afterwards.
inline std::atomic<int32_t> crashDumpMode{1};

// Called first by the handler, on the crashed thread, when set: a part of the platform layer
// that knows a crash is not the game's own may end the process its own way instead of the
// reports (the display layer does, when the X connection is gone and a driver crashed for it).
// Must be async-signal-safe; returning lets the handler go on.
inline std::atomic<void (*)()> beforeCrashReports{nullptr};

// The two reports, written to the working directory: "fulldump.dmp" and "minidump.dmp". Both
// are text: the signal and its name, the fault address, the registers, a backtrace and the
// memory map; the full one adds the process status and the memory use of every mapping.
struct CrashDumpFlags {
    bool full = false;
    bool mini = false;
};

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT and gives the calling
// thread its alternate signal stack. The handler runs on that stack, so that a stack overflow
// can still be reported, and uses only async-signal-safe calls; afterwards the signal takes its
// default course and ends the process.
void installCrashHandler();

// Gives the calling thread an alternate signal stack unless it has one; the stack goes with the
// thread. Every thread that should survive its own stack overflow long enough to report it
// calls this once.
void installCrashStack();

// The handler itself (installed by installCrashHandler).
void unhandled_exception_filter(int signal, siginfo_t* info, void* context);

// Writes the flagged reports. A file that cannot be created is skipped.
void write_crash_dumps(CrashDumpFlags flags, int signal, const siginfo_t* info, const void* context);

// The fault's name in the question and the reports: "Data missalignment", "Access violation",
// "Float divide by 0", "Integer divide by 0", "Stack overflow" (an access close to the stack
// pointer) or "Unknown".
const char* crashName(int signal, int code, uintptr_t address, uintptr_t stackPointer);

// The reports that the mode selects without asking; asks is set for modes of 2 and more.
CrashDumpFlags crashDumpsForMode(int32_t mode, bool& asks);

// The reports that an answer to the question selects.
CrashDumpFlags crashDumpsForAnswer(char answer);

} // namespace tq
