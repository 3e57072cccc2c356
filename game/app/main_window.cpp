/*
 * Runs the program's main thread from start-up to exit. run loads configuration and options,
 * creates the window and its contexts, then hands the drawing to a game thread and stays behind to
 * pump window messages. The steps of run depend on each other: the framebuffer request must be set
 * before the window is created, and the contexts must be released before the game thread starts.
 * Both threads share the application object, which windowProc calls from the message loop while
 * the game thread is inside its run.
 */
#include "game/app/main_window.h"

#include "engine/core/gl_context_pool.h"
#include "engine/core/keyed_xml.h"
#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
#include "engine/input/raw_input_enumeration.h"
#include "engine/platform/display_mode.h"
#include "engine/platform/exit_status.h"
#include "engine/platform/window_create_error.h"
#include "engine/platform/gpu_tier.h"
#include "engine/platform/message_box.h"
#include "engine/platform/quit_signal.h"
#include "engine/platform/store_client.h"
#include "game/app/solum_app.h"
#include "game/app/system_provider_win32.h"

#include <algorithm>
#include <string>

namespace {

constexpr const char* kStoreErrorText =
    "SteamAPI Error: Unable to initialize SteamAPI. The Steam Client needs to be running.";
constexpr const char* kStoreErrorTitle = "SteamAPI Error";
constexpr const char* kMissingFileTitle = "Missing file";
constexpr const char* kUnreadableFileTitle = "Unreadable file";

struct TierVideo {
    bool dds;
    int32_t msaa;
};
// Indexed by tier: 0 takes dds without multisampling, 1 adds 2 samples, and 2 turns dds off and
// takes 4.
constexpr TierVideo kTierVideo[] = {{true, 0}, {true, 2}, {false, 4}};

} // namespace

MainWindow::MainWindow() : app_(std::make_unique<SolumApp>()) {
    // A provisional size; run replaces it with the desktop's before creating the window.
    setClientSize(kInitialWidth, kInitialHeight);
}

MainWindow::~MainWindow() {
    // The game thread is joined by run; this is only reached without one when run never ran.
    if (gameThread_.joinable())
        gameThread_.join();
    // Reset by hand so that the application is gone before the configuration is cleared and the
    // window base is destroyed.
    app_.reset();
    config_.Clear();
}

tq::LResult MainWindow::windowProc(tq::WindowHandle window, tq::WindowMessage message, tq::WParam wparam,
                                   tq::LParam lparam) {
    return app_->windowProc(window, message, wparam, lparam);
}

int MainWindow::run(void*) {
    SystemProviderWin32& provider = SystemProviderWin32::instance();
    if (!tq::StoreClient::instance().init()) {
        tq::messageBox(kStoreErrorText, kStoreErrorTitle, tq::kMessageBoxIconError);
        return tq::kExitStartUpFailed;
    }
    const tq::XmlKey& key = tq::platformSettings().systemConfigKey;
    provider.resourceManager.setXmlKey(key.data(), key.size());
    if (!loadSystemConfig())
        return tq::kExitStartUpFailed;
    applyFramebufferSettings();
    provider.loadOptions();
    tq::DisplayMode desktop;
    // Read before any change of mode, so these are the desktop's own values, which the first run
    // stores as its choice.
    tq::currentDisplayMode(desktop);
    setClientSize(desktop.width, desktop.height);
    // The window is created at desktop size either way; applyDisplayMode settles the final size.
    const int code = create(desktop.width, desktop.height, provider.options.windowed ? 0 : tq::kWindowStylePopup);
    provider.window = this;
    if (code != tq::kCreateOk) {
        showCreateError(code);
        return tq::kExitStartUpFailed;
    }
    applyDisplayMode(desktop);
    setSwapInterval(provider.options.vsync ? 1 : 0);
    fillContextPool(tq::GLContextPool::instance());
    tq::enumerateRawInputDevices(config_, windowHandle(), provider.keyboardFeed, provider.mouseFeed,
                                 provider.gamepadFeed);
    // An OpenGL context can be current in only one thread at a time, so this thread lets go before
    // the game thread needs one.
    releaseThreadContexts();
    // From here on the game thread shuts the engine down in order, so a quit signal ends the
    // game like a window close.
    tq::installQuitSignalHandlers();
    // The lambda holds this window by pointer, so the window has to outlive the thread; the join
    // below ensures it.
    gameThread_ = std::thread([this] { app_->run(*this); });
    runMessageLoop(false);
    // The game thread still draws into the window and calls the store client until it ends.
    gameThread_.join();
    tq::StoreClient::instance().shutdown();
    return tq::kExitQuit;
}

bool MainWindow::loadSystemConfig() {
    const tq::XmlKey& key = tq::platformSettings().systemConfigKey;
    const tq::XmlStatus status = tq::LoadFile(config_, kSystemConfigPath, key.data(), key.size());
    if (status == tinyxml2::XML_SUCCESS)
        return true;
    // The box names the cause, and the log keeps what the box says.
    if (status == tinyxml2::XML_ERROR_FILE_NOT_FOUND) {
        tq::messageBox(kSystemConfigPath, kMissingFileTitle, tq::kMessageBoxIconError);
    } else {
        // The failed document is passed along because tinyxml2 keeps the error's details in it.
        const std::string cause = tq::describeLoadFailure(kSystemConfigPath, status, config_);
        tq::messageBox(std::string(kSystemConfigPath) + ": " + cause, kUnreadableFileTitle, tq::kMessageBoxIconError);
    }
    return false;
}

void MainWindow::applyFramebufferSettings() { setPixelFormatAttributes(framebufferRequest(config_)); }

tq::PixelFormatAttributeList MainWindow::framebufferRequest(const tinyxml2::XMLDocument& config) {
    // The handle passes null down the chain, so a missing element at any level ends in the
    // defaults.
    const tinyxml2::XMLElement* framebuffer = tinyxml2::XMLConstHandle(config)
                                                  .FirstChildElement("config")
                                                  .FirstChildElement("opengl")
                                                  .FirstChildElement("framebuffer")
                                                  .ToElement();
    if (!framebuffer)
        return tq::makePixelFormatAttributes(32, 24, 8, 0, 0);
    return tq::makePixelFormatAttributes(framebuffer->IntAttribute("color"), framebuffer->IntAttribute("depth"),
                                         framebuffer->IntAttribute("stencil"), framebuffer->IntAttribute("msaa"),
                                         framebuffer->IntAttribute("srgb"));
}

void MainWindow::applyDisplayMode(const tq::DisplayMode& desktop) {
    SystemProviderWin32& provider = SystemProviderWin32::instance();
    const PlayerOptions& options = provider.options;
    if (options.windowed) {
        // A 1920 by 1080 desktop gives 960 by 540 here, before the window is maximized.
        provider.enterWindowed(desktop.width / 2, desktop.height / 2);
        show(tq::ShowCommand::Maximized);
    } else if (options.width && options.height && options.freq) {
        // A saved mode counts only when all three values are set; one 0 among them leads to the
        // first-run choice below.
        const auto width = static_cast<uint32_t>(options.width);
        const auto height = static_cast<uint32_t>(options.height);
        provider.enterFullScreen(width, height, static_cast<uint32_t>(options.freq));
        setClientSize(width, height);
        provider.setRenderSize(static_cast<float>(width), static_cast<float>(height));
    } else {
        firstRunVideoSettings(desktop, tq::detectGpuTier(), provider.options, provider.videoSettings);
        provider.applyOptions();
    }
}

void MainWindow::firstRunVideoSettings(const tq::DisplayMode& desktop, int tier, PlayerOptions& options,
                                       VideoSettings& video) {
    options.width = static_cast<int32_t>(desktop.width);
    options.height = static_cast<int32_t>(desktop.height);
    options.freq = static_cast<int32_t>(desktop.refresh);
    video.width = desktop.width;
    video.height = desktop.height;
    video.refresh = desktop.refresh;
    options.vsync = video.vsync = true;
    // Clamping keeps the index inside the table: a tier of 3 reads row 2, and -1 reads row 0.
    const TierVideo quality = kTierVideo[std::clamp(tier, 0, 2)];
    options.dds = video.dds = quality.dds;
    options.msaa = quality.msaa;
    video.msaa = static_cast<uint32_t>(quality.msaa);
}
