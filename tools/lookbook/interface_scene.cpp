/*
 * Puts a scene's own UI manager and string table into two program-wide pointers, fits the
 * interface root to the stage's picture, then lets the derived scene build. Layouts added during
 * the build hang under that root. The earlier pointers return on destruction, so overlapping
 * scenes must end in the reverse order of their set-up.
 */
#include "tools/lookbook/interface_scene.h"

#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/render/transform_state.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_soft_pointer.h"
#include "game/player/run_time_tokens.h"

namespace tq::lookbook {
namespace {

constexpr float kDesignAspect = 16.0f / 9.0f;
constexpr const char* kStringsPath = "data/strings/pc_en.xml";

} // namespace

// A derived scene's members are already gone here, while the manager and strings stay current
// until the shutdown is over.
InterfaceScene::~InterfaceScene() {
    ui_.shutDown();
    UIManager::global.store(previousUi_);
    StringTable::current.store(previousStrings_);
}

bool InterfaceScene::setUp(Stage& stage, std::string& why) {
    previousUi_ = UIManager::global.exchange(&ui_);
    auto* strings = resourceCast<StringTable>(stage.resources.get(kStringsPath));
    // As the game does when it puts a language's table in place: the layouts' texts of values
    // written while the game runs show nothing rather than their bare tokens.
    if (strings)
        seedRunTimeTokens(*strings);
    // A missing table does not stop the scene: null becomes current, so builds must check before
    // using it.
    previousStrings_ = StringTable::current.exchange(strings);
    ui_.root.transformState = resourceCast<TransformState>(stage.resources.get("data/shaderstates/transforms.txstate"));
    // Failing here leaves both pointers switched; the destructor puts them back.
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

UIComponent* InterfaceScene::addLayout(Stage& stage, const char* path, std::string& why) {
    auto* layout = resourceCast<UIComponent>(stage.resources.get(path));
    if (!layout) {
        why = std::string("no layout ") + path;
        return nullptr;
    }
    layout->release();
    ui_.root.addChild(layout);
    return layout;
}

void InterfaceScene::drawPointerAt(UISoftPointer& pointer, float x, float y) {
    pointer.visible = true;
    // A 16:9 view gives a scale of about 1.78 by 1, a 4:3 view 1.33 by 0.75.
    pointer.transform.scale = {ui_.viewAspect, ui_.viewAspect / ui_.designAspect, 1};
    pointer.position = ui_.viewPosition(x, y);
    ++pointer.transform.version;
    pointer.drawPointer();
}

} // namespace tq::lookbook
