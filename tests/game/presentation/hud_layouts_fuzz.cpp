// Offers arbitrary bytes as the layout of a side's effect row, skill button, skill bar and target
// marker, read with an OpenGL context current (their parts make GL objects), then driven as a
// match drives them: effects stacked and removed, the bar set up over a side's skills with its
// rates, highlights and hot keys, the marker sized and placed, each drawn. Whatever the layout
// lacks, nothing crashes. Without a display nothing runs.
#include "engine/animation/tween_manager.h"
#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/platform/offscreen_gl_context.h"
#include "engine/ui/ui_std_component.h"
#include "game/presentation/hud_buff_bar.h"
#include "game/presentation/hud_skill_bar.h"
#include "game/presentation/hud_skill_button.h"
#include "game/presentation/hud_target.h"
#include "game/rules/effect.h"
#include "game/rules/match_context.h"
#include "game/rules/match_presentation.h"

#include <tinyxml2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

namespace {

// What every input shares, for the process's life: the context, published services and a match
// whose effects the rows show.
struct FuzzSetUp {
    FuzzSetUp() {
        tq::setLogSink([](std::string_view) {});
        tq::MessageBus::global = &bus;
        tq::TweenManager::global = &tweens;
        tq::StringTable::current = &strings;
    }

    tq::OffscreenGlContext context;
    tq::ResourceManager manager;
    tq::GameClock clock;
    tq::MessageBus bus{clock};
    tq::TweenManager tweens{clock};
    tq::StringTable strings;
    NullPresentation presentation;
    MatchContext match{{.clock = clock, .bus = bus, .tweens = &tweens, .resources = &manager, .presentation = &presentation}};
};

std::unique_ptr<Effect> effectOf(MatchContext& match, uint32_t icon, double duration, int side) {
    auto made = std::make_unique<Effect>(match, 1, static_cast<int32_t>(icon), Variant::Basic);
    made->iconId = icon;
    made->duration = duration;
    made->endTime = duration;
    made->owner = match.player(side);
    return made;
}

void driveRow(FuzzSetUp& setUp, UIBuffBar& row) {
    std::array<std::unique_ptr<Effect>, 4> effects = {effectOf(setUp.match, 5, 7.6, 1), effectOf(setUp.match, 5, -1, 2),
                                                      effectOf(setUp.match, 7, 12, 2), effectOf(setUp.match, 0, 3, 1)};
    for (auto& effect : effects)
        row.addEffect(*effect);
    row.draw();
    row.removeEffect(*effects[0]);
    row.removeEffect(*effects[2]);
    row.draw();
    row.clear();
}

void driveButton(UIGameSkillButton& button) {
    button.setupSkill({.side = 2, .slot = 1, .skillKey = 403}, {});
    button.setRadial(0.5f);
    button.setProgress(2.5f);
    button.showReady();
    button.showNotReady();
    button.select(3);
    button.hideTooltip();
    button.draw();
}

void driveBar(FuzzSetUp& setUp, UISkillBar& bar) {
    bar.setup({.side = 2, .skills = {{true, 101, false}, {}, {true, 403, true}}}, {});
    bar.setResourceTexts(1.5f, 2, 0.25f, 10);
    bar.showGlobalEffect(5, "@GE_0005_Description@");
    bar.highlightSelection(2, true, false, true);
    bar.highlightSelection(40, false, true, false);
    bar.endButtonInteraction(0);
    bar.endAllInteractions();
    bar.refreshHotkeyTexts(true, false, {});
    if (bar.buffBar)
        driveRow(setUp, *bar.buffBar);
    bar.drawTree();
}

void driveMarker(HUDTarget& marker) {
    marker.setSize(0.2f, 0.1f);
    marker.setState(true, 1);
    marker.setGamepad(true);
    marker.placeAt({0.5f, 0.5f, 0});
    marker.draw();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FuzzSetUp* const setUp = new FuzzSetUp;
    if (!setUp->context.ok())
        return 0;
    tinyxml2::XMLDocument doc;
    if (doc.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS || !doc.RootElement())
        return 0;
    const tinyxml2::XMLElement* root = doc.RootElement();
    {
        auto row = std::make_unique<UIBuffBar>();
        if (row->readXml(root, &setUp->manager) == tq::ResourceState::Loaded)
            driveRow(*setUp, *row);
    }
    {
        auto button = std::make_unique<UIGameSkillButton>();
        if (button->readXml(root, &setUp->manager) == tq::ResourceState::Loaded)
            driveButton(*button);
    }
    {
        auto bar = std::make_unique<UISkillBar>();
        if (bar->readXml(root, &setUp->manager) == tq::ResourceState::Loaded)
            driveBar(*setUp, *bar);
    }
    {
        auto marker = std::make_unique<HUDTarget>();
        if (marker->readXml(root, &setUp->manager) == tq::ResourceState::Loaded)
            driveMarker(*marker);
    }
    setUp->tweens.update();
    setUp->bus.pump();
    setUp->manager.clear();
    return 0;
}
