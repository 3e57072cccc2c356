#include "engine/physics/physics_body.h"

#include "engine/core/resource_type_registry.h"
#include "engine/physics/read_collider.h"

namespace tq {

TQ_REGISTER_RESOURCE(PhysicsBody, "PBDY");

void PhysicsBody::updateColliders() {
    if (collider_)
        collider_->update();
}

void PhysicsBody::setTransform(Transform* target) {
    actor_.setTransform(target);
    if (collider_)
        collider_->attachTo(target);
    LinkedTransform::setTransform(target);
}

void PhysicsBody::clear() { collider_.reset(); }

ResourceState PhysicsBody::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (!manager)
        return ResourceState::Refused;
    collider_ = readCollider(element->FirstChildElement("collider"), manager, this);
    if (collider_)
        collider_->attachTo(transform());
    return ResourceState::Loaded;
}

} // namespace tq
