#pragma once

#include "engine/ui/ui_manager.h"
#include "tools/lookbook/scene.h"

#include <string>

namespace tq {
class StringTable;
class UIComponent;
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

    UIManager ui_;

private:
    UIManager* previousUi_ = nullptr;
    StringTable* previousStrings_ = nullptr;
};

} // namespace tq::lookbook
