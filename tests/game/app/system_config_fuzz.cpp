// Offers arbitrary bytes as the system configuration, read as the main window reads it (keyed,
// scrambled or plain), to its two readers: config / opengl / framebuffer, whose request then goes
// to the X server as the window's pixel format would (when a display can be opened), and
// config / input, which names the devices to list.
#include "engine/core/keyed_xml.h"
#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
#include "engine/input/raw_input_enumeration.h"
#include "engine/platform/glx_support.h"
#include "engine/platform/x11_display.h"
#include "game/app/main_window.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Display* const display = [] {
        tq::setLogSink([](std::string_view) {});
        return tq::x11::display();
    }();
    tinyxml2::XMLDocument config;
    const tq::XmlKey& key = tq::platformSettings().systemConfigKey;
    tq::ParseBytes(config, std::string_view(reinterpret_cast<const char*>(data), size), key.data(), key.size());
    const tq::PixelFormatAttributeList request = MainWindow::framebufferRequest(config);
    // At most 16 pairs: the last pair is always the terminating zeros.
    if (request[request.size() - 2] != 0 || request[request.size() - 1] != 0)
        std::abort();
    if (display)
        tq::glx::choosePixelFormats(display, DefaultScreen(display), request, 10);
    const tq::RawInputEnumeration asked = tq::rawInputEnumerationOf(config);
    static_cast<void>(asked);
    return 0;
}
