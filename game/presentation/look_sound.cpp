/*
 * Reads a look's sound source and sound table, draws a buffer from a named list, and plays it on
 * the one source. Callers read first, then hand the result of pick to play, which accepts null.
 * setMuted and play share the muted flag, so a sound started while muted plays at volume 0.
 */
#include "game/presentation/look_sound.h"

#include "engine/core/random.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"

#include <tinyxml2.h>

#include <vector>

void LookSound::read(const tinyxml2::XMLElement& element, tq::ResourceManager& manager, tq::Resource& look) {
    source = tq::getSoundSourceResource(manager, element.FirstChildElement("soundsource"), look.getPath(), &look);
    table = tq::getSoundMapResource(manager, element.FirstChildElement("soundtable"), look.getPath(), &look);
}

tq::SoundBuffer* LookSound::pick(const char* list, tq::Random& random) const {
    if (!table)
        return nullptr;
    const std::vector<tq::SoundBuffer*>& variants = table->lookup(list);
    // The empty check also keeps the modulo from dividing by zero; a draw of 7 over 3 variants
    // takes index 1.
    return variants.empty() ? nullptr : variants[random.u32() % variants.size()];
}

void LookSound::play(tq::SoundBuffer* buffer, float gain, bool loops) {
    if (!source || !buffer)
        return;
    source->setBuffer(buffer);
    source->setLooping(loops);
    source->rewind();
    source->setVolume(muted ? 0.0f : gain);
    source->play();
}

void LookSound::follow(tq::Transform* parent) {
    if (source)
        source->setParent(parent);
}

void LookSound::setMuted(bool value) {
    // Kept even without a source, so that a later play honours it.
    muted = value;
    if (source)
        source->setMuted(value);
}

bool LookSound::playing() const { return source && source->sounding(); }

void LookSound::stop() {
    if (!source)
        return;
    source->stop(tq::Detach::Immediate);
    source->setLooping(false);
}
