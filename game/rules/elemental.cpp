#include "game/rules/elemental.h"

#include "engine/core/resource_type_registry.h"
#include "engine/physics/collider.h"
#include "game/rules/elemental_fx.h"

TQ_REGISTER_RESOURCE(Elemental);

Elemental::Elemental(int32_t category, int32_t index, Variant variant)
    : category(category), index(index), upgraded(variant == Variant::Upgraded) {}

Elemental::~Elemental() = default;

void Elemental::updateColliders() {
    if (cullingCollider)
        cullingCollider->update();
}

tq::ResourceState Elemental::loadDefinition() { return tq::ResourceState::Loaded; }

int Elemental::enterBoard() {
    if (look)
        look->spawn(*this);
    setState(ElementalState::Spawning);
    return 1;
}

bool Elemental::die(Elemental* /*killer*/, int32_t cause) {
    deathCause = cause;
    setState(ElementalState::Dead);
    return true;
}

int Elemental::tick() {
    if (look)
        look->update();
    return 1;
}

bool Elemental::isFinished() const { return hitPoints <= 0 && (!look || look->isFinished()); }

void Elemental::setState(ElementalState next) {
    if (next == state)
        return;
    previousState = state;
    state = next;
    if (look)
        look->setState(static_cast<int32_t>(next));
}

tq::Collider* Elemental::cullingBounds() {
    updateColliders();
    return cullingCollider.get();
}
