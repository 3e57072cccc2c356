/*
 * Checks how a crash is named, how a mode number or a typed answer selects the reports, and what a
 * crashing process leaves on disk. The first two are plain function calls. For the last,
 * EXPECT_EXIT forks a child that sets itself up through prepareChild and then crashes; the parent
 * waits for it to die and reads the report files from the folder they share.
 */
#include "engine/platform/crash_handler.h"

#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

using tq::test::TempDir;

TEST(CrashHandlerTest, NamesTheFault) {
    // An access up to 64 KiB below the stack pointer counts as an overflow, limit included: sp -
    // 65536 does, sp - 65537 does not.
    const uintptr_t sp = 0x7ffd0000;
    const struct {
        int signal, code;
        uintptr_t address;
        const char* name;
    } cases[] = {
        {SIGBUS, BUS_ADRALN, 0x1001, "Data missalignment"},
        {SIGBUS, BUS_ADRERR, 0x1001, "Unknown"},
        {SIGSEGV, SEGV_MAPERR, 0x10, "Access violation"},
        {SIGSEGV, SEGV_ACCERR, sp - 8, "Stack overflow"},
        {SIGSEGV, SEGV_MAPERR, sp - 64 * 1024, "Stack overflow"},
        {SIGSEGV, SEGV_MAPERR, sp - 64 * 1024 - 1, "Access violation"},
        {SIGFPE, FPE_FLTDIV, 0, "Float divide by 0"},
        {SIGFPE, FPE_INTDIV, 0, "Integer divide by 0"},
        {SIGFPE, FPE_FLTOVF, 0, "Unknown"},
        {SIGILL, ILL_ILLOPC, 0, "Unknown"},
        {SIGABRT, 0, 0, "Unknown"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(tq::crashName(c.signal, c.code, c.address, sp), c.name) << c.signal << " " << c.code;
    // Without a known stack pointer an access is never taken for an overflow.
    EXPECT_STREQ(tq::crashName(SIGSEGV, SEGV_MAPERR, 0x10, 0), "Access violation");
}

TEST(CrashHandlerTest, ModesAndAnswersSelectTheReports) {
    const struct {
        int32_t mode;
        bool asks, full, mini;
    } modes[] = {{-1, false, false, false}, {0, false, false, true}, {1, false, true, true},
                 {2, true, false, false},   {7, true, false, false}};
    for (const auto& m : modes) {
        // Starts as the wrong value, so the check below fails unless the function writes the flag.
        bool asks = !m.asks;
        const tq::CrashDumpFlags flags = tq::crashDumpsForMode(m.mode, asks);
        EXPECT_EQ(asks, m.asks) << m.mode;
        EXPECT_EQ(flags.full, m.full) << m.mode;
        EXPECT_EQ(flags.mini, m.mini) << m.mode;
    }
    const struct {
        char answer;
        bool full, mini;
    } answers[] = {{'y', true, true}, {'Y', true, true}, {'n', false, true},
                   {'N', false, true}, {'c', false, false}, {0, false, false}};
    for (const auto& a : answers) {
        const tq::CrashDumpFlags flags = tq::crashDumpsForAnswer(a.answer);
        EXPECT_EQ(flags.full, a.full) << a.answer;
        EXPECT_EQ(flags.mini, a.mini) << a.answer;
    }
}

// Each case forks a child that installs the handler in the folder and then faults on purpose.
class CrashHandlerDeathTest : public testing::Test {
protected:
    // The fast style forks and carries on from the statement, so the child has this test's dir_;
    // the threadsafe style would run the test afresh in a new process.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }

    // In the child: the folder becomes the working directory and standard input gives the
    // answer to a question.
    static void prepareChild(const TempDir& dir, int32_t mode, const char* answer) {
        if (chdir(dir.path().c_str()) != 0)
            std::abort();
        // An empty answer gives end of file at once, so a child that asks does not wait for a
        // terminal.
        const std::string input = dir.write("answer.txt", answer);
        const int fd = open(input.c_str(), O_RDONLY);
        dup2(fd, STDIN_FILENO);
        tq::crashDumpMode = mode;
        tq::installCrashHandler();
    }

    [[noreturn]] static void accessViolation() {
        *reinterpret_cast<volatile int*>(uintptr_t{16}) = 1;
        // Keeps the promise of [[noreturn]] should the store not fault; the child would then die
        // of SIGABRT and fail the SIGSEGV check.
        std::abort();
    }

    static int overflow(int depth) {
        if (depth < 0)
            return 0;
        volatile char block[1024];
        block[depth % 1024] = static_cast<char>(depth);
        // Adding to the result leaves work for after the call, so this is no plain tail call. At 1
        // KiB or more a frame, an 8 MiB stack is gone within 8192 calls.
        return overflow(depth + 1) + block[0];
    }

    TempDir dir_;
};

TEST_F(CrashHandlerDeathTest, ModesWriteTheirReports) {
    const struct {
        int32_t mode;
        const char* answer;
        bool full, mini;
    } cases[] = {
        {-1, "", false, false}, {0, "", false, true},   {1, "", true, true},
        {2, "y\n", true, true}, {2, "n\n", false, true}, {2, "c\n", false, false},
        {2, "", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " answer '" << c.answer << "'");
        // The cases share one folder, so a report left by the case before would pass for this
        // one's.
        std::remove(dir_.file("fulldump.dmp").c_str());
        std::remove(dir_.file("minidump.dmp").c_str());
        // The extra parentheses keep the commas from splitting the macro's arguments. The child
        // must still die of the original signal after reporting, and an empty pattern matches
        // whatever it printed.
        EXPECT_EXIT((prepareChild(dir_, c.mode, c.answer), accessViolation()), testing::KilledBySignal(SIGSEGV),
                    c.mode >= 2 ? "really really bad: Access violation at address 0x" : "");
        EXPECT_EQ(dir_.exists("fulldump.dmp"), c.full);
        EXPECT_EQ(dir_.exists("minidump.dmp"), c.mini);
    }
}

TEST_F(CrashHandlerDeathTest, ReportsNameTheFaultAndTheProcessState) {
    EXPECT_EXIT((prepareChild(dir_, 1, ""), accessViolation()), testing::KilledBySignal(SIGSEGV), "");
    const std::string mini = dir_.read("minidump.dmp");
    const std::string full = dir_.read("fulldump.dmp");
    for (const std::string* report : {&mini, &full}) {
        EXPECT_NE(report->find("Signal: 11 SIGSEGV (Access violation)"), std::string::npos);
        EXPECT_NE(report->find("Fault address: 0x0000000000000010"), std::string::npos);
        EXPECT_NE(report->find("Registers:\n"), std::string::npos);
        EXPECT_NE(report->find("Backtrace:\n"), std::string::npos);
        EXPECT_NE(report->find("Memory map:\n"), std::string::npos);
        EXPECT_NE(report->find("[stack]"), std::string::npos);
    }
    // The process status is what tells the two reports apart here; the sections checked in the
    // loop belong to both.
    EXPECT_EQ(mini.find("Process status:"), std::string::npos);
    EXPECT_NE(full.find("Process status:\nName:"), std::string::npos);
    EXPECT_NE(full.find("Memory use per mapping:"), std::string::npos);
}

TEST_F(CrashHandlerDeathTest, StackOverflowAndAbortAreReported) {
    // A handler cannot run on a stack with no room left, so a report here means it ran on another
    // one.
    EXPECT_EXIT((prepareChild(dir_, 0, ""), overflow(0)), testing::KilledBySignal(SIGSEGV), "");
    EXPECT_NE(dir_.read("minidump.dmp").find("(Stack overflow)"), std::string::npos);
    EXPECT_EXIT((prepareChild(dir_, 0, ""), std::abort()), testing::KilledBySignal(SIGABRT), "");
    // The second child writes to the same file name, so this text can come only from the abort.
    EXPECT_NE(dir_.read("minidump.dmp").find("Signal: 6 SIGABRT (Unknown)"), std::string::npos);
}

} // namespace
