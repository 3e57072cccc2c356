// Reads arbitrary text as a layout through a resource manager, then places, refreshes, hits,
// clones and aligns what it read; reads it as a soft pointer too and switches its faces. Runs in
// a folder of its own, where only the two small layouts it writes resolve ("Knob.xml", and
// "Loop.xml", which holds itself); inputs that would define other resources inline (GL ones among
// them) or reach files outside the folder are skipped.
#include "engine/core/resource_manager.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_soft_pointer.h"
#include "tests/support/fuzz_layout_filter.h"
#include "tests/support/temp_dir.h"

#include <tinyxml2.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

namespace {

// The classes a layout may define inline here: none of them needs a GL context.
constexpr std::string_view kInlineClasses[] = {
    "UIComponent",   "UIMask",      "UISoftPointer", "UIStdComponent",  "UIButton",    "UICheckbox",
    "UIProgressBar", "UIContainer", "UIFrame",       "UITextComponent", "UIHotKeyFace"};

bool usable(const tinyxml2::XMLElement* e) { return tq::test::usableLayout(e, kInlineClasses); }

// Moves into a fresh folder holding the layouts that references may reach.
bool enterOwnFolder() {
    static const tq::test::TempDir folder;
    folder.write("Knob.xml", R"(<component rid="UIComponent"><name>Knob</name><mask width="10" height="10"/>
        <parentstates>open</parentstates></component>)");
    folder.write("Loop.xml", R"(<component rid="UIComponent"><child rid="file://Loop.xml"/>
        <child rid="file://Knob.xml"><name>Held</name></child></component>)");
    std::filesystem::current_path(folder.path());
    return true;
}

void exercise(tq::UIComponent& c) {
    c.refresh();
    tq::UIRect bounds;
    c.getBounds(bounds);
    for (const float x : {-1.0f, 0.0f, 0.5f, 1.0f})
        c.hitTest({x, x, 0}, ~0u, 0, 0);
    std::unique_ptr<tq::UIComponent> copy(static_cast<tq::UIComponent*>(c.clone()));
    for (const int code : {0, 1, 2}) {
        copy->alignX(code);
        copy->alignY(code);
    }
    tq::UIComponent::List list;
    copy->collectAll(list);
    copy->setStateByName("open");
    copy->invalidateHitCache();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool inFolder = enterOwnFolder();
    (void)inFolder;
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS ||
        !document.RootElement() || !usable(document.RootElement()))
        return 0;
    tq::ResourceManager manager;
    // As the root's class names it (a plain component for anything else).
    std::unique_ptr<tq::Resource> made(manager.provider()->createByName(document.RootElement()->Attribute("rid")
                                                                           ? document.RootElement()->Attribute("rid")
                                                                           : ""));
    auto* component = tq::componentCast<tq::UIComponent>(made.get());
    tq::UIComponent plain;
    if (!component)
        component = &plain;
    component->readXml(document.RootElement(), &manager);
    exercise(*component);
    // The same text as a soft pointer.
    tq::UISoftPointer pointer;
    pointer.readXml(document.RootElement(), &manager);
    for (const char* cursor : {"pointer", "grab", "default"}) {
        pointer.focusMode = !pointer.focusMode;
        pointer.setCursorByName(cursor, true);
        pointer.copyCursorFace(tq::hashString(cursor), tq::hashString("wait"));
        pointer.drawPointer();
    }
    return 0;
}
