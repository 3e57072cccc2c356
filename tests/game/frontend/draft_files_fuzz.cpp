// Reads arbitrary text the ways the draft reads its files: as a passive's effect, a game mode and
// a match into the tower-health, score-target, resource and lock readers; as a board, game mode or
// match into the zone count and name readers, as a global effect into the icon reader, and as the
// key bindings into the hot-key reader; as a layout into the
// skill tile's reader and into the draft screen's loading (layout and tile prototype), then
// switches the tile between its looks and unloads the screen. Runs in a folder of its own, where
// only the parts the screen needs resolve ("SpellList.xml", "Separator.xml" with
// "SeparatorText.xml", "SkillImage.xml", "Slot.xml"); layouts that would define other resources
// inline (GL ones among them) or reach files outside the folder are skipped.
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_manager.h"
#include "game/frontend/draft_files.h"
#include "game/frontend/draft_menu.h"
#include "game/frontend/draft_passives.h"
#include "game/match/game_profile.h"
#include "game/player/player_profile.h"
#include "game/presentation/ui_skill_button.h"
#include "tests/support/fuzz_layout_filter.h"
#include "tests/support/temp_dir.h"

#include <tinyxml2.h>

#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// The classes a layout may define inline here: none of them needs a GL context.
constexpr std::string_view kInlineClasses[] = {"UIComponent", "UIStdComponent", "UIButton",      "UICheckbox",
                                               "UIContainer", "UIFrame",        "UITextComponent", "UISkillButton"};

bool usable(const tinyxml2::XMLElement* e) { return tq::test::usableLayout(e, kInlineClasses); }

const tq::test::TempDir& ownFolder() {
    static const tq::test::TempDir folder;
    return folder;
}

// Moves into the folder, holding the parts that references may reach.
bool enterOwnFolder() {
    const tq::test::TempDir& folder = ownFolder();
    folder.write("SpellList.xml", R"(<component rid="UIContainer"><name>DraftMenu_SpellList</name>
        <mask width="100" height="40"/></component>)");
    folder.write("Separator.xml", R"(<component rid="UICheckbox"><name>DraftMenu_Separator</name>
        <child rid="file://SeparatorText.xml"/></component>)");
    folder.write("SeparatorText.xml", R"(<component rid="UITextComponent"><name>Draftmenu_SeparatorText</name>
        </component>)");
    folder.write("SkillImage.xml", R"(<component rid="UIStdComponent"><name>SpellBook_SkillImage</name></component>)");
    folder.write("Slot.xml", R"(<component rid="UISkillButton"><name>DraftMenu_DraftSlot</name>
        <mask width="10" height="10"/></component>)");
    std::filesystem::current_path(folder.path());
    return true;
}

void readAsDraftFiles(const tinyxml2::XMLElement* root) {
    for (const int32_t mode : {0, 1, 4})
        (void)addTowerHealth(INT32_MAX - 1, towerHealthBonus(root, mode));
    if (const std::optional<float> target = scoreTarget(root))
        for (const int32_t stored : {INT32_MIN, 12, INT32_MAX})
            (void)scaledTowerHealth(stored, *target);
    std::array<float, 4> resources{};
    addResourceBonus(root, resources);
    std::vector<int32_t> locked;
    appendLockedSkills(root, locked);
    (void)boardZoneCount(root);
    (void)rootName(root);
    (void)effectIconId(root);
    for (const HintInputs inputs : {HintInputs::Keys, HintInputs::PadGlyphs})
        for (const char* action : {"Skill0_Player1", "Skill11_Player2", ""})
            (void)actionKeys(root, action, inputs);
}

void readAsTile(const tinyxml2::XMLElement* root, tq::ResourceManager& manager) {
    UISkillButton tile;
    tile.readXml(root, &manager);
    std::unique_ptr<UISkillButton> copy(static_cast<UISkillButton*>(tile.clone()));
    for (const int32_t group : {0, 19, UISkillButton::kNoCooldownGroup})
        copy->setSkill(1203, 5, group);
    copy->showUnknown();
    copy->showClue();
    copy->setLocked(true);
    (void)copy->isLocked();
    copy->setLocked(false);
    copy->setIconVisible(true);
    copy->showName(true, false);
    copy->clearLook();
}

void loadAsDraft(std::string_view text, tq::ResourceManager& manager) {
    const tq::test::TempDir& folder = ownFolder();
    tq::UIManager ui;
    tq::MessageBus bus;
    tq::InputActionDispatcher actions;
    PlayerProfile player;
    PlayerProfile* current = &player;
    GameProfile match;
    std::atomic<tq::StringTable*> strings{nullptr};
    FrontEndSystem* system = nullptr;
    GameModule* module = nullptr;
    DraftMenu draft(MenuServices{.resources = manager,
                                 .ui = ui,
                                 .actions = actions,
                                 .bus = bus,
                                 .strings = strings,
                                 .currentProfile = current,
                                 .system = system,
                                 .match = module});
    // Two files, as the screen owns its layout and its prototype apart.
    draft.layoutPath = folder.write("Layout.xml", text);
    draft.skillButtonPath = folder.write("Tile.xml", text);
    if (draft.load(match))
        draft.unload();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool inFolder = enterOwnFolder();
    (void)inFolder;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !document.RootElement())
        return 0;
    readAsDraftFiles(document.RootElement());
    if (!usable(document.RootElement()))
        return 0;
    tq::ResourceManager manager;
    readAsTile(document.RootElement(), manager);
    loadAsDraft(text, manager);
    return 0;
}
