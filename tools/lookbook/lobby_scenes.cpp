/*
 * Builds four pictures of the front end from its interface layouts and registers each with the
 * areas to check in it. A scene's build loads its layouts or pointers and switches parts on or
 * off, and returns false with a reason in why when something is missing. Drawing is left to
 * InterfaceScene, except for the pointer faces. Components and pointers are placed with y counted
 * upwards, while the probes' regions count it downwards from the top, so a row placed at 0.8 is
 * looked for around 0.2.
 */
#include "tools/lookbook/lobby_scenes.h"

#include "engine/core/resource_manager.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_hot_key_face.h"
#include "engine/ui/ui_manager.h"
#include "engine/ui/ui_soft_pointer.h"
#include "tools/lookbook/interface_scene.h"
#include "tools/lookbook/scene.h"

#include <array>
#include <string>
#include <utility>
#include <vector>

namespace tq::lookbook {
namespace {

constexpr const char* kSplashPath = "data/ui/OstrevScreen/OstrevScreen.xml";
constexpr const char* kExternalPath = "data/ui/External/External.xml";
// The index is the row in CursorsScene, and the row probes of "lobby/cursors" rely on this order.
constexpr const char* kPointerPaths[] = {"data/ui/cursors/LobbyCursor/LobbyCursor.xml",
                                         "data/ui/cursors/GameCursor/Player1/Cursor.xml",
                                         "data/ui/cursors/GameCursor/Player2/Cursor.xml"};
// The standard faces, then the focus-mode faces of the two pad families.
constexpr std::array<std::pair<const char*, bool>, 10> kFaces{{{"default", false},
                                                              {"pointer", false},
                                                              {"grab", false},
                                                              {"nodrop", false},
                                                              {"pointerXB", true},
                                                              {"grabXB", true},
                                                              {"nodropXB", true},
                                                              {"pointerPS", true},
                                                              {"grabPS", true},
                                                              {"nodropPS", true}}};
constexpr Colour kSplashBlue{13, 20, 51, 255};
constexpr Colour kBlack{0, 0, 0, 255};

class SplashScene : public InterfaceScene {
    bool build(Stage& stage, std::string& why) override { return addLayout(stage, kSplashPath, why) != nullptr; }
};

// The closed curtain over the splash, its prompt shown.
class CurtainScene : public InterfaceScene {
    bool build(Stage& stage, std::string& why) override {
        if (!addLayout(stage, kSplashPath, why))
            return false;
        // Added after the splash, because this layer has to cover it.
        UIComponent* external = addLayout(stage, kExternalPath, why);
        // One check serves for a layer that did not load and for a layer without the curtain; both
        // end in the same message.
        UIComponent* curtain = external ? external->findByName<UIComponent>("LoadingCourtain") : nullptr;
        if (!curtain) {
            why = "no curtain in the external layer";
            return false;
        }
        // Everything in the layer goes off first and the curtain comes back on after it; in the
        // reverse order the curtain could be switched off with its siblings.
        external->deactivateChildren();
        curtain->setActive(true);
        curtain->setAlpha(1.0f, true);
        return true;
    }
};

// Every face of the menus' pointer and the two sides' (a row each), the focus-mode faces of the
// two pad families on the right.
class CursorsScene : public InterfaceScene {
    bool build(Stage& stage, std::string& why) override {
        for (const char* path : kPointerPaths) {
            auto* pointer = resourceCast<UISoftPointer>(stage.resources.get(path));
            if (!pointer) {
                why = std::string("no pointer ") + path;
                return false;
            }
            // The order of the paths is kept, so the position in pointers_ is the row.
            pointers_.push_back(pointer);
        }
        return true;
    }

    void draw(Stage& stage) override {
        InterfaceScene::draw(stage);
        for (size_t row = 0; row < pointers_.size(); ++row) {
            UISoftPointer& pointer = *pointers_[row];
            for (size_t column = 0; column < kFaces.size(); ++column) {
                // The flag picks the map to search: gridFaces when true, standardFaces when false.
                const auto& [name, grid] = kFaces[column];
                const UISoftPointer::Faces& faces = grid ? pointer.gridFaces : pointer.standardFaces;
                const auto face = faces.find(hashString(name));
                // A face the pointer lacks leaves its cell empty. The others keep their places,
                // since x comes from the column and not from a count of drawn faces.
                if (face == faces.end())
                    continue;
                // One pointer object serves its whole row: the face is swapped just before each
                // draw, and the object is left on the last face found.
                pointer.currentFace = face->second;
                // The tenth column stands at 0.04 + 9 * 0.096 = 0.904, and the rows at 0.8, 0.5
                // and 0.2.
                drawPointerAt(pointer, 0.04f + 0.096f * static_cast<float>(column), 0.8f - 0.3f * static_cast<float>(row));
            }
        }
    }

    // Not owned: the pointers come from stage.resources, which renderScene keeps alive until after
    // the scene is gone.
    std::vector<UISoftPointer*> pointers_;
};

// A button for each of hot keys 0 to 3, twice: the upper row shows the Xbox-style glyphs, the
// lower the PlayStation-style ones, each built while its provider carried the provider's name.
class HotKeyFacesScene : public InterfaceScene {
    bool build(Stage& stage, std::string& why) override {
        UIComponent* external = addLayout(stage, kExternalPath, why);
        if (!external)
            return false;
        external->deactivateChildren();
        const char* providers[] = {"HotKeyFaceProviderXB", "HotKeyFaceProviderPS"};
        for (int row = 0; row < 2; ++row) {
            UIComponent* provider = external->findByName<UIComponent>(providers[row]);
            if (!provider) {
                why = std::string("no ") + providers[row];
                return false;
            }
            // The faces look for the id "HotKeyFaceProvider", which neither provider is looked up
            // by here. Lending it to one provider at a time decides which glyphs the four faces of
            // this row are built from.
            provider->nameId = hashString("HotKeyFaceProvider");
            // The buttons stand at x 0.2, 0.4, 0.6 and 0.8. The glyph is rebuilt after addFace has
            // put the face into the tree and while the provider still has the lent id.
            for (int key = 0; key < 4; ++key)
                addFace(0.2f + 0.2f * static_cast<float>(key), row == 0 ? 0.7f : 0.3f, key)->rebuildGlyph();
            // Without giving the id back, both providers would carry the shared one during the
            // second row.
            provider->nameId = hashString(providers[row]);
        }
        return true;
    }

    // Puts a button with a face under the root and returns the face, its glyph not yet rebuilt;
    // the caller does that.
    UIHotKeyFace* addFace(float x, float y, int key) {
        auto* button = new UIComponent;
        button->setSize(0.1f, 0.1f);
        button->localTransform.moveTo({x, y, 0.5f});
        // One bit for each key: keys 0 to 3 give the masks 1, 2, 4 and 8.
        button->hotKeyMask = 1u << key;
        auto* face = new UIHotKeyFace;
        face->providerId = hashString("HotKeyFaceProvider");
        button->addChild(face);
        ui_.root.addChild(button);
        return face;
    }
};

} // namespace

void addLobbyScenes(SceneRegistry& registry) {
    registry.add(firstFrameEntry<SplashScene>(
        "lobby/splash", "The maker's splash of the first frames: the emblem and the name on deep blue.",
        {regionColour("deep blue around", {0.02f, 0.02f, 0.2f, 0.2f}, kSplashBlue, 2),
         litPixels("the emblem", {0.4f, 0.2f, 0.6f, 0.6f}, 0.2f, 1),
         litPixels("the name", {0.3f, 0.65f, 0.7f, 0.8f}, 0.05f, 1)}));
    // The black region ends at 0.8, above the prompt's corner, which starts at 0.88, so the text
    // cannot disturb it.
    registry.add(firstFrameEntry<CurtainScene>(
        "lobby/curtain-prompt", "The loading curtain closed over the splash, its prompt in the lower right corner.",
        {regionColour("black over the splash", {0.1f, 0.1f, 0.9f, 0.8f}, kBlack, 1),
         // White text over a fifth of its corner greys it; without the text the corner is black.
         regionColour("the prompt greys its corner", {0.78f, 0.88f, 0.97f, 0.96f}, {20, 20, 20, 255}, 12)}));
    // Each row's region reaches 0.1 above and below its line: the rows at 0.2, 0.5 and 0.8 from
    // the top give 0.1 to 0.3, 0.4 to 0.6 and 0.7 to 0.9. Moving a row in draw means moving its
    // region here.
    registry.add(firstFrameEntry<CursorsScene>(
        "lobby/cursors",
        "Every pointer face, a row each for the menus', side 1's and side 2's: arrow, hand, closed hand, "
        "refusal, then the three with the Xbox-style and the PlayStation-style confirm button, each at its picture's "
        "proportions.",
        {litPixels("the menus' faces", {0, 0.1f, 1, 0.3f}, 0.01f, 1),
         litPixels("side 1's faces", {0, 0.4f, 1, 0.6f}, 0.01f, 1),
         litPixels("side 2's faces", {0, 0.7f, 1, 0.9f}, 0.01f, 1),
         regionColour("nothing between the rows", {0, 0.32f, 1, 0.38f}, Stage::kBackground, 1)}));
    // The buttons at y 0.7 lie at 0.3 from the top, inside 0.15 to 0.45, and those at 0.3 lie at
    // 0.7, inside 0.55 to 0.85.
    registry.add(firstFrameEntry<HotKeyFacesScene>(
        "lobby/hotkey-faces", "Hot keys 0 to 3 (south, east, west, north): Xbox-style glyphs above, PlayStation-style below.",
        {litPixels("the Xbox-style glyphs", {0.1f, 0.15f, 0.9f, 0.45f}, 0.02f, 1),
         litPixels("the PlayStation-style glyphs", {0.1f, 0.55f, 0.9f, 0.85f}, 0.02f, 1),
         regionColour("nothing between the rows", {0, 0.47f, 1, 0.53f}, Stage::kBackground, 1)}));
}

} // namespace tq::lookbook
