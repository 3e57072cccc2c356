/*
 * Plays a look's sounds through one source: pick draws a buffer from a named list, and play or
 * prepare puts it on the source. Until read has resolved both source and table, nothing can be
 * picked. The muted flag outlasts single plays: setMuted applies it at once, and play applies it
 * again with each new buffer.
 */
#include "game/presentation/board_sound.h"

#include "engine/core/random.h"
#include "engine/core/resource.h"
#include "engine/core/resource_manager.h"
#include "engine/sound/sound_buffer.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "game/rules/visual_looks.h"

#include <tinyxml2.h>

void BoardSound::read(const tinyxml2::XMLElement& element, tq::ResourceManager& manager, tq::Resource& owner,
                     tq::Transform* follow) {
    // A table named relative to the owner's file resolves from its folder, also when the owner
    // reads its sound after its own load (a capture flag's looks).
    const tq::ResourceManager::DirectoryScope directory(owner.getPath(), !owner.getPath().empty());
    source = tq::getSoundSourceResource(manager, element.FirstChildElement("soundsource"), owner.getPath(), &owner);
    table = tq::getSoundMapResource(manager, element.FirstChildElement("soundtable"), owner.getPath(), &owner);
    if (source && follow)
        source->setParent(follow);
}

tq::SoundBuffer* BoardSound::pick(const std::string& list, VisualLooks& looks) {
    if (!source || !table)
        return nullptr;
    const std::vector<tq::SoundBuffer*>& variants = table->lookup(list);
    // The modulo keeps the index inside the list: a draw of 7 with 3 variants gives index 1. An
    // empty list returns without drawing a number.
    return variants.empty() ? nullptr : variants[looks.random().u32() % variants.size()];
}

bool BoardSound::play(const std::string& list, VisualLooks& looks) {
    tq::SoundBuffer* buffer = pick(list, looks);
    if (!buffer)
        return false;
    source->setBuffer(buffer);
    source->rewind();
    // A muted sound still runs at volume 0, so unmuting midway makes the rest audible.
    source->setVolume(muted ? 0.0f : looks.effectsGain());
    source->play();
    return true;
}

void BoardSound::setMuted(bool mute, VisualLooks& looks) {
    muted = mute;
    if (source)
        source->setVolume(muted ? 0.0f : looks.effectsGain());
}

bool BoardSound::playing() const { return source && source->sounding(); }

void BoardSound::stop() {
    if (source)
        source->stop(tq::Detach::Immediate);
}

float BoardSound::prepare(const std::string& list, VisualLooks& looks) {
    tq::SoundBuffer* buffer = pick(list, looks);
    // A picked buffer implies a source, so its pitch can be read; the test also keeps the division
    // below from a zero pitch. A 3-second buffer at pitch 1.5 gives 2.
    if (!buffer || !(source->pitch > 0))
        return 0;
    source->setBuffer(buffer);
    return static_cast<float>(buffer->lengthSeconds()) / source->pitch;
}
