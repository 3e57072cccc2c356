/*
 * Shows short visuals on the board and sees them through to their removal. createVisualFX makes an
 * instance, binds it to its match and only then reads its entities and sound. From there two
 * timers on the match's bus drive it: enter arms the exit, exit plays the last stage and arms the
 * removal, and removeFromWorld waits for silence before it hands a managed instance to the match.
 * CombatPrompt adds a shake of the first entity. The helpers near the end spare repeated file
 * reads by keeping the class each path was made as.
 */
#include "game/rules/visual_fx.h"

#include "engine/core/assert.h"
#include "engine/core/game_clock.h"
#include "engine/core/log.h"
#include "engine/core/message_bus.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_path.h"
#include "engine/core/resource_provider.h"
#include "engine/core/resource_type_registry.h"
#include "engine/scene/entity.h"
#include "engine/sound/sound_map.h"
#include "engine/sound/sound_source.h"
#include "game/rules/match_context.h"
#include "game/rules/match_world.h"
#include "game/rules/visual_entity.h"
#include "game/rules/visual_looks.h"

#include <tinyxml2.h>

#include <algorithm>
#include <memory>
#include <string>

TQ_REGISTER_RESOURCE(VisualFX);
TQ_REGISTER_RESOURCE(CombatPrompt);

namespace {

// The clock channel the prompts' shakes run on.
constexpr uint32_t kShakeChannel = 1;

// Whether the element's class is a visual entity by itself, found without reading it: what a
// visual without looks may make (a plain entity would load its pictures).
bool namesVisualEntityClass(const tinyxml2::XMLElement& element, tq::ResourceManager& manager) {
    const char* rid = element.Attribute("rid");
    if (!rid)
        return false;
    // The probe is a bare object, deleted on return; an unknown name that yields null simply fails
    // the cast and gives false.
    const std::unique_ptr<tq::Resource> probe(manager.provider()->createByName(rid));
    return dynamic_cast<VisualEntity*>(probe.get()) != nullptr;
}

} // namespace

VisualFX::~VisualFX() {
    if (tracked_)
        context->world.forgetShown(*this);
    // The resource base owns the source and is destroyed only after this body, so the pointer
    // still holds here.
    if (soundSource)
        soundSource->stop(tq::Detach::Immediate);
    dropEntities();
}

void VisualFX::clear() {
    dropEntities();
    soundSource = nullptr;
    soundTable = nullptr;
}

void VisualFX::dropEntities() {
    if (entered || exiting) {
        for (VisualEntity* entity : entities)
            entity->leaveWorld();
    }
    // These pointers can point into bodies_, so the list is emptied before the bodies are deleted.
    entities.clear();
    bodies_.clear();
}

// Null before bindMatch as well, so a visual read unbound is read as headless: no plain entities
// and no sound.
VisualLooks* VisualFX::looks() const { return context ? context->presentation().visualLooks() : nullptr; }

tq::ResourceState VisualFX::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    if (!manager)
        return tq::ResourceState::Loaded;
    VisualLooks* shown = looks();
    readEntities(element, *manager, shown);
    if (shown)
        readSound(element, *manager);
    return tq::ResourceState::Loaded;
}

void VisualFX::readEntities(const tinyxml2::XMLElement* element, tq::ResourceManager& manager, VisualLooks* shown) {
    for (const tinyxml2::XMLElement* child = element->FirstChildElement("entity"); child;
         child = child->NextSiblingElement("entity")) {
        if (!shown && !namesVisualEntityClass(*child, manager))
            continue;
        tq::Resource* made = manager.createInlineInstance(child, getPath(), this, false);
        auto* entity = dynamic_cast<VisualEntity*>(made);
        auto* plain = entity || !shown ? nullptr : dynamic_cast<tq::Entity*>(made);
        if (plain) {
            // The looks may refuse a body by returning null; the empty slot is then taken off
            // again, so bodies_ holds no nulls.
            bodies_.push_back(shown->makeVisualEntity(*plain));
            entity = bodies_.back().get();
            if (!entity)
                bodies_.pop_back();
        }
        if (!entity)
            continue;
        entity->attachTo(&transform);
        entities.push_back(entity);
    }
}

void VisualFX::readSound(const tinyxml2::XMLElement* element, tq::ResourceManager& manager) {
    soundSource = tq::getSoundSourceResource(manager, element->FirstChildElement("soundsource"), getPath(), this);
    soundTable = tq::getSoundMapResource(manager, element->FirstChildElement("soundtable"), getPath(), this);
    // The sound comes from where the visual shows.
    if (soundSource)
        soundSource->setParent(&transform);
}

void VisualFX::bindMatch(MatchContext& match) {
    context = &match;
    exitTimer.setBus(&match.bus);
    exitTimer.setCallback([this](const tq::Message&) {
        exit();
        return true;
    });
    removeTimer.setBus(&match.bus);
    removeTimer.setCallback([this](const tq::Message&) {
        removeFromWorld();
        return true;
    });
}

void VisualFX::enter(double until) {
    TQ_ASSERT(context);
    const double now = context->matchTime();
    transform.position.x = x;
    ++transform.version;
    removeTimer.stop();
    awaitingSilence_ = false;
    entered = true;
    exiting = false;
    // With until at 12 and stages ending at 12.5 and -1, the exit is armed for 12.5; a negative
    // until stays negative. Each entity switches stage before the first one joins the world, so
    // none shows in its old stage.
    for (VisualEntity* entity : entities) {
        const double stageEnd = entity->switchStage(VisualStage::Enter, now);
        if (until >= 0)
            until = std::max(until, stageEnd);
    }
    for (VisualEntity* entity : entities)
        entity->enterWorld(*context);
    playSound("Entry");
    armExit(until);
}

void VisualFX::setLifetime(double until) {
    // Unlike enter, this takes the time as given and does not raise it to the end of the entry
    // stage.
    TQ_ASSERT(context);
    armExit(until);
}

void VisualFX::armExit(double until) {
    // Stopped first, so that a negative time leaves no exit pending. At match time 17.5 an until
    // of 20 gives a delay of 2.5.
    exitTimer.stop();
    if (until < 0) {
        endTime = -1;
        return;
    }
    endTime = until;
    exitTimer.restart(until - context->matchTime(), MatchContext::kMatchChannel);
}

void VisualFX::exit() {
    TQ_ASSERT(context);
    const double now = context->matchTime();
    // Needed when exit is called directly: the armed timer would otherwise play the exit a second
    // time.
    exitTimer.stop();
    endTime = -1;
    entered = false;
    exiting = true;
    // Starting from now keeps the delay from going below 0: at time 30, stages ending at 30.5 and
    // -1 give a removal after 0.5.
    double removal = now;
    for (VisualEntity* entity : entities)
        removal = std::max(removal, entity->switchStage(VisualStage::Exit, now));
    playSound("Exit");
    removeTimer.restart(removal - now, MatchContext::kMatchChannel);
}

void VisualFX::withdraw() {
    // Both timers stop before the entities leave, without an exit stage or sound. A managed
    // instance is not handed over here and stays with its manager.
    exitTimer.stop();
    removeTimer.stop();
    endTime = -1;
    for (VisualEntity* entity : entities)
        entity->leaveWorld();
    awaitingSilence_ = false;
    entered = exiting = false;
}

// An instance is handed over once, and only once its sound is over: deleting it earlier would cut
// the sound. The hand-over takes it from its manager.
void VisualFX::removeFromWorld() {
    // The entities leave on the first call only; later calls, re-armed with no delay while the
    // sound plays, just ask again.
    if (!awaitingSilence_) {
        for (VisualEntity* entity : entities)
            entity->leaveWorld();
        awaitingSilence_ = true;
    }
    if (soundPlaying()) {
        removeTimer.restart(0, MatchContext::kMatchChannel);
        return;
    }
    awaitingSilence_ = false;
    entered = exiting = false;
    if (!isManaged())
        return;
    context->world.forgetShown(*this);
    // The manager lets go before the unique_ptr takes over, so the instance never has two owners.
    // After the next line it belongs to the match's list and must not be touched here.
    manager()->release(this);
    context->world.addTransientFX(std::unique_ptr<VisualFX>(this));
}

bool VisualFX::soundPlaying() const { return soundSource && soundSource->sounding(); }

void VisualFX::playSound(const char* list) {
    VisualLooks* shown = looks();
    if (!soundSource || !shown)
        return;
    static const std::vector<tq::SoundBuffer*> kNone;
    const std::vector<tq::SoundBuffer*>& variants = soundTable ? soundTable->lookup(list) : kNone;
    // Also keeps the modulo below from dividing by zero. The volume is still set, while a sound
    // already playing runs on.
    if (variants.empty()) {
        soundSource->setVolume(shown->effectsGain());
        return;
    }
    soundSource->setBuffer(variants[shown->random().u32() % variants.size()]);
    soundSource->rewind();
    soundSource->setVolume(shown->effectsGain());
    soundSource->play();
}

void VisualFX::setTextureIndex(uint32_t index) {
    // Without entities the index is lost, whereas setTexId keeps its value in texId even then.
    if (!entities.empty())
        entities.front()->setTextureIndex(index);
}

void VisualFX::setTexId(int32_t id) {
    texId = id;
    if (!entities.empty())
        entities.front()->setTexId(id);
}

void VisualFX::mirror() {
    for (VisualEntity* entity : entities)
        entity->mirror();
}

void CombatPrompt::clear() {
    // The target lies in the first entity, so the shaker lets go of it before the base clear drops
    // the entities.
    shaker.stop();
    shaker.target = nullptr;
    VisualFX::clear();
}

tq::ResourceState CombatPrompt::readXml(const tinyxml2::XMLElement* element, tq::ResourceManager* manager) {
    const tq::ResourceState read = VisualFX::readXml(element, manager);
    if (!entities.empty()) {
        shaker.stop();
        shaker.target = &entities.front()->shakeTarget();
    }
    return read;
}

void CombatPrompt::restartShake() {
    // Tested before the assert, so a prompt without a target may be asked to shake even when
    // unbound.
    if (!shaker.target)
        return;
    TQ_ASSERT(context);
    VisualLooks* shown = context->presentation().visualLooks();
    shaker.tweens = context->tweens;
    shaker.random = shown ? &shown->random() : nullptr;
    shaker.endTime = context->clock.channelTime(kShakeChannel) + shaker.duration;
    shaker.stop();
    shaker.update();
}

namespace {

// Combat visuals are made by the hundred a minute: each reads the manager's cached document of its
// file, which is read from disk only the first time.
void readDefinition(VisualFX& fx, tq::ResourceManager& resources) {
    const std::string path = fx.getPath();
    const std::string& key = resources.xmlKey();
    const tinyxml2::XMLDocument* document = resources.getXmlDocument(path, key.data(), key.size(), false, false);
    if (!document || !document->RootElement()) {
        fx.loadFromFile(path, &resources);
        return;
    }
    // Held during the whole read, so that relative paths inside the definition resolve from this
    // file's directory.
    const tq::ResourceManager::DirectoryScope directory(path, true);
    fx.loadFromXml(document->RootElement(), &resources);
}

// A visual of a file made before, as the manager's createInstance makes one unread, without
// opening the file again to find its class: only while the manager still caches the document the
// first was read from, knows no resource of that path, and no loading file's directory could
// make the path another file. Null otherwise.
tq::Resource* instanceOfKeptClass(const KeptVisualClasses& kept, tq::ResourceManager& resources, const std::string& path) {
    const auto found = kept.find(path);
    // The last test compares addresses: a document dropped from the cache or read anew no longer
    // matches the one kept, and the caller falls back to createInstance.
    if (found == kept.end() || !tq::ResourceManager::currentDirectory().empty() ||
        resources.contains(path) || resources.contains(tq::normalizePath(path)) ||
        resources.shareXmlDocument(path) != found->second.document)
        return nullptr;
    tq::Resource* made = tq::ResourceTypeRegistry::instance().createById(found->second.type);
    if (!made)
        return nullptr;
    made->setPath(path);
    made->setState(tq::ResourceState::NotLoaded);
    resources.registerInstance(made, path, tq::ResourceOwnership::Manager);
    return made;
}

void keepVisualClass(KeptVisualClasses& kept, tq::ResourceManager& resources, const std::string& path,
                     const VisualFX& made) {
    // The old entry goes first because emplace would not overwrite it. A visual whose own path
    // differs from the one asked for is not kept.
    kept.erase(path);
    if (made.getPath() != path)
        return;
    if (std::shared_ptr<const tinyxml2::XMLDocument> document = resources.shareXmlDocument(path))
        kept.emplace(path, KeptVisualClass{std::move(document), made.typeId()});
}

} // namespace

// Made unread, so that it reads knowing its match's looks. Visuals are made by the hundred a
// minute from a few files: after the first of a file, the class it was made as is kept.
VisualFX* createVisualFX(MatchContext& match, const std::string& path) {
    tq::ResourceManager* resources = match.resources;
    constexpr bool kUnread = true;
    tq::Resource* made = resources ? instanceOfKeptClass(match.visualClasses, *resources, path) : nullptr;
    const bool kept = made != nullptr;
    if (resources && !kept)
        made = resources->createInstance(path, kUnread, tq::ResourceOwnership::Manager);
    auto* fx = tq::resourceCast<VisualFX>(made);
    if (!fx) {
        tq::logLine("No visual read from %s", path.c_str());
        // A resource of another class was still registered with the manager, so it is released
        // there before it is deleted.
        if (made) {
            resources->release(made);
            delete made;
        }
        return nullptr;
    }
    // Binding comes before reading because readXml asks the context for the looks, which decide
    // whether plain entities and sound are made.
    fx->bindMatch(match);
    match.world.trackShown(*fx);
    readDefinition(*fx, *resources);
    if (!kept)
        keepVisualClass(match.visualClasses, *resources, path, *fx);
    return fx;
}
