#pragma once

#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/render/transform_state.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "tools/lookbook/scene.h"

#include <string>

namespace tq::lookbook {

// The interface as the front end draws it: a UI manager of its own over the stage's resources,
// its root fitted to the picture, the English strings current. The manager and the table are
// published while the scene lives.
class InterfaceScene : public Scene {
public:
    static constexpr float kDesignAspect = 16.0f / 9.0f;
    static constexpr const char* kStringsPath = "data/strings/pc_en.xml";

    ~InterfaceScene() override {
        ui_.shutDown();
        UIManager::global.store(previousUi_);
        StringTable::current.store(previousStrings_);
    }

    bool setUp(Stage& stage, std::string& why) override {
        previousUi_ = UIManager::global.exchange(&ui_);
        previousStrings_ = StringTable::current.exchange(resourceCast<StringTable>(stage.resources.get(kStringsPath)));
        ui_.root.transformState = resourceCast<TransformState>(stage.resources.get("data/shaderstates/transforms.txstate"));
        if (!ui_.root.transformState) {
            why = "no interface transform state";
            return false;
        }
        ui_.root.initView();
        ui_.designAspect = kDesignAspect;
        ui_.viewAspect = static_cast<float>(stage.width) / static_cast<float>(stage.height);
        ui_.root.setAspect(ui_.designAspect, ui_.viewAspect);
        return build(stage, why);
    }
    void frame(Stage&) override {}
    void draw(Stage&) override { ui_.update(); }

protected:
    virtual bool build(Stage& stage, std::string& why) = 0;
    // The layout, owned by the root from now on; null (with the reason) when it does not load.
    UIComponent* addLayout(Stage& stage, const char* path, std::string& why) {
        auto* layout = resourceCast<UIComponent>(stage.resources.get(path));
        if (!layout) {
            why = std::string("no layout ") + path;
            return nullptr;
        }
        layout->release();
        ui_.root.addChild(layout);
        return layout;
    }

    UIManager ui_;

private:
    UIManager* previousUi_ = nullptr;
    StringTable* previousStrings_ = nullptr;
};

} // namespace tq::lookbook
