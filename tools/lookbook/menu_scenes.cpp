#include "tools/lookbook/menu_scenes.h"

#include "engine/animation/tween_manager.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/string_table.h"
#include "engine/input/input_action_dispatcher.h"
#include "engine/ui/ui_component.h"
#include "game/frontend/achievements_menu.h"
#include "game/frontend/credits_menu.h"
#include "game/frontend/front_end_system.h"
#include "game/frontend/lobby_module.h"
#include "game/frontend/menu_services.h"
#include "game/frontend/options_menu.h"
#include "game/frontend/profile_selection_menu.h"
#include "game/player/player_profile.h"
#include "tools/lookbook/interface_scene.h"

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tq::lookbook {
namespace {

constexpr const char* kIntroPath = "data/ui/MainPSIntro/MainPSIntro.xml";
constexpr const char* kMainMenuPath = "data/ui/MainMenu/MainMenu.xml";
// Long enough for every fade and pop of the menus to have ended.
constexpr uint32_t kSettled = 60;
constexpr Colour kIntroBlue{8, 10, 23, 255};
constexpr Colour kNavy{15, 23, 41, 255};
constexpr Colour kOrange{242, 128, 26, 255};

// The provider's settings as a scene fixes them: volumes of 100, 75 and 50, the four languages
// with English current, a 1280 by 720 mode at 60 Hz, and four profile slots.
class StageSystem final : public FrontEndSystem {
public:
    StageSystem() {
        const char* names[] = {"Water", "Fire", "Earth", "Air"};
        // The names are indexed by slot, so kProfileSlots must not grow beyond the four entries of
        // the list.
        for (uint32_t slot = 0; slot < kProfileSlots; ++slot)
            profiles[slot].userName = names[slot];
        video = {.width = 1280, .height = 720, .refresh = 60, .windowed = false, .msaa = 4, .dds = false, .vsync = true};
    }
    // The enum's value is used directly as an index, so Volume must keep to 0, 1 and 2 in the
    // order of the volumes array; 0.75, for example, is shown as 75.
    float volume(Volume which) const override { return volumes[static_cast<size_t>(which)]; }
    void stepVolume(Volume, float) override {}
    std::vector<std::string> languages() const override { return {"pc_en", "pc_es", "pc_fr", "pc_ca"}; }
    std::string languageId() const override { return "pc_en"; }
    void setLanguage(const std::string&) override {}
    VideoSettings& videoSettings() override { return video; }
    void applyOptions() override {}
    // The slot is not checked; callers must pass a number below kProfileSlots.
    PlayerProfile& profile(uint32_t slot) override { return profiles[slot]; }
    void selectProfile(uint32_t) override {}

    std::array<float, 3> volumes{1.0f, 0.75f, 0.5f};
    VideoSettings video;
    std::array<PlayerProfile, kProfileSlots> profiles;
};

// A menu as the lobby opens it: the scene's own bus and tweens on the stage's clock, published
// while it lives, the English strings with the names a running game publishes, and the menus'
// services over the stage system. Each frame steps the tweens and pumps the bus.
class MenuScene : public InterfaceScene {
public:
    // Runs after the derived scene's menu is already destroyed and before the bus and tweens are
    // freed. The menu thus goes while they are still published, and the globals are not left
    // pointing at freed objects.
    ~MenuScene() override {
        TweenManager::global.store(previousTweens_);
        MessageBus::global.store(previousBus_);
    }

    // The services must exist before the base's setUp, because that leads to build and from there
    // to buildMenu, where the menus load from *services_. Publishing the bus and tweens comes
    // first for the same reason.
    bool setUp(Stage& stage, std::string& why) override {
        bus_ = std::make_unique<MessageBus>(stage.clock);
        tweens_ = std::make_unique<TweenManager>(stage.clock);
        previousBus_ = MessageBus::global.exchange(bus_.get());
        previousTweens_ = TweenManager::global.exchange(tweens_.get());
        services_ = std::make_unique<MenuServices>(MenuServices{.resources = stage.resources,
                                                                .ui = ui_,
                                                                .actions = actions_,
                                                                .bus = *bus_,
                                                                .strings = StringTable::current,
                                                                .currentProfile = current_,
                                                                .system = systemPointer_,
                                                                .match = match_});
        return InterfaceScene::setUp(stage, why);
    }
    // Tweens step before the bus is pumped, so messages posted during that step can be delivered
    // in the same frame.
    void frame(Stage&) override {
        tweens_->update();
        bus_->pump();
    }

protected:
    // The two names are set before the menu is built, so texts that refer to them find a value.
    // Without a current string table the scene fails here, before a layout is loaded.
    bool build(Stage& stage, std::string& why) override {
        StringTable* strings = StringTable::current.load();
        if (!strings) {
            why = "no English strings";
            return false;
        }
        strings->set("UserName", "@WaterElement@");
        strings->set("LanguageName", "English");
        return buildMenu(stage, why);
    }
    virtual bool buildMenu(Stage& stage, std::string& why) = 0;
    // The screen's root, made active and faded in over its own time, as the lobby shows it.
    static void fadeIn(UIComponent* root) {
        root->setActive(true);
        root->fadeAlpha(root->alphaFadeTime, true);
    }
    // Returns false so that a failed check in buildMenu can record its reason and leave in one
    // statement.
    static bool refuse(std::string& why, const char* what) {
        why = what;
        return false;
    }

    StageSystem system_;
    // Slot 0, Water, is the current profile. This points into system_, so system_ has to be
    // declared above it, and whatever a scene writes through current_ also appears in that slot.
    PlayerProfile* current_ = &system_.profiles[0];

private:
    std::unique_ptr<MessageBus> bus_;
    std::unique_ptr<TweenManager> tweens_;
    InputActionDispatcher actions_;
    FrontEndSystem* systemPointer_ = &system_;
    GameModule* match_ = nullptr;
    MessageBus* previousBus_ = nullptr;
    TweenManager* previousTweens_ = nullptr;

protected:
    // Declared last, so it is destroyed before the bus, tweens and action dispatcher it was built
    // from.
    std::unique_ptr<MenuServices> services_;
};

// The intro once the main menu is ready: the prompt has faded in.
class IntroScene : public MenuScene {
    bool buildMenu(Stage& stage, std::string& why) override { return addLayout(stage, kIntroPath, why) != nullptr; }
};

// The main menu, its versus open or closed as no profile slot has reached it.
class MainMenuScene : public MenuScene {
public:
    explicit MainMenuScene(VersusAvailable versus) : versus_(versus) {}

private:
    bool buildMenu(Stage& stage, std::string& why) override {
        UIComponent* menu = addLayout(stage, kMainMenuPath, why);
        if (!menu)
            return false;
        menu->refresh();
        UIComponent* versus = menu->findByName<UIComponent>("MainMenu_VersusBtn");
        if (!versus)
            return refuse(why, "no versus button");
        // No lobby runs here, so the scene calls the lobby's own static function; the button then
        // looks as it does in the game, open or closed.
        LobbyModule::showVersusAvailability(*versus, versus_);
        return true;
    }

    VersusAvailable versus_;
};

// The options popup over the main menu, on one of its pages.
class OptionsScene : public MenuScene {
public:
    explicit OptionsScene(OptionsMenu::Page page) : page_(page) {}

private:
    bool buildMenu(Stage& stage, std::string& why) override {
        // The main menu's layout is added first and the popup's root after it, which puts the
        // popup on top. A null root after load means that the popup could not be built.
        if (!addLayout(stage, kMainMenuPath, why))
            return false;
        options_.load(*services_);
        if (!options_.root)
            return refuse(why, "no options popup");
        ui_.root.addChild(options_.root);
        options_.showPopup(true);
        // The page is chosen after the popup is shown, so this call has the last word on which
        // page is visible.
        options_.showPage(page_);
        return true;
    }

    OptionsMenu options_;
    OptionsMenu::Page page_;
};

// The credits, on the first page or with the second over it.
class CreditsScene : public MenuScene {
public:
    explicit CreditsScene(bool more) : more_(more) {}

private:
    bool buildMenu(Stage&, std::string& why) override {
        credits_.load(*services_);
        if (!credits_.root)
            return refuse(why, "no credits");
        ui_.root.addChild(credits_.root);
        fadeIn(credits_.root);
        // Called once, from the first page, so the toggle ends on the second. A second call would
        // switch back.
        if (more_)
            credits_.toggleSecondPage();
        return true;
    }

    CreditsMenu credits_;
    bool more_;
};

// The profile popup over the main menu: Water never played, Fire at level 3 with stars and
// skills, Earth and Air fresh; with the warning, for Fire.
class ProfilesScene : public MenuScene {
public:
    explicit ProfilesScene(bool warning) : warning_(warning) {}

private:
    bool buildMenu(Stage& stage, std::string& why) override {
        if (!addLayout(stage, kMainMenuPath, why))
            return false;
        PlayerProfile& fire = system_.profiles[1];
        // Slot 1, Fire, is filled before the popup loads and opens, so its card shows these
        // values. The seven skill keys below are the 7 the scene's line speaks of; change them
        // together.
        fire.pve = 700;
        fire.stars = {{1, 1}, {2, 1}, {3, 1}, {4, 3}, {5, 2}};
        for (int32_t key : {101, 102, 103, 104, 201, 305, 410})
            fire.setKnownSkill(key, SkillNews::Seen, SkillLook::Plain);
        profiles_.load(*services_);
        if (!profiles_.root)
            return refuse(why, "no profile popup");
        // Unlike the options and the credits, the root is not added to the interface by the scene;
        // that is left to the popup itself.
        profiles_.open();
        if (warning_)
            profiles_.askDelete(1);
        return true;
    }

    ProfileSelectionMenu profiles_;
    bool warning_;
};

// The achievements of a profile that unlocked 12, 3, 20 and 8, the last two since the list last
// showed; the fourth tip below.
class AchievementsScene : public MenuScene {
    bool buildMenu(Stage&, std::string& why) override {
        current_->achievements = {12, 3, 20, 8};
        // Two of the four entries count as seen, which leaves the last two of the list, 20 and 8,
        // as new. The order of the list therefore matters, not just its contents.
        current_->lastAchievementSeen = 2;
        // With 3 here, showTip brings up the fourth tip. It is fixed so that the same tip appears
        // in each picture.
        current_->lastTip = 3;
        achievements_.load(*services_);
        if (!achievements_.root)
            return refuse(why, "no achievements");
        ui_.root.addChild(achievements_.root);
        fadeIn(achievements_.root);
        achievements_.showTip();
        return true;
    }

    AchievementsMenu achievements_;
};

// The scene class is named by the caller and the constructor's arguments are deduced, which is why
// they come last, after the probes. They are captured by value, so the factory stays valid after
// registration and builds a new scene on each call.
template <class Made, class... Args>
SceneEntry entry(std::string name, std::string line, std::vector<Probe> probes, Args... args) {
    return {std::move(name), std::move(line), 1, {"the fades ended", kSettled}, std::move(probes),
            [args...] { return std::make_unique<Made>(args...); }};
}

} // namespace

void addMenuScenes(SceneRegistry& registry) {
    registry.add(entry<IntroScene>(
        "menus/intro", "The intro: the emblem, the game's name and the prompt on nearly black blue.",
        {regionColour("the dark around", {0.02f, 0.02f, 0.15f, 0.15f}, kIntroBlue, 3),
         litPixels("the emblem", {0.4f, 0.15f, 0.6f, 0.6f}, 0.15f, 1),
         litPixels("the prompt", {0.35f, 0.78f, 0.65f, 0.9f}, 0.02f, 1)}));
    registry.add(entry<MainMenuScene>(
        "menus/main", "The main menu with versus open: six buttons, versus in orange, and the current profile.",
        {regionColour("navy around", {0.02f, 0.3f, 0.2f, 0.7f}, kNavy, 3),
         regionColour("the orange versus", {0.42f, 0.44f, 0.46f, 0.46f}, kOrange, 40),
         litPixels("the button labels", {0.4f, 0.3f, 0.6f, 0.85f}, 0.02f, 1)},
        VersusAvailable::Yes));
    // Probes the same spot of the button as the open menu does. The two expected colours lie 105
    // apart in red and 111 in blue, far more than the tolerances of 40 and 30, so neither state
    // can pass for the other.
    registry.add(entry<MainMenuScene>(
        "menus/main-versus-locked", "The main menu while no profile slot has opened versus: its button is grey.",
        {regionColour("navy around", {0.02f, 0.3f, 0.2f, 0.7f}, kNavy, 3),
         regionColour("the grey versus", {0.42f, 0.44f, 0.46f, 0.46f}, {137, 137, 137, 255}, 30)},
        VersusAvailable::No));
    // The panel's blue of 61 is 20 above the navy of the menu behind it, more than the tolerance
    // of 12, so the probe fails if the popup is not there.
    registry.add(entry<OptionsScene>(
        "menus/options-sound", "The options' sound page over the main menu: volumes of 100, 75 and 50, English.",
        {litPixels("the rows", {0.32f, 0.3f, 0.7f, 0.65f}, 0.01f, 1),
         regionColour("the panel", {0.22f, 0.75f, 0.26f, 0.8f}, {26, 36, 61, 255}, 12)},
        OptionsMenu::Page::Sound));
    registry.add(entry<OptionsScene>(
        "menus/options-video", "The options' video page: resolution, windowed, vertical sync, multisampling, texture quality.",
        {litPixels("the rows", {0.32f, 0.3f, 0.7f, 0.7f}, 0.01f, 1),
         regionColour("the panel", {0.22f, 0.75f, 0.26f, 0.8f}, {26, 36, 61, 255}, 12)},
        OptionsMenu::Page::Video));
    registry.add(entry<CreditsScene>(
        "menus/credits", "The credits' first page, Back and More below.",
        {litPixels("the page", {0.2f, 0.35f, 0.8f, 0.65f}, 0.01f, 1),
         regionColour("navy at the side", {0.02f, 0.3f, 0.08f, 0.7f}, kNavy, 3)}, false));
    // The region lies where the second page has its panel. The first page's navy differs from it
    // by 20 in blue, over the tolerance of 12, so a toggle that did nothing would be noticed.
    registry.add(entry<CreditsScene>(
        "menus/credits-more", "The credits' second page over the first.",
        {litPixels("the second page", {0.2f, 0.35f, 0.8f, 0.65f}, 0.01f, 1),
         regionColour("its panel", {0.12f, 0.2f, 0.16f, 0.25f}, {26, 36, 61, 255}, 12)}, true));
    registry.add(entry<ProfilesScene>(
        "menus/profiles", "The profile popup: Water never played, Fire at level 4 with 5 of 111 stars and 7 of 182 skills, Earth and Air fresh.",
        {litPixels("the four cards' texts", {0.1f, 0.3f, 0.9f, 0.7f}, 0.01f, 1)}, false));
    registry.add(entry<ProfilesScene>(
        "menus/profiles-warning", "The profile popup with the reset warning for Fire over it.",
        {regionColour("the warning's red", {0.3f, 0.36f, 0.36f, 0.4f}, {82, 20, 20, 255}, 16)}, true));
    registry.add(entry<AchievementsScene>(
        "menus/achievements",
        "The achievements: 3, 12, 20 and 8 unlocked (the last two new), then the locked ones by id; the fourth tip.",
        {litPixels("the plates", {0.05f, 0.1f, 0.95f, 0.8f}, 0.05f, 1),
         litPixels("the tip", {0.25f, 0.68f, 0.75f, 0.82f}, 0.01f, 1)}));
}

} // namespace tq::lookbook
