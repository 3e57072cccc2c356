#pragma once

#include "engine/core/resource.h"
#include "engine/core/thread_annotations.h"

#include <atomic>
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace tq {

// Tokens to texts, keyed by the token's name id. A text may refer to other tokens written
// between two "@" characters, which expand when the text is shown; game code also stores live
// values (scores, times) under tokens of its own.
//
// File: the root carries rid "StringTable"; each child <string token="Name">text</string>
// defines one entry.
//
// Every operation may be called from any thread: game code and loader tasks store values with
// setValue while the game thread looks texts up and expands them, so the entries are guarded by
// the table's lock. expand takes it once per token, so a text may change between two tokens.
class StringTable : public Resource {
    TQ_RESOURCE_CLASS(StringTable)

    // The current language's table, through which user-visible texts pass; published by the
    // owner of the engine services at start-up, null before and after.
    static inline std::atomic<StringTable*> current{nullptr};

    // Loaded, so that asking the manager for the table again keeps the values stored since.
    ResourceState readXml(const tinyxml2::XMLElement* root, ResourceManager* manager) override;
    void clear() override TQ_EXCLUDES(mutex_);

    void set(std::string_view token, std::string text) TQ_EXCLUDES(mutex_);
    bool contains(std::string_view token) const TQ_EXCLUDES(mutex_);
    // The stored text, or the token itself when there is none.
    std::string lookup(std::string_view token) const TQ_EXCLUDES(mutex_);
    // The number of entries.
    size_t size() const TQ_EXCLUDES(mutex_);
    // The text with every "@Token@" replaced by its expanded text (a missing token by its own
    // name, logged once per table and token: a player would see it raw). A token left open at the end is dropped with what follows its "@". Texts that
    // refer to themselves stop expanding after kMaxExpandDepth levels, and one call expands at
    // most kMaxExpandedTokens tokens: beyond either a token gives its stored text as it is.
    std::string expand(std::string_view source) const;

    // Formats the value as a stream does by default (floats with 6 significant digits) and
    // stores it.
    void setValue(std::string_view token, const char* value);
    void setValue(std::string_view token, const std::string& value);
    void setValue(std::string_view token, int32_t value);
    void setValue(std::string_view token, uint32_t value);
    void setValue(std::string_view token, int64_t value);
    void setValue(std::string_view token, uint64_t value);
    void setValue(std::string_view token, float value);

    // Copies into the other table every entry stored by set or setValue since this one loaded
    // (the game's live values: results, names, counts), so that the values shown survive a
    // change of language; the other table's own texts stay for every token not stored here.
    void copyStoredValuesTo(StringTable& other) const TQ_EXCLUDES(mutex_);

    static constexpr int kMaxExpandDepth = 8;
    static constexpr int kMaxExpandedTokens = 4096;

private:
    template <class T>
    void formatAndSet(std::string_view token, const T& value) TQ_EXCLUDES(mutex_);
    void expandInto(std::string_view source, int depth, int& budget, std::string& result) const;
    // The token's text; a missing one gives its own name and is logged the first time.
    std::string textToShow(std::string_view token) const TQ_EXCLUDES(mutex_);

    mutable Mutex mutex_;
    std::unordered_map<NameId, std::string> entries_ TQ_GUARDED_BY(mutex_);
    mutable std::unordered_set<NameId> missingLogged_ TQ_GUARDED_BY(mutex_);
    // The entries stored since the file was read.
    std::unordered_set<NameId> stored_ TQ_GUARDED_BY(mutex_);
    std::ostringstream formatter_ TQ_GUARDED_BY(mutex_);
};

} // namespace tq
