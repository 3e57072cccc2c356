#pragma once

#include "engine/animation/tween_task.h"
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
    // The opening camera move: seconds, the zoom it starts from (times the board's) and how far
    // above the board's height it starts.
    static constexpr float kOpeningSeconds = 3.0f;
    static constexpr float kOpeningZoom = 1.25f;
    static constexpr float kOpeningRise = 2.0f;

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
    void finishScenery(MatchContext& match);
    // The camera comes down from above, zoomed out, to where the board places it.
    void openCamera(MatchContext& match);

    Settings settings_;
    tq::SceneViewManager* sceneViews_;
    MatchContext* match_ = nullptr;
    MatchView view_;
    tq::TweenTask<float> zoomTween_;
    tq::TweenTask<float> riseTween_;
    bool shown_ = false;
};
