#pragma once

#include "engine/core/transform.h"
#include "engine/ui/ui_component.h"
#include "game/rules/skill_bar_view.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace tq {
struct ClockChannel;
class UIStdComponent;
class UITextComponent;
} // namespace tq

// A row of effect icons on a side's skill bar, for its buffs ("BuffBar") or its debuffs
// ("DebuffBar"): one icon per icon id stacking up to ten running effects, each drawn with the
// sweep of its earliest-ending effect, a countdown digit in its last ten seconds and its stack
// count. All icons are drawn through one prototype icon moved from place to place, and the digits
// are laid out once, so nothing is laid out or allocated per frame.
//
// XML after the component's: "icons" {"interspace", "leftStack", "debuff"}; the descendant
// "BuffBar_ProtoIcon" with its "_Timer" and "_Counter" texts is required: without them one log
// line names the layout and the part, and the bar shows no icons. Game thread only; read on a
// loader task.
class UIBuffBar : public tq::UIComponent, public BuffBarView {
    TQ_RESOURCE_CLASS(UIBuffBar)

    static constexpr size_t kMaxStack = 10;

    struct Entry {
        const Effect* effect = nullptr;
        double start = 0;
        // Negative: no end.
        double end = 0;
        double duration = 0;
    };
    struct Icon {
        tq::Transform transform;
        uint32_t iconId = 0;
        std::array<Entry, kMaxStack> entries{};
        size_t count = 0;
        bool mirrored = false;
    };

    std::vector<Icon> icons;
    tq::Transform firstIconTransform;
    // +1, or -1 with "leftStack".
    float stackDirection = 1;
    float interspace = 0;
    bool isDebuffBar = false;
    tq::UIStdComponent* protoIcon = nullptr;
    std::array<tq::UITextComponent*, 10> timerDigits{};
    std::array<tq::UITextComponent*, 10> counterDigits{};

    UIBuffBar() = default;
    UIBuffBar(const UIBuffBar& other);
    ~UIBuffBar() override;
    tq::Resource* clone() const override;
    bool isKindOf(tq::TypeId id) const override;
    void clear() override;
    tq::ResourceState readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) override;

    // 0 when nothing was added (no effect icon, or no prototype), 1 for a new icon, else the
    // icon's stack count (10 when it was already full).
    int addEffect(const Effect& effect) override;
    void removeEffect(const Effect& effect) override;
    // Draws the icons as they stand on the match clock (channel 7) of the effects' match (the
    // process's clock until an effect came).
    void draw() override;

private:
    void takePrototype(tq::UIStdComponent* proto);
    void relayout(size_t from);
    static const Entry* shownEntry(const Icon& icon, double now);
    void drawIcon(const Icon& icon, double now);
    void drawDigits(const Icon& icon, double now);

    std::unique_ptr<tq::UIStdComponent> ownedProto_;
    // A match may run on a clock of its own (the looks harness does).
    const tq::ClockChannel* matchChannel_ = nullptr;
};
