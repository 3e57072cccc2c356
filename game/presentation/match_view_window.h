#pragma once

#include "game/presentation/match_view.h"
#include "game/rules/match_window.h"

#include <functional>

namespace tq {
class SceneViewManager;
}

// The window's body of a match shown on screen: it owns the match view, loads it when a match
// is prepared (with the settings of that moment), keeps the match camera's aspect and the view's
// targets to the window's size, and keeps one scene view on the match camera while play runs.
// Game thread only, with the GL context current.
class MatchViewWindow : public MatchWindow {
public:
    // The view's resources, transform state, world, window size and video settings, read at
    // each prepare.
    using Settings = std::function<MatchViewDef()>;

    MatchViewWindow(Settings settings, tq::SceneViewManager* sceneViews);

    void prepare(MatchContext& match) override;
    void resize(int32_t width, int32_t height) override;
    void begin(MatchContext& match, std::array<bool, 2> localSides) override;
    void end() override;

    MatchView& view() { return view_; }
    // Whether a match was prepared and not ended since: then the view is loaded.
    bool shown() const { return shown_; }

private:
    void fitCamera(uint32_t width, uint32_t height);

    Settings settings_;
    tq::SceneViewManager* sceneViews_;
    MatchContext* match_ = nullptr;
    MatchView view_;
    bool shown_ = false;
};
