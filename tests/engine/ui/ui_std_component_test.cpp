#include "engine/ui/ui_std_component.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_material.h"
#include "engine/render/property_bind.h"
#include "engine/ui/ui_button.h"
#include "engine/ui/ui_checkbox.h"
#include "engine/ui/ui_mask.h"
#include "engine/ui/ui_messages.h"
#include "engine/ui/ui_pointer.h"
#include "engine/ui/ui_progress_bar.h"
#include "engine/ui/ui_soft_pointer.h"
#include "engine/ui/ui_states.h"
#include "tests/engine/ui/ui_test_tree.h"
#include "tests/support/scoped_global_bus.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using tq::GLMaterial;
using tq::UIButton;
using tq::UICheckbox;
using tq::UIComponent;
using tq::UIProgressBar;
using tq::UIStdComponent;
using tq::Vector3;
namespace state = tq::ui_state;
namespace flags = tq::ui_interaction;

// An inline material without a shader (no GL needed) that holds the properties the interface
// sets, and a mark telling the materials apart.
std::string material(float mark) {
    return "rid=\"GLMaterial\"><uniforms>float mark = " + std::to_string(mark) +
           "; float transparency = 0; vec3 HueSatLight = 0, 0, 0; float progress = 1</uniforms>";
}

template <class T>
T propertyOf(const GLMaterial* m, tq::NameId id) {
    tq::PropertyBase* p = m ? m->findProperty(id) : nullptr;
    const auto* typed = p ? p->as<T>() : nullptr;
    return typed ? typed->value() : T{};
}

float markOf(const GLMaterial* m) { return propertyOf<float>(m, tq::hashString("mark")); }

// A bus, a tween manager on a driven channel 5, and layouts read from text.
class UIStdComponentTest : public testing::Test {
protected:
    void SetUp() override {
        tq::TweenManager::global = &tweens;
        setTime(0.0);
        tweens.update();
        subscription = bus.subscribe(tq::ui_message::kOnChecked, tq::kAnySender, [this](const tq::Message& m) {
            checked.push_back(m.payload[8]);
            return true;
        });
        downs = bus.subscribe(tq::ui_message::kOnPointerDown, tq::kAnySender, [this](const tq::Message&) {
            ++pointerDowns;
            return true;
        });
    }
    void TearDown() override {
        tq::TweenManager::global = nullptr;
    }

    void setTime(double seconds) {
        tq::ClockChannel& channel = tq::GameClock::instance().channels[5];
        channel.time.store(seconds);
        channel.timeF = static_cast<float>(seconds);
    }
    void stepAt(double seconds) {
        setTime(seconds);
        tweens.update();
    }
    // A component of the class read from the element's body (its rid is added).
    template <class T>
    std::unique_ptr<T> read(const std::string& body) {
        tinyxml2::XMLDocument doc;
        const std::string xml = "<c rid=\"" + std::string(T::kTypeName) + "\">" + body + "</c>";
        EXPECT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS) << xml;
        auto c = std::make_unique<T>();
        EXPECT_EQ(c->loadFromXml(doc.RootElement(), &manager), tq::ResourceState::Loaded);
        return c;
    }
    std::string pictureStates() {
        return "<states><idle " + material(1) + "</idle><active " + material(2) + "</active><hold " + material(3) +
               "</hold></states>";
    }
    std::string checkboxStates() {
        return "<states><unchecked-idle " + material(10) + "</unchecked-idle><unchecked-active " + material(11) +
               "</unchecked-active><checked-idle " + material(20) + "</checked-idle><checked_hold " + material(22) +
               "</checked_hold><half-checked-idle " + material(30) + "</half-checked-idle></states>";
    }

    tq::ResourceManager manager;
    tq::MessageBus bus;
    tq::test::ScopedGlobalBus published{&bus};
    tq::TweenManager tweens;
    tq::Subscription subscription;
    tq::Subscription downs;
    std::vector<int> checked;
    int pointerDowns = 0;
    tq::UIPointer pointer;
};

TEST_F(UIStdComponentTest, StatesShowTheirImages) {
    // Only "idle" and "active": a press asks for "hold", which changes nothing but still reports.
    {
        auto c = read<UIStdComponent>("<states><idle " + material(1) + "</idle><active " + material(2) +
                                      "</active></states>");
        EXPECT_EQ(markOf(c->currentImage), 1.0f);
        c->onPointerIn(&pointer);
        EXPECT_EQ(markOf(c->currentImage), 2.0f);
        c->onPointerDown(&pointer, 0);
        EXPECT_EQ(markOf(c->currentImage), 2.0f);
        EXPECT_EQ(c->state, state::kActive);
        EXPECT_EQ(pointerDowns, 1);
        c->onPointerUp(&pointer, 0, true);
        c->onPointerOut(&pointer);
        EXPECT_EQ(c->state, state::kIdle);
    }
    // A state without an image tells no child.
    {
        auto c = read<UIStdComponent>(pictureStates());
        auto* child = new tq::test::Recorder;
        c->addChild(child);
        c->setStateByName("missing");
        EXPECT_TRUE(child->stateChanges.empty());
        EXPECT_EQ(c->state, state::kIdle);
        c->setState(state::kHold);
        EXPECT_EQ(child->stateChanges, (tq::test::Recorder::StateChanges{{state::kIdle, state::kHold}}));
    }
    // An alias before its target adds nothing; one after shares the image.
    {
        auto c = read<UIStdComponent>("<states><hold alias=\"active\"/><active " + material(2) +
                                      "</active><idle alias=\"active\"/></states>");
        EXPECT_FALSE(c->stateImages.contains(state::kHold));
        EXPECT_EQ(c->stateImages.find(state::kIdle), c->stateImages.find(state::kActive));
    }
    // With auto off only explicit changes switch the image.
    {
        auto c = read<UIStdComponent>("<states auto=\"false\"><idle " + material(1) + "</idle><active " + material(2) +
                                      "</active></states>");
        c->onPointerIn(&pointer);
        EXPECT_EQ(markOf(c->currentImage), 1.0f);
        c->setState(state::kActive);
        EXPECT_EQ(markOf(c->currentImage), 2.0f);
    }
}

TEST_F(UIStdComponentTest, AlphaAndColourReachTheCurrentImage) {
    auto c = read<UIStdComponent>(pictureStates());
    c->setAlpha(0.25f, true);
    c->setHSL({0, -1, 0}, true);
    EXPECT_EQ(propertyOf<float>(c->currentImage, state::kTransparency), 0.75f);
    // A switch carries both over at once, without propagation.
    c->setState(state::kActive);
    EXPECT_EQ(propertyOf<float>(c->currentImage, state::kTransparency), 0.75f);
    EXPECT_EQ(propertyOf<Vector3>(c->currentImage, state::kHueSatLight), (Vector3{0, -1, 0}));
    EXPECT_FALSE(c->alphaToChildren);
    // Drawing without an image draws nothing (no GL is touched).
    UIStdComponent bare;
    bare.draw();
}

TEST_F(UIStdComponentTest, ClassesRegisterAndCastByFamily) {
    struct Case {
        const char* name;
        tq::TypeId id;
    };
    const Case cases[] = {
        {"UIComponent", UIComponent::kTypeId},     {"UIStdComponent", UIStdComponent::kTypeId},
        {"UIButton", UIButton::kTypeId},           {"UICheckbox", UICheckbox::kTypeId},
        {"UIProgressBar", UIProgressBar::kTypeId}, {"UIMask", tq::UIMask::kTypeId},
        {"UISoftPointer", tq::UISoftPointer::kTypeId},
    };
    tq::ResourceTypeRegistry& registry = tq::ResourceTypeRegistry::instance();
    for (const Case& c : cases) {
        EXPECT_EQ(registry.typeIdOf(c.name), c.id) << c.name;
        EXPECT_EQ(c.id, tq::hashTypeName(c.name)) << c.name;
        std::unique_ptr<tq::Resource> made(registry.createById(c.id));
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_EQ(made->typeId(), c.id) << c.name;
    }
    UIButton button;
    EXPECT_EQ(tq::componentCast<UIStdComponent>(&button), &button);
    EXPECT_EQ(tq::componentCast<UIComponent>(&button), &button);
    EXPECT_EQ(tq::componentCast<UICheckbox>(&button), nullptr);
    UICheckbox checkbox;
    EXPECT_EQ(tq::componentCast<UIButton>(&checkbox), nullptr);
    EXPECT_EQ(tq::componentCast<UIStdComponent>(&checkbox), &checkbox);
    // The first match decides: a plain component of the name hides a picture of it.
    UIComponent root;
    auto* plain = new UIComponent;
    plain->nameId = tq::hashString("Twin");
    auto* picture = new UIStdComponent;
    picture->nameId = tq::hashString("Twin");
    root.addChild(plain);
    root.addChild(picture);
    EXPECT_EQ(root.findByName<UIStdComponent>("Twin"), nullptr);
    EXPECT_EQ(root.findByName<UIComponent>("Twin"), plain);
}

TEST_F(UIStdComponentTest, RecolouredCopyLeavesItsSource) {
    auto source = read<UIButton>(pictureStates() + "<displacement x=\"2\" timeup=\"0.5\"/>");
    source->setState(state::kActive);
    std::unique_ptr<UIButton> copy(static_cast<UIButton*>(source->clone()));
    EXPECT_EQ(copy->typeId(), UIButton::kTypeId);
    EXPECT_EQ(copy->displacement.x, 2.0f);
    EXPECT_EQ(copy->timeUp, 0.5f);
    EXPECT_EQ(copy->state, state::kActive);
    EXPECT_EQ(markOf(copy->currentImage), 2.0f);
    EXPECT_NE(copy->currentImage, source->currentImage);
    copy->setHSL({0.5f, 0, 0}, false);
    EXPECT_EQ(propertyOf<Vector3>(copy->currentImage, state::kHueSatLight), (Vector3{0.5f, 0, 0}));
    EXPECT_EQ(propertyOf<Vector3>(source->currentImage, state::kHueSatLight), (Vector3{0, 0, 0}));
    EXPECT_TRUE(copy->pressTween.finished);
}

TEST_F(UIStdComponentTest, ButtonSlides) {
    // No displacement: the slide runs with a zero offset and the button stays.
    {
        auto b = read<UIButton>(pictureStates());
        b->onPointerDown(&pointer, 0);
        stepAt(0.1);
        b->onPointerUp(&pointer, 0, true);
        stepAt(0.5);
        EXPECT_EQ(b->localTransform.position, (Vector3{0, 0, 0}));
        EXPECT_EQ(pointerDowns, 1);
    }
    // Released 0.05 s into the 0.2 s slide out: back from where it stood over the whole 0.2 s up.
    {
        setTime(1.0);
        auto b = read<UIButton>(pictureStates() + R"(<displacement x="1" y="-2"/>)");
        b->onPointerDown(&pointer, 0);
        stepAt(1.05);
        const float out = b->localTransform.position.x;
        EXPECT_GT(out, 0.0f);
        EXPECT_LT(out, 1.0f);
        EXPECT_NEAR(b->localTransform.position.y, -2 * out, 1e-5f);
        b->onPointerUp(&pointer, 0, true);
        stepAt(1.15);
        EXPECT_GT(b->localTransform.position.x, 0.0f);
        stepAt(1.25);
        EXPECT_NEAR(b->localTransform.position.x, 0.0f, 1e-6f);
        EXPECT_NEAR(b->localTransform.position.y, 0.0f, 1e-6f);
    }
    // The press animation plays once however often it is asked for while it runs.
    {
        setTime(2.0);
        auto b = read<UIButton>(pictureStates() + R"(<displacement x="1" timedown="0.1"/>)");
        b->playPressAnimation();
        stepAt(2.05);
        b->playPressAnimation();
        stepAt(2.1);
        EXPECT_NEAR(b->localTransform.position.x, 1.0f, 1e-5f);
        stepAt(2.21);
        EXPECT_NEAR(b->localTransform.position.x, 0.0f, 1e-5f);
        EXPECT_TRUE(b->pressTween.finished);
    }
}

TEST_F(UIStdComponentTest, CheckboxToggles) {
    // Loading announces "unchecked" once, and shows the unchecked family.
    auto c = read<UICheckbox>(checkboxStates());
    EXPECT_EQ(checked, (std::vector<int>{0}));
    EXPECT_EQ(markOf(c->currentImage), 10.0f);
    EXPECT_EQ(c->rememberedState, state::kIdle);
    // A click released inside checks it; one released outside does nothing.
    c->onPointerDown(&pointer, 0);
    c->onPointerUp(&pointer, 0, true);
    EXPECT_EQ(c->checkValue, 1);
    EXPECT_EQ(markOf(c->currentImage), 20.0f);
    c->onPointerDown(&pointer, 0);
    c->onPointerUp(&pointer, 0, false);
    EXPECT_EQ(c->checkValue, 1);
    EXPECT_EQ(checked, (std::vector<int>{0, 1}));
    // Half-checked stays so, and still announces.
    c->checkValue = 2;
    c->onPointerDown(&pointer, 0);
    c->onPointerUp(&pointer, 0, true);
    EXPECT_EQ(c->checkValue, 2);
    EXPECT_EQ(markOf(c->currentImage), 30.0f);
    EXPECT_EQ(checked.back(), 2);
    // Toggling on press and on release: a click toggles twice.
    {
        checked.clear();
        auto both = read<UICheckbox>(R"(<keyfilter down="true" up="true"/>)" + checkboxStates());
        both->onPointerDown(&pointer, 0);
        both->onPointerUp(&pointer, 0, true);
        EXPECT_EQ(both->checkValue, 0);
        EXPECT_EQ(checked, (std::vector<int>{0, 1, 0}));
    }
    // A focus or hot-key press that emulates the pointer toggles once.
    for (const tq::UIInteractionFlags emulation : {flags::kPointerEmulationFocus, flags::kPointerEmulationHotKey}) {
        auto e = read<UICheckbox>(checkboxStates());
        e->interaction |= emulation;
        if (emulation == flags::kPointerEmulationFocus)
            e->onFocusPress(&pointer, 0);
        else
            e->onHotKeyPress(&pointer, 0, true);
        EXPECT_EQ(e->checkValue, 1);
    }
}

TEST_F(UIStdComponentTest, CheckboxWithoutAnUncheckedIdleImage) {
    auto c = read<UICheckbox>("<states><checked-idle " + material(20) + "</checked-idle></states>");
    EXPECT_EQ(c->rememberedState, 0u);
    EXPECT_EQ(c->currentImage, nullptr);
    // Its remembered state changes nothing until the pointer logic asks for a state again.
    c->toggle();
    EXPECT_EQ(c->currentImage, nullptr);
    c->setState(state::kIdle);
    EXPECT_EQ(markOf(c->currentImage), 20.0f);
    EXPECT_EQ(c->rememberedState, state::kIdle);
}

TEST_F(UIStdComponentTest, CheckboxReadOnAnotherThreadAnnouncesNothing) {
    std::unique_ptr<UICheckbox> loaded;
    std::thread loader([&] { loaded = read<UICheckbox>(checkboxStates()); });
    loader.join();
    ASSERT_NE(loaded, nullptr);
    EXPECT_TRUE(checked.empty());
    EXPECT_EQ(markOf(loaded->currentImage), 10.0f);
    // Toggles still send at once.
    loaded->toggle();
    EXPECT_EQ(checked, (std::vector<int>{1}));
}

TEST_F(UIStdComponentTest, ProgressBarKeepsItsValueWithinItsBounds) {
    auto bar = read<UIProgressBar>("<states><idle " + material(1) + "</idle></states><progress min=\"0\" max=\"10\"/>");
    const auto shown = [&] { return propertyOf<float>(bar->currentImage, state::kProgress); };
    // Without "start" the value it had (0) is shown.
    EXPECT_EQ(bar->value, 0.0f);
    EXPECT_EQ(shown(), 0.0f);
    struct Case {
        float given, stored, fraction;
    };
    for (const Case& c : {Case{12, 10, 1}, Case{-3, 0, 0}, Case{2.5f, 2.5f, 0.25f}}) {
        bar->setProgress(c.given);
        EXPECT_EQ(bar->value, c.stored) << c.given;
        EXPECT_EQ(shown(), c.fraction) << c.given;
    }
    // New bounds re-normalise the same value.
    bar->maximum = 5;
    bar->setProgress(bar->value);
    EXPECT_EQ(bar->value, 2.5f);
    EXPECT_EQ(shown(), 0.5f);
    // Equal bounds show an empty bar.
    bar->minimum = bar->maximum = 5;
    bar->setProgress(7);
    EXPECT_EQ(bar->value, 5.0f);
    EXPECT_EQ(shown(), 0.0f);
    // A copy keeps the bounds, not the value.
    bar->minimum = 1;
    bar->maximum = 9;
    bar->setProgress(4);
    std::unique_ptr<UIProgressBar> copy(static_cast<UIProgressBar*>(bar->clone()));
    EXPECT_EQ(copy->maximum, 9.0f);
    EXPECT_EQ(copy->value, 0.0f);
}

} // namespace
