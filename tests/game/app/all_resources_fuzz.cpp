// Feeds arbitrary bytes, written as a file, to the resource manager of a program that links every
// library of the engine and the game, so that the bytes may pick any registered resource class
// (by its magic or its rid) and load it, references included, with an OpenGL 4.5 context current
// as on the game's loader threads. The first byte also picks one registered class that loads the
// same file directly, whatever the bytes name. Without a display nothing runs: resources that
// make GL objects need a context.
#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/platform/glx_support.h"
#include "tests/support/temp_dir.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace {

// A core context on a small pbuffer of its own, current on the fuzzing thread for the process's
// life.
class CurrentContext {
public:
    CurrentContext() {
        XInitThreads();
        display_ = XOpenDisplay(nullptr);
        if (!display_)
            return;
        GLXFBConfig config = tq::glx::basicConfig(display_, DefaultScreen(display_));
        if (!config)
            return;
        context_ = tq::glx::createContext(display_, config, nullptr, {.major = 4, .minor = 5});
        pbuffer_ = context_ ? tq::glx::createSpareDrawable(display_, config) : 0;
        current_ = pbuffer_ && glXMakeContextCurrent(display_, pbuffer_, pbuffer_, context_);
    }
    bool ok() const { return current_; }

private:
    Display* display_ = nullptr;
    GLXContext context_ = nullptr;
    GLXPbuffer pbuffer_ = 0;
    bool current_ = false;
};

// What every input shares: the context, a folder for the input file, the registered classes, and
// a log that goes nowhere (refusals would fill it).
struct FuzzSetUp {
    FuzzSetUp() { tq::setLogSink([](std::string_view) {}); }

    CurrentContext context;
    tq::test::TempDir dir;
    std::vector<tq::TypeId> types = tq::ResourceTypeRegistry::instance().typeIds();
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const FuzzSetUp setUp;
    if (!setUp.context.ok() || setUp.types.empty())
        return 0;
    const std::string path = setUp.dir.write("input", std::string_view(reinterpret_cast<const char*>(data), size));
    tq::ResourceManager manager;
    const tq::XmlKey& key = tq::platformSettings().systemConfigKey;
    manager.setXmlKey(key.data(), key.size());
    if (tq::Resource* resource = manager.get(path))
        resource->reload(tq::ResourceState::LoadRequested, nullptr);
    const tq::TypeId picked = setUp.types[size > 0 ? data[0] % setUp.types.size() : 0];
    const std::unique_ptr<tq::Resource> chosen(tq::ResourceTypeRegistry::instance().createById(picked));
    if (chosen)
        chosen->loadFromFile(path, &manager);
    return 0;
}
