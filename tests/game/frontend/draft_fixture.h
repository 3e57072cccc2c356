#pragma once

#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "game/frontend/context_help_layer.h"
#include "game/frontend/draft_menu.h"
#include "game/match/game_profile.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/ui_skill_button.h"
#include "tests/support/interface_rig.h"
#include "tests/support/scoped_string_table.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace tq::test {

// One result of a recipe fixture, with the element and cooldown groups its strings give.
struct FixtureSkill {
    int32_t key = 0;
    const char* category = "Elemental";
    // 0 air, 1 water, 2 fire, 3 earth, 4 none.
    int32_t element = 4;
    int32_t group = 0;
    int32_t plusGroup = 0;
    // The skill whose "+" form this one gives, and the skill dressing this one.
    int32_t upgrade = 0;
    int32_t skin = 0;
};

// The draft on the suite's interface: the game's layouts and tiles over recipes the test chooses
// (the game's, or a fixture's), a player profile of the test's own as the current one, and the
// match being prepared.
class DraftGlTest : public InterfaceGlSuite {
protected:
    void SetUp() override {
        InterfaceGlSuite::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        rig_ = &rig();
        contextHelp_.reset(addContextHelpLayer(rig_->resources, rig_->ui.root));
        draft = std::make_unique<DraftMenu>(MenuServices{.resources = rig_->resources,
                                                         .ui = rig_->ui,
                                                         .actions = rig_->actions,
                                                         .bus = rig_->bus,
                                                         .strings = strings_,
                                                         .currentProfile = current,
                                                         .system = system_,
                                                         .match = match_});
    }
    void TearDown() override {
        draft.reset();
        contextHelp_.reset();
        useRecipes(nullptr);
        rig_ = nullptr;
    }

    // The recipes the draft finds under "QuorvyData" (null: none).
    void useRecipes(std::unique_ptr<QuorvyData> data) {
        if (recipes_)
            rig_->resources.release(recipes_.get());
        recipes_ = std::move(data);
        if (recipes_)
            rig_->resources.registerResource(recipes_.get(), QuorvyData::kResourceId, ResourceOwnership::Caller);
    }
    void useGameRecipes() { useRecipes(std::make_unique<QuorvyData>()); }
    // Recipes of the skills, each made of two ingredients that make nothing else; their element
    // and cooldown-group strings live in a table of their own.
    void useFixtureRecipes(const std::vector<FixtureSkill>& skills) {
        StringTable table;
        std::string body = "<quorvy>";
        for (const FixtureSkill& s : skills) {
            const std::string key = keyText(s.key);
            table.set("element" + key, elementToken(s.element));
            table.set("cooldownGroup" + key, groupName(s.group));
            table.set("cooldownGroup" + key + "+", groupName(s.plusGroup));
            body += "<recipie a=\"" + std::to_string(90000 + s.key) + "\" b=\"1\" result=\"" + std::to_string(s.key) +
                    "\" category=\"" + s.category + "\"";
            if (s.upgrade)
                body += " upgrade=\"" + std::to_string(s.upgrade) + "\"";
            if (s.skin)
                body += " skin=\"" + std::to_string(s.skin) + "\"";
            body += "/>";
        }
        body += "</quorvy>";
        const std::string path = folder.write("quorvy.xml", body);
        const ScopedStringTable scoped(&table);
        useRecipes(std::make_unique<QuorvyData>(path));
    }
    void know(std::initializer_list<int32_t> keys) {
        for (const int32_t key : keys)
            player.setKnownSkill(key, SkillNews::Seen, SkillLook::Plain);
    }
    // Loads the screen and enters it as the draft against the computer. A match that names no
    // global effect gets effect 0 (none), so that no offer covers the list.
    void open() {
        if (match.globalEffects.empty())
            match.globalEffects = {0};
        ASSERT_TRUE(draft->load(match));
        draft->enterSolo();
        rig_->frame();
    }
    UISkillButton* tile(int32_t key) { return recipes_ ? recipes_->record(key).button : nullptr; }
    std::vector<int32_t> listOrder() const {
        std::vector<int32_t> keys;
        for (const UISkillButton* button : draft->listButtons)
            keys.push_back(button->skillKey);
        return keys;
    }
    std::vector<int32_t> slots() const {
        std::vector<int32_t> keys;
        for (size_t i = 0; i < draft->usableSlots(); ++i)
            keys.push_back(draft->slotSkill(i));
        return keys;
    }

    // The text of a file of the game's draft layout ("data/ui/DraftMenu/").
    static std::string gameLayoutFile(const std::string& file) {
        std::ifstream in(std::filesystem::path(sourceDir()) / "data/ui/DraftMenu" / file);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // The draft's layout in a mirror of the game's data folder, whose files link to the game's but
    // for one file of the layout, which holds the text given; returns the mirror's layout path.
    // Each call makes a mirror of its own, as the resource manager keeps what it read.
    std::string layoutWith(const std::string& file, const std::string& text) {
        const std::filesystem::path data = std::filesystem::path(sourceDir()) / "data";
        const std::filesystem::path mirror = folder.path() / ("data" + std::to_string(++mirrors_));
        linkAllBut(data, mirror, "ui");
        linkAllBut(data / "ui", mirror / "ui", "DraftMenu");
        linkAllBut(data / "ui/DraftMenu", mirror / "ui/DraftMenu", file);
        std::ofstream(mirror / "ui/DraftMenu" / file) << text;
        return (mirror / "ui/DraftMenu/DraftMenu.xml").string();
    }

    static std::string keyText(int32_t key) {
        char text[16];
        std::snprintf(text, sizeof text, "%02d_%02d", key / 100, key % 100);
        return text;
    }
    static std::string elementToken(int32_t element) {
        const char* tokens[] = {"@AirElement@", "@WaterElement@", "@FireElement@", "@EarthElement@"};
        return element >= 0 && element < 4 ? tokens[element] : "none";
    }
    static std::string groupName(int32_t group) {
        const char* names[] = {"Elemental", "DoubleElemental", "SpecialElemental", "Potion", "Energy",
                               "Ghost", "PushSpell", "DistortionSpell", "LandscapeSpell", "PhysicsSpell",
                               "ProtectionSpell", "ElementalSpell", "TowerSpell", "ControlSpell", "DestructionSpell",
                               "Enchant", "Forest", "Buff", "Passive", "Skin"};
        return group >= 0 && group < 20 ? names[group] : "none";
    }

    TempDir folder;
    PlayerProfile player;
    PlayerProfile* current = &player;
    GameProfile match;
    std::unique_ptr<DraftMenu> draft;
    InterfaceRig* rig_ = nullptr;
    // The game's layer of the context help over the screens, as the lobby adds it.
    std::unique_ptr<tq::UIComponent> contextHelp_;

private:
    static void linkAllBut(const std::filesystem::path& from, const std::filesystem::path& to,
                           const std::string& except) {
        std::filesystem::create_directories(to);
        for (const auto& entry : std::filesystem::directory_iterator(from))
            if (entry.path().filename() != except)
                std::filesystem::create_symlink(entry.path(), to / entry.path().filename());
    }

    std::unique_ptr<QuorvyData> recipes_;
    int mirrors_ = 0;
    std::atomic<StringTable*> strings_{nullptr};
    FrontEndSystem* system_ = nullptr;
    GameModule* match_ = nullptr;
};

} // namespace tq::test
