#pragma once

#include "engine/platform/win32_window.h"

#include <tinyxml2.h>

#include <memory>
#include <thread>

class SolumApp;
struct PlayerOptions;
struct VideoSettings;

namespace tq {
struct DisplayMode;
}

// The game's window. Its run operation is the whole main-thread life of the program: it reads
// the system configuration, starts the store client, reads the player's options (the first run
// chooses the video settings and saves them), makes the window and its contexts, sets
// the display mode, fills the context pool, starts the game thread on the application object,
// handles window messages until the quit flag is set and joins the game thread.
class MainWindow : public tq::Win32Window {
public:
    static constexpr const char* kSystemConfigPath = "./data/sysconfig.xml";
    static constexpr uint32_t kInitialWidth = 1440;
    static constexpr uint32_t kInitialHeight = 810;

    // Also creates the application object, and with it the match module and the system
    // provider.
    MainWindow();
    // The application goes first, then the configuration, then the window and its contexts.
    ~MainWindow() override;

    // Returns kExitQuit when the game has quit, or kExitStartUpFailed at once after a start-up
    // failure that it has shown to the user ("Missing file" when the system configuration is
    // missing, "Unreadable file" with the cause when it cannot be read).
    int run(void* instance) override;
    // Every message goes to the application.
    tq::LResult windowProc(tq::WindowHandle window, tq::WindowMessage message, tq::WParam wparam,
                           tq::LParam lparam) override;

    // The pixel-format request of the system configuration's config / opengl / framebuffer
    // ("color", "depth", "stencil", "msaa", "srgb" as integers; a missing one is 0), or without
    // that element 32-bit colour, depth 24, stencil 8, no multisampling and no sRGB.
    static tq::PixelFormatAttributeList framebufferRequest(const tinyxml2::XMLDocument& config);

    // The first run's video settings, written into both records: the desktop's own mode, vsync,
    // and the texture quality and multisampling that the graphics card's tier (0 to 2) carries.
    static void firstRunVideoSettings(const tq::DisplayMode& desktop, int tier, PlayerOptions& options,
                                      VideoSettings& video);

    SolumApp& app() const { return *app_; }
    const tinyxml2::XMLDocument& systemConfig() const { return config_; }

private:
    bool loadSystemConfig();
    void applyFramebufferSettings();
    void applyDisplayMode(const tq::DisplayMode& desktop);

    tinyxml2::XMLDocument config_;
    std::unique_ptr<SolumApp> app_;
    std::thread gameThread_;
};
