/*
 * Plays a match's music and interface sounds by cue name. useTable sets the table, pick draws one
 * buffer from the cue's list, and the callbacks in the definition do the playing; without a table
 * or the callback, nothing sounds. playing_ records the cue of the last cross-fade and lets
 * stopMusic return early when no music was started.
 */
#include "game/presentation/match_music.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/sound/sound_map.h"

// The seed is read from definition_, not from the moved parameter, which requires definition_ to
// be declared before random_.
MatchMusic::MatchMusic(MatchMusicDef definition) : definition_(std::move(definition)), random_(definition_.seed) {}

void MatchMusic::useTable(const std::string& path) {
    // Dropped first, so a failed load leaves no table rather than the former one.
    table_ = nullptr;
    // Nothing would play it: the table is not read.
    if (path.empty() || !definition_.resources || !definition_.crossFade)
        return;
    table_ = tq::resourceCast<tq::SoundMap>(definition_.resources->get(path));
    if (!table_)
        tq::logLine("Match music: %s is no sound table, the match plays none", tq::escapeForLog(path).c_str());
}

tq::SoundBuffer* MatchMusic::pick(std::string_view cue) {
    if (!table_)
        return nullptr;
    const std::vector<tq::SoundBuffer*>& variants = table_->lookup(std::string(cue));
    return variants.empty() ? nullptr : variants[random_.u32() % variants.size()];
}

void MatchMusic::crossFadeMusic(std::string_view cue, float seconds) {
    tq::SoundBuffer* buffer = pick(cue);
    if (!buffer || !definition_.crossFade)
        return;
    definition_.crossFade(buffer, seconds);
    playing_ = cue;
}

void MatchMusic::playUiSound(std::string_view cue) {
    tq::SoundBuffer* buffer = pick(cue);
    if (buffer && definition_.playUi)
        definition_.playUi(buffer);
}

void MatchMusic::stopMusic() {
    if (playing_.empty())
        return;
    playing_.clear();
    if (definition_.crossFade)
        definition_.crossFade(nullptr, 0);
}
