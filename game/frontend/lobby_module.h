#pragma once

namespace tq {
class RawInputMouseFeed;
class ResourceManager;
class UIComponent;
class UIManager;
class UISoftPointer;
} // namespace tq

// What the front end draws with and reads its screens through; all outlive the module.
struct LobbyServices {
    tq::ResourceManager& resources;
    tq::UIManager& ui;
    tq::RawInputMouseFeed& mouse;
};

// The front end of the game: the menus' pointer and the layer over every screen, loaded on the
// game thread before the first frame and drawn whenever no match is in progress. Game thread
// only. The screens are resources of the resource manager; a screen or pointer that did not
// load leaves its member null and is skipped wherever it is used.
class LobbyModule {
public:
    explicit LobbyModule(const LobbyServices& services) : services_(services) {}
    virtual ~LobbyModule() = default;
    LobbyModule(const LobbyModule&) = delete;
    LobbyModule& operator=(const LobbyModule&) = delete;

    // The first-frame load: the menus' pointer, put in use; the external layer added to the UI
    // root, transparent, with each of its direct children inactive; its "InfoBlock" found.
    void load();
    // The front-end frame into the default framebuffer over the render size: cleared to
    // transparent black, blended, and the UI manager's update, which draws the interface.
    void render(float renderWidth, float renderHeight);
    // One pointer for everything: every cursor's actions drive `lobbyCursor`, which takes slot 0
    // (slot 1 is emptied), follows the system mouse and is shown; the system cursor is hidden
    // over the client area.
    void useLobbyCursor();

    // Owned by the resource manager.
    tq::UISoftPointer* lobbyCursor = nullptr;
    // Owned by the UI root once added.
    tq::UIComponent* externalLayer = nullptr;
    tq::UIComponent* infoBlock = nullptr;

private:
    LobbyServices services_;
};
