/*
 * Builds the physical half of an entity from XML and keeps its actor and collider on one
 * transform. Loading goes in a fixed order: damping, gravity and sleep settings, then the mass,
 * then the collider, whose inertia tensor completes the actor. Later transform changes are passed
 * to both, and a copy carries its own actor and its own collider clone.
 */
#include "engine/physics/physics_body.h"

#include "engine/core/resource_type_registry.h"
#include "engine/core/text_utils.h"
#include "engine/physics/read_collider.h"

#include <cstring>
#include <vector>

namespace tq {

TQ_REGISTER_RESOURCE(PhysicsBody, "PBDY");

namespace {

// The child's number, or fallback when the child is missing or its text does not read.
float childFloat(const tinyxml2::XMLElement* parent, const char* name, float fallback) {
    const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
    float value = fallback;
    if (child)
        child->QueryFloatText(&value);
    return value;
}

// The child's number when it is there and reads.
bool readChildFloat(const tinyxml2::XMLElement* parent, const char* name, float& out) {
    const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
    return child && child->QueryFloatText(&out) == tinyxml2::XML_SUCCESS;
}

} // namespace

// The actor's velocities, sleep state and pending forces come along, so a clone taken in motion
// goes on moving.
PhysicsBody::PhysicsBody(const PhysicsBody& other)
    : Resource(other), LinkedTransform(other), CollisionableInterface(other), actor_(other.actor_) {
    forgetManager();
    setOwnership(ResourceOwnership::Caller);
    if (other.collider_) {
        collider_ = other.collider_->clone();
        if (collider_)
            collider_->attachTo(nullptr);
    }
}

Resource* PhysicsBody::clone() const { return new PhysicsBody(*this); }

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

// The actor keeps its mass and inertia; afterwards collider() gives null and updateColliders()
// does nothing.
void PhysicsBody::clear() { collider_.reset(); }

ResourceState PhysicsBody::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (!manager)
        return ResourceState::Refused;
    readActor(element);
    // readMass runs as an argument, so the actor's inverse mass is set before adoptCollider's body
    // reads it.
    adoptCollider(element->FirstChildElement("collider"), manager, readMass(element));
    return ResourceState::Loaded;
}

void PhysicsBody::readActor(const tinyxml2::XMLElement* element) {
    const tinyxml2::XMLElement* type = element->FirstChildElement("type");
    if (type && type->GetText() && std::strcmp(type->GetText(), "particle") == 0)
        actor_.rigid = false;
    actor_.setTransform(transform());
    actor_.linearDamping = childFloat(element, "linearDamping", actor_.linearDamping);
    if (const tinyxml2::XMLElement* gravity = element->FirstChildElement("gravity")) {
        std::vector<float> numbers;
        parseFloatVector(gravity->GetText() ? gravity->GetText() : "", numbers);
        // Missing components become 0 and extra ones are dropped: "0, -9.8" gives (0, -9.8, 0).
        numbers.resize(3, 0.0f);
        actor_.gravity = {numbers[0], numbers[1], numbers[2]};
    }
    readSleep(element);
    actor_.angularDamping = childFloat(element, "angularDamping", actor_.angularDamping);
}

bool PhysicsBody::readMass(const tinyxml2::XMLElement* element) {
    const bool hasMass = element->FirstChildElement("mass") != nullptr;
    const bool hasInverse = element->FirstChildElement("invertedMass") != nullptr;
    // An element whose text does not read still counts as a given mass, with the value 1.
    if (hasMass)
        actor_.setMass(childFloat(element, "mass", 1.0f));
    if (hasInverse)
        actor_.setInverseMass(childFloat(element, "invertedMass", 1.0f));
    return hasMass || hasInverse;
}

// The threshold must be read before the insomnia: setInsomnia sets the motion average to 1000
// times the threshold, 500 for a threshold of 0.5.
void PhysicsBody::readSleep(const tinyxml2::XMLElement* element) {
    readChildFloat(element, "sleepThreshold", actor_.sleepThreshold);
    readChildFloat(element, "motionBias", actor_.motionBias);
    float insomnia = 0;
    if (readChildFloat(element, "insomnia", insomnia))
        actor_.setInsomnia(insomnia);
}

void PhysicsBody::adoptCollider(const tinyxml2::XMLElement* element, ResourceManager* manager, bool massGiven) {
    collider_ = readCollider(element, manager, this);
    if (!collider_)
        return;
    collider_->attachTo(transform());
    if (massGiven)
        collider_->setInverseMass(actor_.inverseMass);
    else
        actor_.setInverseMass(collider_->inverseMass());
    // A static actor needs no tensor: setInverseMass has already zeroed its inverse inertia.
    if (actor_.isStatic())
        return;
    Matrix3x3 tensor;
    collider_->inertiaTensor(tensor);
    tensor.inverse(actor_.localInverseInertia);
    // Linked again for its side effect: setTransform remakes the world inverse inertia, which
    // readActor's call made from the earlier local one.
    actor_.setTransform(transform());
}

} // namespace tq
