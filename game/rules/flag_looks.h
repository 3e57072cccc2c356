#pragma once

#include <string_view>

// What a capture-mode flag shows and sounds: its appearing state ("enterstage"), the path it
// follows when taken ("to_exitstage"), and a random sound of its "Entry" or "Exit" list. The flag
// drives it through this interface; the match presentation makes it for each flag
// (MatchPresentation::makeFlagLooks), and for each goal, which only appears
// (MatchPresentation::makeGoalLooks). How long each state lasts is the flag's own table, so that a headless
// match times its flags as a windowed one does. Game thread only.
class FlagLooks {
public:
    virtual ~FlagLooks() = default;

    virtual void enterState(std::string_view state) = 0;
    virtual void followPath(std::string_view path) = 0;
    virtual void playSound(std::string_view list) = 0;
};

// A flag that shows and plays nothing.
class NullFlagLooks : public FlagLooks {
public:
    void enterState(std::string_view) override {}
    void followPath(std::string_view) override {}
    void playSound(std::string_view) override {}
};
