#pragma once

#include <memory>
#include <vector>

namespace tinyxml2 {
class XMLElement;
}

namespace tq {
class AnimationStateMachine;
class Entity;
class HierarchyTransform;
class Resource;
class ResourceManager;
class Transform;
} // namespace tq

class Elemental;
class GamePresentation;
class VisualEntityBody;

// What the looks of units and of effects on them share about their entities.

// The entities the "entity" elements of the look's element make, owned by the look, in order; an
// element that makes no entity is skipped with a log line.
std::vector<tq::Entity*> readLookEntities(const tinyxml2::XMLElement& element, tq::ResourceManager& manager,
                                          tq::Resource& look);
// A body for each entity, which puts it among the presentation's shown units and into the match's
// "Effects" group.
std::vector<std::unique_ptr<VisualEntityBody>> makeLookBodies(const std::vector<tq::Entity*>& entities,
                                                              GamePresentation& presentation);
// The local placement becomes itself followed by the applied transform.
void composeLocal(tq::HierarchyTransform& local, tq::Transform& applied);
// The match time at which the machine's current state ends: the later of its start plus its length
// and the time it is free to take a path again. A state without end adds nothing: then `now`.
double stageEnd(tq::AnimationStateMachine& machine, double now);
// A unit faces left when side 2's walks its own way or side 1's walks back.
bool facesLeft(const Elemental& unit);
