/*
 * Keeps two process-wide keys behind one mutex. The first call of any getter or setter builds them
 * from the environment or the default, and getters return copies, so no caller reads a key outside
 * the lock.
 */
#include "engine/core/engine_settings.h"

#include <cstdlib>
#include <mutex>
#include <optional>

namespace tq {
namespace {

// Eight characters and the terminating zero, which belongs to the key.
constexpr char kDefaultSystemConfigKey[] = "QK7RVWTN";

struct Values {
    std::mutex mutex;
    std::string systemConfigKey;
    std::optional<std::string> resourceXmlKey;  // unset: follows the system configuration key
};

std::optional<std::string> keyFromEnvironment(const char* name) {
    const char* text = std::getenv(name);
    // A variable set to nothing counts as unset.
    if (!text || !*text)
        return std::nullopt;
    // The extra one takes in the terminating zero: three characters give a 4-byte key.
    return std::string(text, std::char_traits<char>::length(text) + 1);
}

Values& values() {
    // Initialised once even if threads race here, and never deleted, so it stays usable during
    // static destruction.
    static Values* v = [] {
        auto* made = new Values;
        made->systemConfigKey = keyFromEnvironment("TQ_SYSTEM_CONFIG_KEY")
                                    .value_or(std::string(kDefaultSystemConfigKey, sizeof kDefaultSystemConfigKey));
        made->resourceXmlKey = keyFromEnvironment("TQ_RESOURCE_XML_KEY");
        return made;
    }();
    return *v;
}

} // namespace

std::string EngineSettings::systemConfigKey() {
    Values& v = values();
    std::lock_guard lock(v.mutex);
    return v.systemConfigKey;
}

void EngineSettings::setSystemConfigKey(std::string_view key) {
    Values& v = values();
    std::lock_guard lock(v.mutex);
    // Stored as given: no zero byte is added here.
    v.systemConfigKey = key;
}

std::string EngineSettings::resourceXmlKey() {
    Values& v = values();
    std::lock_guard lock(v.mutex);
    // Resolved on each call, so a later change of the system key shows here until a resource key
    // is set.
    return v.resourceXmlKey.value_or(v.systemConfigKey);
}

void EngineSettings::setResourceXmlKey(std::string_view key) {
    Values& v = values();
    std::lock_guard lock(v.mutex);
    v.resourceXmlKey = std::string(key);
}

} // namespace tq
