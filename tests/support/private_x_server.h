#pragma once

#include <sys/types.h>

#include <string>

namespace tq::test {

// An X server of the test's own (Xvfb on a free display, without resets), so that what the test
// does to it (ending it, pressing keys on it) reaches no other test, and nothing of another test
// reaches it. Started by the constructor; ended by stop or the destructor.
class PrivateXServer {
public:
    PrivateXServer();
    ~PrivateXServer();
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    // Whether the server runs and named its display.
    bool started() const { return !display_.empty(); }
    // ":N"; empty when the server did not start.
    const std::string& display() const { return display_; }
    // Ends the server and waits until it has ended: every client's connection is closed then.
    void stop();

private:
    pid_t pid_ = -1;
    std::string display_;
};

} // namespace tq::test
