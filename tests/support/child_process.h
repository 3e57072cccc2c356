#pragma once

#include "tests/support/poll_until.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace tq::test {

// A program started with the test's environment changed by the variables given ("NAME=value"
// replaces the test's own NAME), its standard output and error in a file (the test's own when
// no file is given), in the folder given (the test's own when empty). A process still running
// when its object goes is killed.
class Process {
public:
    Process(std::vector<std::string> args, const std::vector<std::string>& variables, const std::string& output,
            const std::string& folder = "") {
        std::vector<std::string> environment = changedEnvironment(variables);
        std::vector<char*> argv, envp;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = output.empty() ? -1 : ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0) {
                dup2(fd, STDOUT_FILENO);
                dup2(fd, STDERR_FILENO);
            }
            if (folder.empty() || chdir(folder.c_str()) == 0)
                execve(argv[0], argv.data(), envp.data());
            _exit(127);
        }
    }
    ~Process() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    // Sends the signal while the program has not been reaped (its id cannot yet name another).
    void signal(int number) const {
        if (pid_ > 0 && !reaped_)
            kill(pid_, number);
    }
    // Whether it still runs; once it has ended, its status is kept for wait.
    bool running() {
        if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_)
            reaped_ = true;
        return !reaped_;
    }
    // The exit status; -1 when it did not end in time or was killed.
    int wait(std::chrono::milliseconds timeout = std::chrono::seconds(40)) {
        if (!pollUntil([&] { return !running(); }, timeout, std::chrono::milliseconds(5)))
            return -1;
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    // Asks it to end (SIGTERM) and waits for it as long as it takes.
    void stop() {
        if (pid_ <= 0 || reaped_)
            return;
        kill(pid_, SIGTERM);
        waitpid(pid_, &status_, 0);
        reaped_ = true;
    }
    // Whether it stopped itself (SIGSTOP, or a stop it raised) within the time-out.
    bool waitStopped(std::chrono::milliseconds timeout = std::chrono::seconds(40)) const {
        int status = 0;
        return pollUntil([&] { return waitpid(pid_, &status, WUNTRACED | WNOHANG) == pid_ && WIFSTOPPED(status); },
                         timeout, std::chrono::milliseconds(5));
    }
    // The signal that ended it; 0 when it exited or still runs.
    int endingSignal() const { return reaped_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

private:
    static std::string_view nameOf(std::string_view variable) { return variable.substr(0, variable.find('=')); }

    static std::vector<std::string> changedEnvironment(const std::vector<std::string>& variables) {
        std::vector<std::string> environment;
        for (char** variable = environ; *variable; ++variable) {
            const std::string_view entry = *variable;
            bool replaced = false;
            for (const std::string& changed : variables)
                replaced = replaced || nameOf(changed) == nameOf(entry);
            if (!replaced)
                environment.emplace_back(entry);
        }
        environment.insert(environment.end(), variables.begin(), variables.end());
        return environment;
    }

    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

} // namespace tq::test
