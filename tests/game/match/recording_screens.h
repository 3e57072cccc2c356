/*
 * Turns the calls a match makes on its screens into lines of text, in call order, so that a test
 * can compare the whole sequence with what it expects. Nothing is drawn and no state is kept here:
 * each override appends one entry to a log that the test owns.
 */
#pragma once

#include "game/rules/match_screens.h"

#include <string>
#include <vector>

namespace tq::test {

// Screens that write down what the match tells them ("panel shown", "skill bar 2 hidden",
// "pve 1 best", ...).
class RecordingScreens : public MatchScreens {
public:
    // The log is held by reference, so it must outlive this object; the test may read or clear it
    // between calls.
    explicit RecordingScreens(std::vector<std::string>& log) : log_(log) {}

    void load(const GameProfile&) override { log_.push_back("load"); }
    void unload() override { log_.push_back("unload"); }
    // Returning true reports the countdown as started.
    bool startCountdown() override {
        log_.push_back("countdown");
        return true;
    }
    void showEntry(bool shown) override { log_.push_back(shown ? "entry shown" : "entry hidden"); }
    void hideEnd() override { log_.push_back("end hidden"); }
    void setPausePanelVisible(bool visible) override { log_.push_back(visible ? "panel shown" : "panel hidden"); }
    void togglePausePanel() override { log_.push_back("panel toggled"); }
    void showSkillBar(int side, bool shown) override {
        log_.push_back("skill bar " + std::to_string(side) + (shown ? " shown" : " hidden"));
    }
    void showPvEResults(MatchResult result, bool best) override {
        log_.push_back("pve " + number(result) + (best ? " best" : ""));
    }
    void showOnlineResults(MatchResult result, bool peerLeft, bool peerError) override {
        log_.push_back("online " + number(result) + (peerLeft ? " left" : "") + (peerError ? " error" : ""));
    }
    void showVersusResults(MatchResult result) override { log_.push_back("versus " + number(result)); }
    void showEnd() override { log_.push_back("end shown"); }
    void showPeerDisconnected(bool peerError) override {
        log_.push_back(peerError ? "peer gone error" : "peer gone");
    }

private:
    // The enumerator's number goes into the text, so renumbering MatchResult changes the expected
    // lines.
    static std::string number(MatchResult result) { return std::to_string(static_cast<int>(result)); }

    std::vector<std::string>& log_;
};

} // namespace tq::test
