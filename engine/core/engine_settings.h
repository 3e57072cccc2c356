#pragma once

#include <string>
#include <string_view>

namespace tq {

// Settings that the program would otherwise carry as built-in constants. Each has a default,
// may be replaced by an environment variable (read once, on first use) and by its setter (for
// tests and tools). Keys are byte strings and may hold zero bytes; they are never logged.
//
//   systemConfigKey   TQ_SYSTEM_CONFIG_KEY   the key of "./data/sysconfig.xml"; by default the
//                                            eight characters "QK7RVWTN" and a zero byte
//   resourceXmlKey    TQ_RESOURCE_XML_KEY    the key that the main resource manager is given at
//                                            start-up for every XML document it loads; by
//                                            default the system configuration key
//
// A key given in the environment is its text followed by a zero byte, the form of the default.
// All functions may be called from any thread.
class EngineSettings {
public:
    static std::string systemConfigKey();
    static void setSystemConfigKey(std::string_view key);

    static std::string resourceXmlKey();
    static void setResourceXmlKey(std::string_view key);
};

} // namespace tq
