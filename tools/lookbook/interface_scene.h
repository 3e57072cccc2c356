#pragma once

#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "tools/lookbook/scene.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tq {
class UISoftPointer;
} // namespace tq

namespace tq::lookbook {

// The interface as the front end draws it: a UI manager of its own over the stage's resources,
// its root fitted to the picture, the English strings current. The manager and the table are
// published while the scene lives.
class InterfaceScene : public Scene {
public:
    ~InterfaceScene() override;

    bool setUp(Stage& stage, std::string& why) override;
    void frame(Stage&) override {}
    void draw(Stage&) override { ui_.update(); }

protected:
    virtual bool build(Stage& stage, std::string& why) = 0;
    // The layout, owned by the root from now on; null (with the reason) when it does not load.
    UIComponent* addLayout(Stage& stage, const char* path, std::string& why);
    // Draws the pointer's current face at the point of the view (0 to 1, y up), as the UI manager
    // would.
    void drawPointerAt(UISoftPointer& pointer, float x, float y);

    UIManager ui_;

private:
    UIManager* previousUi_ = nullptr;
    StringTable* previousStrings_ = nullptr;
};

// A scene of the interface drawn at its first frame.
template <class Made>
SceneEntry firstFrameEntry(std::string name, std::string line, std::vector<Probe> probes) {
    return {std::move(name), std::move(line), 1, {"the first frame", 1}, std::move(probes),
            [] { return std::make_unique<Made>(); }};
}

} // namespace tq::lookbook
