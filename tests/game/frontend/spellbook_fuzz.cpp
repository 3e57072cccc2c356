// Reads arbitrary text the two ways the spellbook takes outside data: as its layout into
// Spellbook::load, and as the player's profile, which is then read back and played with: entering,
// selecting, combining each pair of its known skills, spending clues and the reminder, reordering
// and unloading. Runs in a folder of its own that holds a small layout with every part the screen
// needs and a few recipes; layouts that would define other resources inline (GL ones among them)
// or reach files outside the folder are skipped.
#include "engine/core/message_bus.h"
#include "engine/core/platform_settings.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_manager.h"
#include "game/frontend/spellbook.h"
#include "game/player/player_profile.h"
#include "game/player/quorvy_data.h"
#include "tests/support/fuzz_layout_filter.h"
#include "tests/support/temp_dir.h"

#include <tinyxml2.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What usableLayout lets a fuzzed layout define inline: the classes the folder's own layout files
// use, plus UIButton and UIFrame.
constexpr std::string_view kInlineClasses[] = {"UIComponent", "UIStdComponent", "UIButton",      "UICheckbox",
                                               "UIContainer", "UIFrame",        "UITextComponent", "UISkillButton"};

constexpr const char* kParts[] = {
    "SpellBook_ParentSlot1",       "SpellBook_ParentSlot2",       "SpellBook_SkillImage",
    "SpellBook_DisguiseBtn",       "SpellBook_CombineBtn",        "SpellBook_ClueBtn",
    "SpellBook_ClueReminderBg",    "SpellBook_ClueReminderBtn",   "SpellBook_CombineFailedPopup",
    "SpellBook_NewCluePopup",      "SpellBook_CombineSuccessPopup", "SpellBook_AlreadyKnownPopup",
    "SpellBook_CluePopup",         "SpellBook_SuccessBigIcon",    "SpellBook_EndSpellBookPopup",
    "SpellBook_BackBtn",           "SpellBook_Tooltip",           "SpellBook_TooltipPassive",
    "SpellBook_LogSlotText",       "SpellBook_LogSlotYes",        "SpellBook_LogSlotNo",
    "TutorialSpellbookCombine",    "TutorialSpellbookClue",       "Arrow"};
// The two parent slots stand in both lists, so the layout holds a tile and a plain component under
// each of those names, the tile first.
constexpr const char* kSlots[] = {"SpellBook_LabSlot1",  "SpellBook_LabSlot2",  "SpellBook_ParentSlot1",
                                  "SpellBook_ParentSlot2", "SpellBook_ClueSlot1", "SpellBook_ClueSlot2",
                                  "SpellBook_ClueSlot3",  "SpellBook_AlreadyKnownSkillIcon"};

// A layout with every part, each a plain component (the slots tiles, the lock a checkbox).
std::string fullLayout() {
    std::string text = R"(<component rid="UIComponent"><name>Spellbook</name>
        <format h="-57" s="-0.2" l="-0.1" xOffset_FromBar="110" xOffset_ToBar="150" xOffset_Inner="130"
            yOffset_Inner="-127" yOffset_Icons="0"/>
        <child rid="file://List.xml"/><child rid="file://Separator.xml"/><child rid="file://Lock.xml"/>)";
    // One tile file and one part file serve every name, because the name is given at the child;
    // the list, separator and lock above bring theirs from their own files.
    for (const char* slot : kSlots)
        text += std::string("<child rid=\"file://Tile.xml\"><name>") + slot + "</name></child>";
    for (const char* part : kParts)
        text += std::string("<child rid=\"file://Part.xml\"><name>") + part + "</name></child>";
    return text + "</component>";
}

// Made on first use and kept until the process ends, so all inputs share one folder.
const tq::test::TempDir& ownFolder() {
    static const tq::test::TempDir folder;
    return folder;
}

// Writes the files, then makes the folder the working directory, which is what lets later code
// name "quorvy.xml" or "Tile.xml" without a path. The result carries no news; it exists so that a
// static's initializer can run this once.
bool enterOwnFolder() {
    const tq::test::TempDir& folder = ownFolder();
    folder.write("List.xml", R"(<component rid="UIContainer"><name>SpellBook_SpellList</name>
        <mask width="100" height="40"/></component>)");
    folder.write("Separator.xml", R"(<component rid="UICheckbox"><name>SpellBook_Separator</name>
        <child rid="file://SeparatorText.xml"/></component>)");
    folder.write("SeparatorText.xml", R"(<component rid="UITextComponent"><name>SpellBook_SeparatorText</name>
        </component>)");
    folder.write("Lock.xml", R"(<component rid="UICheckbox"><name>SpellBook_LockBtn</name></component>)");
    folder.write("Part.xml", R"(<component rid="UIStdComponent"><name>Part</name><mask width="10" height="10"/>
        </component>)");
    folder.write("Tile.xml", R"(<component rid="UISkillButton"><name>SkillButton</name><mask width="10" height="10"/>
        <child rid="file://Active.xml"/></component>)");
    folder.write("Active.xml", R"(<component rid="UIComponent"><name>SkillButton_Active</name>
        <child rid="file://Front.xml"/></component>)");
    folder.write("Front.xml", R"(<component rid="UIStdComponent"><name>SkillButton_Front</name></component>)");
    folder.write("Spellbook.xml", fullLayout());
    // Knowing 101 and 102 is enough to make 201 from the pair and 202 from 101 twice. 1301 needs
    // 201 and 1201, and stands before the recipe of 1201, so an ingredient is met before its own
    // entry.
    folder.write("quorvy.xml", R"(<quorvy><mixcost tier="0" price="2"/>
        <recipie result="101" category="Elemental"/><recipie result="102" category="Elemental"/>
        <recipie a="101" b="102" result="201" category="Spell" upgrade="101" skin="102"/>
        <recipie a="101" b="101" result="202" category="Passive"/>
        <recipie a="201" b="1201" result="1301" category="Disguise"/>
        <recipie result="1201" category="Buff"/></quorvy>)");
    std::filesystem::current_path(folder.path());
    // Keeps what the played profile saves inside the temporary folder.
    tq::platformSettings().userFolder = folder.file("user");
    return true;
}

// The screen's services over a resource manager holding the recipes.
struct Screen {
    // The recipes are registered as the caller's, so this object must release them before it frees
    // them. The manager has to outlive the screen.
    explicit Screen(tq::ResourceManager& manager) : resources(manager) {
        recipes = std::make_unique<QuorvyData>("quorvy.xml");
        manager.registerResource(recipes.get(), QuorvyData::kResourceId, tq::ResourceOwnership::Caller);
        player.userName = "Water";
    }
    // The order matters. The book goes first, since it works on the other members and can ask for
    // saves; then the profile waits, so that no save is still running when it is destroyed; last
    // the recipes leave the manager while they still exist, which also frees their id for the next
    // screen.
    ~Screen() {
        book.reset();
        player.waitForSave();
        resources.release(recipes.get());
    }
    Spellbook& make() {
        book = std::make_unique<Spellbook>(
            MenuServices{.resources = resources, .ui = ui, .actions = actions, .bus = bus, .strings = tq::StringTable::current, .currentProfile = current, .system = kNoFrontEndSystem, .match = kNoMatchModule},
            [] { return 1.0f; });
        // Has to be set before the caller's load(), so that the list's tiles come from the small
        // tile file.
        book->skillButtonPath = "Tile.xml";
        return *book;
    }

    tq::ResourceManager& resources;
    std::unique_ptr<QuorvyData> recipes;
    tq::UIManager ui;
    tq::MessageBus bus;
    tq::InputActionDispatcher actions;
    PlayerProfile player;
    PlayerProfile* current = &player;
    std::unique_ptr<Spellbook> book;
};

// Only loads and unloads: the screen is never entered with a fuzzed layout. A refused layout is a
// normal outcome, and the destructor then drops the book.
void loadAsLayout(std::string_view text, tq::ResourceManager& manager) {
    Screen screen(manager);
    Spellbook& book = screen.make();
    // Overwrites the previous input's file, so the folder does not grow with the number of runs.
    book.layoutPath = ownFolder().write("Layout.xml", text);
    if (book.load())
        book.unload();
}

// The profile is read before the book is made, and a refused one ends the run. The layout is the
// complete one, so what varies here is the profile.
void playWithProfile(const tinyxml2::XMLDocument& document, tq::ResourceManager& manager) {
    Screen screen(manager);
    if (!screen.player.read(document))
        return;
    Spellbook& book = screen.make();
    book.layoutPath = "Spellbook.xml";
    if (!book.load())
        return;
    book.enter();
    // Keys are copied because a successful combination adds to the profile's skills, which could
    // invalidate a loop over them. The cap of 8 keeps the pairs below to at most 64.
    std::vector<int32_t> known;
    for (const KnownSkill& skill : screen.player.skills)
        if (known.size() < 8)
            known.push_back(skill.key);
    for (const int32_t a : known)
        for (const int32_t b : known) {
            // Pairs are ordered and include a skill with itself. With 101 and 102 known and enough
            // reagents, the first round makes 202, the second 201, the third meets 201 again as a
            // known result, and the fourth has no recipe.
            book.placeInLab(a);
            book.placeInLab(b);
            book.combine();
            // A pair the profile cannot pay for stays in the lab after combine(), so the lab is
            // taken from here too before the next pair.
            book.removeFromLab();
        }
    // Four rounds go past the last clue level: from no target, with clues and candidates enough,
    // the levels run 0, 1, 2 and then 0 for a newly picked target.
    for (int n = 0; n < 4; ++n)
        book.useClue(Spellbook::ClueSource::Button);
    book.useClue(Spellbook::ClueSource::Reminder);
    book.closeCluePopup();
    book.sortByCategory();
    book.sortByElement();
    // Comes after both sorts, so the tooltip works on the list as the reordering left it.
    book.showTooltip(book.firstButton());
    book.unload();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A static, so the folder is filled on the first input only, and ahead of anything that opens
    // a file by its relative name.
    static const bool inFolder = enterOwnFolder();
    (void)inFolder;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    tinyxml2::XMLDocument document;
    // The length is passed because the input has no terminating zero. Text holding only a comment
    // parses well but has no root element, which both uses below need.
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS || !document.RootElement())
        return 0;
    // New for each input, so no resource loaded for one input reaches the next. Both screens use
    // it in turn, the first having released its recipes before the second registers its own.
    tq::ResourceManager manager;
    playWithProfile(document, manager);
    // The same text serves twice, and the filter guards only its use as a layout; as a profile it
    // has already been played.
    if (tq::test::usableLayout(document.RootElement(), kInlineClasses))
        loadAsLayout(text, manager);
    return 0;
}
