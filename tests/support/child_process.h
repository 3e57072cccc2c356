#pragma once

#include "tests/support/poll_until.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace tq::test {

// A program with variables added to the test's environment, its output in a file, started in the
// folder given (the test's own when empty).
class Process {
public:
    Process(std::vector<std::string> args, const std::vector<std::string>& variables, const std::string& output,
            const std::string& folder = "") {
        std::vector<std::string> environment(variables);
        for (char** variable = environ; *variable; ++variable)
            environment.emplace_back(*variable);
        std::vector<char*> argv, envp;
        for (std::string& arg : args)
            argv.push_back(arg.data());
        argv.push_back(nullptr);
        for (std::string& entry : environment)
            envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_ = fork();
        if (pid_ == 0) {
            const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

    void signal(int number) const { kill(pid_, number); }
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
    // The signal that ended it; 0 when it exited or still runs.
    int endingSignal() const { return reaped_ && WIFSIGNALED(status_) ? WTERMSIG(status_) : 0; }

private:
    pid_t pid_ = -1;
    int status_ = 0;
    bool reaped_ = false;
};

} // namespace tq::test
