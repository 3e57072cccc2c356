#pragma once

#include <array>
#include <cstdint>

class MatchContext;

// The window a match is shown in: the match tells it when a match is prepared, when play begins
// and ends, and the window's new size; the presentation's body loads its view, adds the scene
// view of the match camera and draws. Headless it does nothing. Game thread only.
class MatchWindow {
public:
    virtual ~MatchWindow() = default;

    // Before the loader task: the view loads for the window's size.
    virtual void prepare(MatchContext& match) = 0;
    // The window's new size in pixels, both non-zero.
    virtual void resize(int32_t width, int32_t height) = 0;
    // Play begins on the match camera; a side's target marker shows while a person at this
    // machine plays it.
    virtual void begin(MatchContext& match, std::array<bool, 2> localSides) = 0;
    // The match is gone: no scene view, the sun forgotten.
    virtual void end() = 0;
};

// A match not shown anywhere.
class NullWindow : public MatchWindow {
public:
    void prepare(MatchContext&) override {}
    void resize(int32_t, int32_t) override {}
    void begin(MatchContext&, std::array<bool, 2>) override {}
    void end() override {}
};
