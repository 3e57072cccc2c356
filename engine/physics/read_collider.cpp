/*
 * Builds colliders from XML elements. readCollider picks a shape reader by the rid, then applies
 * what all shapes share: mass, transform, world data and material. A construct calls back into
 * readCollider for its children, so constructs can nest and a member is finished before it joins
 * its parent. The shape readers start from defaults and overwrite what the element supplies; the
 * caller owns the result.
 */
#include "engine/physics/read_collider.h"

#include "engine/core/read_transform.h"
#include "engine/core/resource_manager.h"
#include "engine/core/text_utils.h"
#include "engine/physics/aligned_box.h"
#include "engine/physics/construct.h"
#include "engine/physics/physics_material.h"
#include "engine/physics/plane_collider.h"

#include <cstring>
#include <string>
#include <vector>

namespace tq {
namespace {

// The first numbers of the child's text (blanks or commas between them) over the values;
// values past the last number that reads stay as they are.
void readNumbers(const tinyxml2::XMLElement* parent, const char* name, float* values, size_t count) {
    const tinyxml2::XMLElement* child = parent->FirstChildElement(name);
    // GetText is null for an element without text, which therefore counts as a missing one.
    if (!child || !child->GetText())
        return;
    std::vector<float> numbers;
    parseFloatVector(child->GetText(), numbers);
    for (size_t i = 0; i < numbers.size() && i < count; ++i)
        values[i] = numbers[i];
}

std::unique_ptr<Collider> readSphere(const tinyxml2::XMLElement* element) {
    auto sphere = std::make_unique<Sphere>(1.0f);
    if (const tinyxml2::XMLElement* radius = element->FirstChildElement("radius"))
        radius->QueryFloatText(&sphere->radius);
    return sphere;
}

// The child's three numbers over the vector's components.
Vector3 readVector(const tinyxml2::XMLElement* parent, const char* name, const Vector3& fallback) {
    // Seeding the array with the fallback lets a short list set the leading components only: "2 3"
    // over (1, 1, 1) gives (2, 3, 1).
    float values[3] = {fallback.x, fallback.y, fallback.z};
    readNumbers(parent, name, values, 3);
    return {values[0], values[1], values[2]};
}

// "halfLengths" is read after "lengths", so it wins.
std::unique_ptr<Collider> readBox(const tinyxml2::XMLElement* element, std::unique_ptr<Box> box) {
    // The current half lengths are doubled before reading and the result halved, so components the
    // text leaves out come back unchanged. A lone "4" makes the x half length 2 and keeps y and z.
    if (element->FirstChildElement("lengths"))
        box->setHalfLengths(readVector(element, "lengths", box->halfLengths * 2) * 0.5f);
    if (element->FirstChildElement("halfLengths"))
        box->setHalfLengths(readVector(element, "halfLengths", box->halfLengths));
    return box;
}

std::unique_ptr<Collider> readConstruct(const tinyxml2::XMLElement* element, ResourceManager* manager,
                                        Resource* owner) {
    auto construct = std::make_unique<Construct>();
    // Members are added in document order, and before readCollider sets the construct's own
    // transform and updates it.
    for (const tinyxml2::XMLElement* child = element->FirstChildElement("collider"); child;
         child = child->NextSiblingElement("collider"))
        construct->addMember(readCollider(child, manager, owner));
    return construct;
}

std::unique_ptr<Collider> readPlane(const tinyxml2::XMLElement* element) {
    auto plane = std::make_unique<PlaneCollider>(Vector3{0, 0, 0}, 0, true);
    // A plane without this element is a half-space. Once the element is there, only the exact text
    // "true" keeps it so; "1", "True" or no text make the plane two-sided.
    if (const tinyxml2::XMLElement* halfSpace = element->FirstChildElement("halfspace"))
        plane->halfSpace = halfSpace->GetText() && std::strcmp(halfSpace->GetText(), "true") == 0;
    float values[4] = {0, 0, 0, 0};
    readNumbers(element, "normal", values, 4);
    plane->normal = {values[0], values[1], values[2]};
    plane->distance = values[3];
    return plane;
}

std::unique_ptr<Collider> readShape(const tinyxml2::XMLElement* element, const char* rid, ResourceManager* manager,
                                    Resource* owner) {
    // The comparison is exact and case-sensitive, so "Box" is an unknown shape.
    const std::string shape = rid;
    if (shape == "sphere")
        return readSphere(element);
    if (shape == "box")
        return readBox(element, std::make_unique<Box>());
    if (shape == "alignedbox" || shape == "abox")
        return readBox(element, std::make_unique<AlignedBox>());
    if (shape == "construct" || shape == "struct")
        return readConstruct(element, manager, owner);
    if (shape == "plane")
        return readPlane(element);
    return nullptr;
}

PhysicsMaterial* readMaterial(const tinyxml2::XMLElement* element, ResourceManager* manager, Resource* owner) {
    const tinyxml2::XMLElement* reference = element->FirstChildElement("physics");
    if (!reference || !manager)
        return nullptr;
    // The owner's path goes along with the reference; without an owner the path is empty.
    return manager->resolveReferenceAs<PhysicsMaterial>(reference, owner ? owner->getPath() : std::string(), owner);
}

} // namespace

std::unique_ptr<Collider> readCollider(const tinyxml2::XMLElement* element, ResourceManager* manager,
                                       Resource* owner) {
    const char* rid = element ? element->Attribute("rid") : nullptr;
    if (!rid || !*rid)
        return nullptr;
    std::unique_ptr<Collider> collider = readShape(element, rid, manager, owner);
    if (!collider)
        return nullptr;
    float value = 0;
    // The setter runs only when the number reads, so a malformed mass leaves the collider with the
    // one it was constructed with.
    if (const tinyxml2::XMLElement* mass = element->FirstChildElement("mass"))
        if (mass->QueryFloatText(&value) == tinyxml2::XML_SUCCESS)
            collider->setMass(value);
    if (const tinyxml2::XMLElement* inverse = element->FirstChildElement("invertedMass"))
        if (inverse->QueryFloatText(&value) == tinyxml2::XML_SUCCESS)
            collider->setInverseMass(value);
    collider->setTransform(readTransform(element->FirstChildElement("transform")));
    // The update must follow setTransform, because world data is derived from the position: a
    // plane with normal (0, 1, 0) placed at height 3 gets distance -3 here.
    collider->update();
    collider->setMaterial(readMaterial(element, manager, owner));
    return collider;
}

} // namespace tq
