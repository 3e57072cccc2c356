#pragma once

#include "engine/core/random.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/ui/ui_checkbox.h"
#include "engine/ui/ui_container.h"
#include "game/frontend/context_help_layer.h"
#include "game/frontend/spellbook.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "game/presentation/ui_skill_button.h"
#include "tests/support/achievements_rig.h"
#include "tests/support/interface_rig.h"
#include "tests/support/scoped_string_table.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace tq::test {

// One recipe of a fixture: the result, its ingredients (0: none), its own price as an ingredient,
// its category text, element (0 air .. 3 earth, -1 none) and cooldown group, and its relations.
struct SpellbookRecipe {
    int32_t result = 0;
    int32_t a = 0;
    int32_t b = 0;
    uint32_t price = 0;
    const char* category = "Elemental";
    int32_t element = -1;
    int32_t group = 0;
    int32_t upgrade = 0;
    int32_t skin = 0;
};

// The spellbook on the suite's interface, over the game's layout and tile, recipes the test writes
// and the current profile of an achievements rig (slot "Water", saving below a temporary folder,
// with the real achievements control). The rig's string table is current while a test runs.
class SpellbookGlTest : public InterfaceGlSuite {
protected:
    void SetUp() override {
        InterfaceGlSuite::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        ui = &rig();
        contextHelp_.reset(addContextHelpLayer(ui->resources, ui->ui.root));
        achievements = std::make_unique<AchievementsRig>(&ui->bus, &ui->resources);
        AchievementsControl::global = &achievements->control;
        book = std::make_unique<Spellbook>(MenuServices{.resources = ui->resources, .ui = ui->ui, .actions = ui->actions, .bus = ui->bus, .strings = tq::StringTable::current, .currentProfile = achievements->current, .system = kNoFrontEndSystem, .match = kNoMatchModule},
                                           [this] { return gain; });
        seedRandom(7);
    }
    void TearDown() override {
        book.reset();
        contextHelp_.reset();
        useRecipes(nullptr);
        if (achievements)
            player().waitForSave();
        AchievementsControl::global = nullptr;
        achievements.reset();
        ui = nullptr;
    }

    PlayerProfile& player() { return achievements->profile(); }

    void useRecipes(std::unique_ptr<QuorvyData> data) {
        if (recipes_)
            ui->resources.release(recipes_.get());
        recipes_ = std::move(data);
        if (recipes_)
            ui->resources.registerResource(recipes_.get(), QuorvyData::kResourceId, ResourceOwnership::Caller);
    }
    // The recipes, with the base price; elements and cooldown groups come from a table of their own.
    void useRecipes(const std::vector<SpellbookRecipe>& recipes, uint32_t basePrice = 0) {
        StringTable table;
        std::string body = "<quorvy><mixcost tier=\"0\" price=\"" + std::to_string(basePrice) + "\"/>";
        for (const SpellbookRecipe& r : recipes) {
            const std::string key = skillKeyText(r.result);
            const char* elements[] = {"@AirElement@", "@WaterElement@", "@FireElement@", "@EarthElement@"};
            table.set("element" + key, r.element >= 0 && r.element < 4 ? elements[r.element] : "none");
            const char* groups[] = {"Elemental", "DoubleElemental", "SpecialElemental", "Potion"};
            table.set("cooldownGroup" + key, groups[r.group % 4]);
            table.set("cooldownGroup" + key + "+", groups[(r.group + 1) % 4]);
            body += "<recipie a=\"" + std::to_string(r.a) + "\" b=\"" + std::to_string(r.b) + "\" result=\"" +
                    std::to_string(r.result) + "\" price=\"" + std::to_string(r.price) + "\" category=\"" +
                    r.category + "\"";
            if (r.upgrade)
                body += " upgrade=\"" + std::to_string(r.upgrade) + "\"";
            if (r.skin)
                body += " skin=\"" + std::to_string(r.skin) + "\"";
            body += "/>";
        }
        body += "</quorvy>";
        const std::string path = folder.write("quorvy" + std::to_string(++files_) + ".xml", body);
        const ScopedStringTable scoped(&table);
        useRecipes(std::make_unique<QuorvyData>(path));
    }
    // n elementals 101.. without ingredients, then a chain: each result after them made of the two
    // skills before it.
    std::vector<SpellbookRecipe> chain(int32_t count) {
        std::vector<SpellbookRecipe> recipes;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t key = 200 + i;
            recipes.push_back({.result = key, .a = i < 2 ? 0 : key - 2, .b = i < 2 ? 0 : key - 1});
        }
        return recipes;
    }
    void know(const std::vector<int32_t>& keys) {
        for (const int32_t key : keys)
            player().setKnownSkill(key, SkillNews::Seen, SkillLook::Plain);
    }
    // The profile knows these and nothing else.
    void knowOnly(const std::vector<int32_t>& keys) {
        player().skills.clear();
        player().skillIndex.clear();
        know(keys);
    }
    void open() {
        ASSERT_TRUE(book->load());
        book->enter();
        ui->frame();
    }
    UISkillButton* tile(int32_t key) { return recipes_ ? recipes_->record(key).button : nullptr; }
    UIComponent* part(const char* name) { return book->root->findByName<UIComponent>(name); }
    bool shown(const char* name) {
        UIComponent* c = part(name);
        return c && c->isActive() && c->alphaOn > 0.0f && c->alpha > 0.0f;
    }
    // A right-click puts a known skill into the lab; the next click comes later than a double
    // click would.
    void putInLab(int32_t key) {
        ui->click(tile(key)->icon, 1);
        ui->advance(0.6);
    }
    void combine(int32_t a, int32_t b) {
        putInLab(a);
        putInLab(b);
        ui->click(part("SpellBook_CombineBtn"));
        ui->advance(0.6);
    }
    std::vector<int32_t> listOrder() const {
        std::vector<int32_t> keys;
        for (const UISkillButton* button : book->skillButtons)
            keys.push_back(button->skillKey);
        return keys;
    }
    std::string text(const std::string& token) { return StringTable::current.load()->lookup(token); }

    // The game's layout in a mirror of the data folder whose spellbook layout has the text given.
    std::string layoutWith(const std::string& text) {
        const std::filesystem::path data = std::filesystem::path(sourceDir()) / "data";
        const std::filesystem::path mirror = folder.path() / ("data" + std::to_string(++files_));
        linkAllBut(data, mirror, "ui");
        linkAllBut(data / "ui", mirror / "ui", "Spellbook");
        linkAllBut(data / "ui/Spellbook", mirror / "ui/Spellbook", "Spellbook.xml");
        std::ofstream(mirror / "ui/Spellbook/Spellbook.xml") << text;
        return (mirror / "ui/Spellbook/Spellbook.xml").string();
    }
    static std::string gameLayout() {
        std::ifstream in(std::filesystem::path(sourceDir()) / "data/ui/Spellbook/Spellbook.xml");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    TempDir folder;
    InterfaceRig* ui = nullptr;
    std::unique_ptr<AchievementsRig> achievements;
    std::unique_ptr<Spellbook> book;
    // The game's layer of the context help over the screens, as the lobby adds it.
    std::unique_ptr<tq::UIComponent> contextHelp_;
    float gain = 1.0f;

private:
    static void linkAllBut(const std::filesystem::path& from, const std::filesystem::path& to,
                           const std::string& except) {
        std::filesystem::create_directories(to);
        for (const auto& entry : std::filesystem::directory_iterator(from))
            if (entry.path().filename() != except)
                std::filesystem::create_symlink(entry.path(), to / entry.path().filename());
    }

    std::unique_ptr<QuorvyData> recipes_;
    int files_ = 0;
};

} // namespace tq::test
