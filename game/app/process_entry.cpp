#include "game/app/process_entry.h"

#include "engine/platform/crash_handler.h"
#include "engine/platform/driver_heap.h"
#include "game/app/main_window.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#ifndef TQ_CRASH_DUMP_MODE
#define TQ_CRASH_DUMP_MODE 1
#endif

namespace {

constexpr const char* kDebugLog = "_debug.log";
constexpr const char* kDriverLog = "_driver.log";

// Points standard output at the file (truncated). When the file cannot be opened, output stays
// where it was rather than being lost.
void redirectStandardOutput(const char* path) {
    std::fflush(stdout);
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    dup2(fd, STDOUT_FILENO);
    close(fd);
}

void createEmpty(const char* path) {
    const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0)
        close(fd);
}

} // namespace

int WinMain(void* instance, void*, const char*, int) {
    tq::crashDumpMode = TQ_CRASH_DUMP_MODE;
    tq::installCrashHandler();
    tq::keepHeapForDriver();
    redirectStandardOutput(kDebugLog);
    // Every line reaches the file at once, so that a crash report finds the log complete.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    createEmpty(kDriverLog);
    int status = 0;
    {
        MainWindow window;
        status = window.run(instance);
        // Closes the debug log; what the teardown prints goes nowhere.
        redirectStandardOutput("/dev/null");
    }
    return status;
}
