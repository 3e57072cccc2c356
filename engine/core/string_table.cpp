/*
 * Texts sit in one map from a token's hash to its string, filled by the XML loader and by run-time
 * writes, and read back raw through lookup or with nested tokens resolved through expand. Run-time
 * writes also record their id in stored_, and that set decides what a change of table carries
 * over. Expansion is a recursive scan that holds no lock of its own: textToShow hands it a copy of
 * each token's text under the lock, and the scan then works on that copy.
 */
#include "engine/core/string_table.h"

#include "engine/core/log.h"
#include "engine/core/resource_type_registry.h"

#include <utility>
#include <vector>

namespace tq {

TQ_REGISTER_RESOURCE(StringTable);

// Entries are added to what the table already holds, so a token defined twice keeps the later
// text.
ResourceState StringTable::readXml(const tinyxml2::XMLElement* root, ResourceManager*) {
    LockGuard lock(mutex_);
    for (const tinyxml2::XMLElement* child = root->FirstChildElement("string"); child;
         child = child->NextSiblingElement("string")) {
        const char* token = child->Attribute("token");
        const tinyxml2::XMLText* text = child->FirstChild() ? child->FirstChild()->ToText() : nullptr;
        // A child with no token, an empty one or no leading text node defines nothing: for <string
        // token="A"/> lookup still gives "A".
        if (token && *token && text)
            entries_[hashString(token)] = text->Value();
    }
    return ResourceState::Loaded;
}

// The three containers are emptied under one lock because every id in stored_ must have an entry.
// Forgetting the logged tokens lets each missing one be reported once more after a reload.
void StringTable::clear() {
    LockGuard lock(mutex_);
    entries_.clear();
    missingLogged_.clear();
    stored_.clear();
}

void StringTable::set(std::string_view token, std::string text) {
    const NameId id = hashString(token);
    LockGuard lock(mutex_);
    entries_[id] = std::move(text);
    stored_.insert(id);
}

// Read under this table's lock, then written under the other's: the two locks are never held
// together, so two tables copying into each other cannot wait on one another.
void StringTable::copyStoredValuesTo(StringTable& other) const {
    if (&other == this)
        return;
    std::vector<std::pair<NameId, std::string>> values;
    {
        LockGuard lock(mutex_);
        values.reserve(stored_.size());
        // at() finds every id, since set and formatAndSet write the entry and the mark under the
        // same lock.
        for (const NameId id : stored_)
            values.emplace_back(id, entries_.at(id));
    }
    LockGuard lock(other.mutex_);
    for (auto& [id, text] : values) {
        other.entries_[id] = std::move(text);
        // Marking the value as stored there too lets it pass on through a further change of table.
        other.stored_.insert(id);
    }
}

bool StringTable::contains(std::string_view token) const {
    const NameId id = hashString(token);
    LockGuard lock(mutex_);
    return entries_.count(id) != 0;
}

std::string StringTable::lookup(std::string_view token) const {
    const NameId id = hashString(token);
    LockGuard lock(mutex_);
    const auto found = entries_.find(id);
    // Both results are copies, so the caller keeps no reference into the map once the lock is
    // gone.
    return found == entries_.end() ? std::string(token) : found->second;
}

size_t StringTable::size() const {
    LockGuard lock(mutex_);
    return entries_.size();
}

std::string StringTable::expand(std::string_view source) const {
    std::string result;
    result.reserve(source.size());
    // One budget serves the whole recursion. Depth alone would not bound the work: texts with ten
    // tokens each could reach 10^8 expansions in eight levels.
    int budget = kMaxExpandedTokens;
    expandInto(source, 0, budget, result);
    return result;
}

// tokenStart is the index after the opening "@", or kClosed outside a token. In "Hi @Name@!" the
// "@" at 3 sets it to 4, and the "@" at 8 takes the four characters of "Name".
void StringTable::expandInto(std::string_view source, int depth, int& budget, std::string& result) const {
    constexpr size_t kClosed = std::string_view::npos;
    size_t tokenStart = kClosed;
    for (size_t i = 0; i < source.size(); ++i) {
        const char c = source[i];
        if (c != '@') {
            if (tokenStart == kClosed)
                result.push_back(c);
            continue;
        }
        // A second "@" right after the first keeps the token open, starting after it.
        if (tokenStart == kClosed || i == tokenStart) {
            tokenStart = i + 1;
            continue;
        }
        const std::string text = textToShow(source.substr(tokenStart, i - tokenStart));
        // With A stored as "x@A@", expanding "@A@" recurses to depth 8, writing one x per level,
        // then appends "x@A@" unexpanded.
        if (depth < kMaxExpandDepth && budget > 0) {
            --budget;
            expandInto(text, depth + 1, budget, result);
        } else {
            result += text;
        }
        tokenStart = kClosed;
    }
}

std::string StringTable::textToShow(std::string_view token) const {
    const NameId id = hashString(token);
    {
        LockGuard lock(mutex_);
        const auto found = entries_.find(id);
        if (found != entries_.end())
            return found->second;
        // insert reports whether the id is new, so of several threads missing the same token just
        // one goes on to log it, after the lock is released.
        if (!missingLogged_.insert(id).second)
            return std::string(token);
    }
    logLine("StringTable: missing text for token @%s@, shown as its bare name", escapeForLog(token).c_str());
    return std::string(token);
}

template <class T>
void StringTable::formatAndSet(std::string_view token, const T& value) {
    const NameId id = hashString(token);
    LockGuard lock(mutex_);
    // clear() resets the stream's error state and str() drops the previous text; neither does the
    // other's work.
    formatter_.clear();
    formatter_.str(std::string());
    formatter_ << value;
    entries_[id] = formatter_.str();
    stored_.insert(id);
}

// A null pointer is stored as an empty text, because streaming a null char pointer is not allowed;
// the token then counts as present.
void StringTable::setValue(std::string_view token, const char* value) { formatAndSet(token, value ? value : ""); }
void StringTable::setValue(std::string_view token, const std::string& value) { formatAndSet(token, value); }
void StringTable::setValue(std::string_view token, int32_t value) { formatAndSet(token, value); }
void StringTable::setValue(std::string_view token, uint32_t value) { formatAndSet(token, value); }
void StringTable::setValue(std::string_view token, int64_t value) { formatAndSet(token, value); }
void StringTable::setValue(std::string_view token, uint64_t value) { formatAndSet(token, value); }
void StringTable::setValue(std::string_view token, float value) { formatAndSet(token, value); }

} // namespace tq

