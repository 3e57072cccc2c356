#pragma once

#include "engine/core/vector.h"
#include "engine/scene/world_area.h"

#include <cstdint>

namespace tq {
class Transform;
}

// The pieces of a lane a board hangs into the world: the path always, the flag on a capturable
// lane, the marker on every lane but the first.
struct LanePieces {
    bool flag = false;
    bool marker = false;
};

// What a lane shows: the stone path of its capture progress, the flag of its owner, the message
// of a change of hands and the stone marker at its start. The lane drives it through this
// interface; the match presentation makes it for every lane the board builds
// (MatchPresentation::makeLaneLooks). Game thread only.
class LaneLooks {
public:
    virtual ~LaneLooks() = default;

    // The path shows the capture fraction, -1 (side 1) to 1 (side 2), dimmed when neutral.
    virtual void setCapture(float fraction, bool neutral) = 0;
    virtual void mutePath(bool muted) = 0;
    virtual void muteFlag(bool muted) = 0;
    // The flag's side, 0 for its neutral look.
    virtual void showSide(int side) = 0;
    // The change-of-hands message enters at x and stays until that match time.
    virtual void enterMessage(float x, double until) = 0;
    // The message, if showing, leaves at once: the lane starts a match.
    virtual void withdrawMessage() {}
    // The marker's picture, 0 to 23.
    virtual void setMarkerPicture(uint32_t picture) = 0;
    // Loads the marker (when it has none yet: the night's pictures or the day's) at the lane's
    // start, showing its picture, and the change-of-hands message anew.
    virtual void loadLooks(bool night) = 0;
    // The marker takes the scenery's hue, saturation and lightness ("HueSatLight").
    virtual void tintMarker(const tq::Vector3& /*hueSatLight*/) {}
    // Hangs the pieces under the board's frames (path, banner and stone) and adds their entities to
    // the world's "General" group.
    virtual void place(tq::Transform& pathFrame, tq::Transform& bannerFrame, tq::Transform& stoneFrame,
                       tq::WorldArea::VisibilityGroup& general, LanePieces pieces) = 0;
};

// A lane that shows nothing.
class NullLaneLooks : public LaneLooks {
public:
    void setCapture(float, bool) override {}
    void mutePath(bool) override {}
    void muteFlag(bool) override {}
    void showSide(int) override {}
    void enterMessage(float, double) override {}
    void setMarkerPicture(uint32_t) override {}
    void loadLooks(bool) override {}
    void place(tq::Transform&, tq::Transform&, tq::Transform&, tq::WorldArea::VisibilityGroup&, LanePieces) override {}
};
