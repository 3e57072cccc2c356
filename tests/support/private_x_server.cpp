/*
 * Starts Xvfb as a child process, learns its display number through a pipe, and later ends and
 * reaps it.
 */
#include "tests/support/private_x_server.h"

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace tq::test {

PrivateXServer::PrivateXServer() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return;
    const std::string fd = std::to_string(pipeFds[1]);
    pid_ = fork();
    if (pid_ == 0) {
        close(pipeFds[0]);
        execl("/usr/bin/Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp",
              "-noreset", static_cast<char*>(nullptr));
        _exit(127);
    }
    // While the parent held this write end, a child that died without writing would leave the read
    // below waiting forever instead of meeting end of file.
    close(pipeFds[1]);
    // The server writes its display's number and a line break once it accepts connections.
    std::string number;
    char c = 0;
    while (pid_ > 0 && read(pipeFds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(pipeFds[0]);
    if (!number.empty())
        display_ = ":" + number;
}

PrivateXServer::~PrivateXServer() { stop(); }

void PrivateXServer::stop() {
    if (pid_ <= 0)
        return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    // A later stop, such as the destructor's, then returns at once.
    pid_ = -1;
}

} // namespace tq::test
