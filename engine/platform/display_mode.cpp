/*
 * Reads, changes and restores the desktop's video mode through the X RandR extension. Each
 * operation builds a RandrOutput, a snapshot of the chosen output and its CRTC that frees its
 * RandR data when it goes out of scope. changeDisplayMode looks for a mode, saves the desktop's
 * configuration before the first change, enlarges the screen if needed and then sets the CRTC;
 * restoreDisplayMode undoes this in the opposite order. The saved configuration is shared state
 * under savedMutex.
 */
#include "engine/platform/display_mode.h"

#include "engine/platform/x11_display.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <mutex>
#include <vector>

namespace tq {
namespace {

// The output the game runs on: the primary one, else the first connected one with a CRTC.
class RandrOutput {
public:
    // A null display or a server without RandR leaves the object invalid, so callers may pass
    // x11::display() unchecked and test valid() afterwards.
    explicit RandrOutput(Display* display) : display_(display) {
        int event = 0, error = 0;
        if (!display_ || !XRRQueryExtension(display_, &event, &error))
            return;
        root_ = DefaultRootWindow(display_);
        resources_ = XRRGetScreenResourcesCurrent(display_, root_);
        if (resources_)
            pick(XRRGetOutputPrimary(display_, root_));
    }
    ~RandrOutput() {
        if (crtc_)
            XRRFreeCrtcInfo(crtc_);
        if (output_)
            XRRFreeOutputInfo(output_);
        if (resources_)
            XRRFreeScreenResources(resources_);
    }
    RandrOutput(const RandrOutput&) = delete;
    RandrOutput& operator=(const RandrOutput&) = delete;

    // Must be true before crtc(), output() or modeInfo() is used, as those dereference pointers
    // that stay null in an invalid object.
    bool valid() const { return crtc_ != nullptr; }
    Window root() const { return root_; }
    XRRScreenResources* resources() const { return resources_; }
    RRCrtc crtcId() const { return crtcId_; }
    const XRRCrtcInfo& crtc() const { return *crtc_; }
    const XRROutputInfo& output() const { return *output_; }

    // Outputs and CRTCs name their modes by id; the details stand in the screen resources. The
    // pointer returned leads into those resources and ends with this object. Null for an id that
    // is not listed.
    const XRRModeInfo* modeInfo(RRMode id) const {
        for (int i = 0; i < resources_->nmode; ++i)
            if (resources_->modes[i].id == id)
                return &resources_->modes[i];
        return nullptr;
    }

private:
    // On a match the object keeps info and the destructor frees it; otherwise info is freed here.
    // A connected output without a CRTC is passed over, since it shows nothing at the moment.
    bool take(RROutput id) {
        XRROutputInfo* info = XRRGetOutputInfo(display_, resources_, id);
        if (info && info->connection == RR_Connected && info->crtc) {
            output_ = info;
            crtcId_ = info->crtc;
            crtc_ = XRRGetCrtcInfo(display_, resources_, crtcId_);
            return crtc_ != nullptr;
        }
        if (info)
            XRRFreeOutputInfo(info);
        return false;
    }
    void pick(RROutput primary) {
        if (primary && take(primary))
            return;
        for (int i = 0; i < resources_->noutput && !output_; ++i)
            take(resources_->outputs[i]);
    }

    Display* display_;
    Window root_ = 0;
    XRRScreenResources* resources_ = nullptr;
    XRROutputInfo* output_ = nullptr;
    XRRCrtcInfo* crtc_ = nullptr;
    RRCrtc crtcId_ = 0;
};

// Some outputs (virtual ones among them) report no timings: their rate is 0, not a division by 0.
uint32_t refreshOf(const XRRModeInfo& mode) {
    // Pixels per frame with the blanking included, widened to 64 bits before multiplying.
    const uint64_t pixels = static_cast<uint64_t>(mode.hTotal) * mode.vTotal;
    // Adding half the divisor rounds to the nearest rate: a clock of 148350000 over 2200 x 1125 is
    // about 59.94 and gives 60, where plain division would give 59.
    return pixels ? static_cast<uint32_t>((mode.dotClock + pixels / 2) / pixels) : 0;
}

bool matches(const XRRModeInfo& mode, const DisplayMode& wanted) {
    const uint32_t rate = refreshOf(mode);
    // One hertz of slack covers rates rounded differently: 59 matches 60, 58 does not. The larger
    // minus the smaller keeps the unsigned difference from wrapping.
    const bool rateMatches = rate == 0 || wanted.refresh == 0 ||
                             (rate > wanted.refresh ? rate - wanted.refresh : wanted.refresh - rate) <= 1;
    return mode.width == wanted.width && mode.height == wanted.height && rateMatches;
}

uint32_t bitsPerPixel(Display* display) {
    const int depth = DefaultDepth(display, DefaultScreen(display));
    int count = 0;
    // The depth counts significant bits, while a pixel may take more room in memory, such as 32
    // bits at depth 24. The depth itself stands when no format is listed for it.
    uint32_t bits = static_cast<uint32_t>(depth);
    XPixmapFormatValues* formats = XListPixmapFormats(display, &count);
    for (int i = 0; i < count; ++i)
        if (formats[i].depth == depth)
            bits = static_cast<uint32_t>(formats[i].bits_per_pixel);
    if (formats)
        XFree(formats);
    return bits;
}

// The desktop's configuration from before the first change.
struct SavedConfiguration {
    bool saved = false;
    RRCrtc crtc = 0;
    RRMode mode = 0;
    int x = 0, y = 0;
    Rotation rotation = RR_Rotate_0;
    std::vector<RROutput> outputs;
    int screenWidth = 0, screenHeight = 0;
};

// Xlib's screen size is the one of the connection's start; the root window knows the current one.
void rootSize(Display* display, Window root, int& width, int& height) {
    Window parent = 0;
    int x = 0, y = 0;
    unsigned w = 0, h = 0, border = 0, depth = 0;
    XGetGeometry(display, root, &parent, &x, &y, &w, &h, &border, &depth);
    width = static_cast<int>(w);
    height = static_cast<int>(h);
}

void screenSize(int& width, int& height) {
    // Without a display the arguments stay untouched, so the callers' initial 0 becomes the
    // result.
    if (Display* display = x11::display())
        rootSize(display, DefaultRootWindow(display), width, height);
}

// Guards savedConfiguration; save() relies on its caller holding it.
std::mutex savedMutex;
SavedConfiguration savedConfiguration;

void save(Display* display, const RandrOutput& output) {
    // Only the first change records anything. After a second change the current mode is already
    // the game's, and saving it would lose the desktop's.
    if (savedConfiguration.saved)
        return;
    const XRRCrtcInfo& crtc = output.crtc();
    // The outputs are copied because the CRTC's array is freed with the RandrOutput. The screen
    // size is left at 0 here and filled in below.
    savedConfiguration = {true, output.crtcId(), crtc.mode, crtc.x, crtc.y, crtc.rotation,
                          std::vector<RROutput>(crtc.outputs, crtc.outputs + crtc.noutput)};
    rootSize(display, output.root(), savedConfiguration.screenWidth, savedConfiguration.screenHeight);
}

// Grows or shrinks the screen, keeping its physical size per pixel.
void setScreenSize(Display* display, Window root, int width, int height) {
    const int screen = DefaultScreen(display);
    int currentWidth = 0, currentHeight = 0;
    rootSize(display, root, currentWidth, currentHeight);
    if (width == currentWidth && height == currentHeight)
        return;
    // Both the millimetres and the pixels come from Xlib's record of the screen, so their ratio
    // holds: 508 mm for 1920 pixels becomes 1016 mm for 3840. Multiplying first keeps the integer
    // division from losing the ratio.
    const int mmWidth = DisplayWidthMM(display, screen) * width / DisplayWidth(display, screen);
    const int mmHeight = DisplayHeightMM(display, screen) * height / DisplayHeight(display, screen);
    XRRSetScreenSize(display, root, width, height, mmWidth, mmHeight);
}

// Succeeds when no X error was trapped and RandR itself reports success. The outputs are taken by
// value because the Xlib call wants a pointer to non-const data.
bool setCrtc(Display* display, const RandrOutput& output, RRMode mode, int x, int y,
             Rotation rotation, std::vector<RROutput> outputs) {
    x11::ErrorTrap trap(display);
    const Status status = XRRSetCrtcConfig(display, output.resources(), output.crtcId(), CurrentTime,
                                           x, y, mode, rotation, outputs.data(),
                                           static_cast<int>(outputs.size()));
    return trap.sync() == 0 && status == RRSetConfigSuccess;
}

// The first match in the output's order wins; with a wanted refresh of 0 that is the first mode of
// the right size.
const XRRModeInfo* findMode(const RandrOutput& output, const DisplayMode& wanted) {
    for (int i = 0; i < output.output().nmode; ++i) {
        const XRRModeInfo* mode = output.modeInfo(output.output().modes[i]);
        if (mode && matches(*mode, wanted))
            return mode;
    }
    return nullptr;
}

} // namespace

bool currentDisplayMode(DisplayMode& mode) {
    Display* display = x11::display();
    if (!display)
        return false;
    // Starts from the whole screen with an unknown rate, which is the result where RandR gives no
    // usable output. Otherwise the CRTC's size replaces it, as the screen may span several
    // monitors.
    mode = {static_cast<uint32_t>(screenWidth()), static_cast<uint32_t>(screenHeight()), 0,
            bitsPerPixel(display)};
    RandrOutput output(display);
    if (!output.valid())
        return true;
    mode.width = output.crtc().width;
    mode.height = output.crtc().height;
    if (const XRRModeInfo* info = output.modeInfo(output.crtc().mode))
        mode.refresh = refreshOf(*info);
    return true;
}

std::vector<DisplayMode> displayModes() {
    std::vector<DisplayMode> modes;
    Display* display = x11::display();
    RandrOutput output(display);
    if (!output.valid())
        return modes;
    // Asked for after the validity check, which also rules out a null display.
    const uint32_t bits = bitsPerPixel(display);
    for (int i = 0; i < output.output().nmode; ++i) {
        if (const XRRModeInfo* mode = output.modeInfo(output.output().modes[i]))
            modes.push_back({mode->width, mode->height, refreshOf(*mode), bits});
    }
    return modes;
}

DisplayChange changeDisplayMode(const DisplayMode& wanted) {
    Display* display = x11::display();
    RandrOutput output(display);
    if (!output.valid())
        return DisplayChange::Failed;
    // A mode already showing counts as success without saving anything, so a later restore has
    // nothing to undo.
    const XRRModeInfo* current = output.modeInfo(output.crtc().mode);
    if (current && matches(*current, wanted))
        return DisplayChange::Successful;
    const XRRModeInfo* mode = findMode(output, wanted);
    // Turned down before save() and before any request that alters the display.
    if (!mode)
        return DisplayChange::BadMode;
    std::lock_guard lock(savedMutex);
    save(display, output);
    const XRRCrtcInfo& crtc = output.crtc();
    int width = 0, height = 0;
    rootSize(display, output.root(), width, height);
    // The CRTC has to lie within the screen, so the screen grows first. With a 3840 x 1080 screen
    // and the CRTC at x = 1920, a 2560 x 1440 mode needs 4480 x 1440. The maximum keeps a smaller
    // mode from shrinking the screen under other monitors.
    width = std::max(width, crtc.x + static_cast<int>(mode->width));
    height = std::max(height, crtc.y + static_cast<int>(mode->height));
    setScreenSize(display, output.root(), width, height);
    const bool changed = setCrtc(display, output, mode->id, crtc.x, crtc.y, crtc.rotation,
                                 std::vector<RROutput>(crtc.outputs, crtc.outputs + crtc.noutput));
    // After a failure the saved configuration stays, so restoreDisplayMode can still put back the
    // screen size.
    return changed ? DisplayChange::Successful : DisplayChange::Failed;
}

void restoreDisplayMode() {
    std::lock_guard lock(savedMutex);
    if (!savedConfiguration.saved)
        return;
    Display* display = x11::display();
    RandrOutput output(display);
    // The saved mode, position and outputs belong to one CRTC and are not applied to another.
    if (output.valid() && output.crtcId() == savedConfiguration.crtc) {
        // The CRTC goes back first: the screen cannot shrink while a larger mode still reaches
        // beyond its new size.
        setCrtc(display, output, savedConfiguration.mode, savedConfiguration.x, savedConfiguration.y,
                savedConfiguration.rotation, savedConfiguration.outputs);
        setScreenSize(display, output.root(), savedConfiguration.screenWidth,
                      savedConfiguration.screenHeight);
    }
    // Cleared in either case, so the next change saves the desktop afresh.
    savedConfiguration = {};
}

// Asks the server on each call, so the result follows mode changes made since the connection was
// opened.
int screenWidth() {
    int width = 0, height = 0;
    screenSize(width, height);
    return width;
}

int screenHeight() {
    int width = 0, height = 0;
    screenSize(width, height);
    return height;
}

} // namespace tq
