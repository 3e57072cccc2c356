#pragma once

#include "engine/core/transform.h"

namespace tq {

// A link to the transform that places an object in the world, for objects whose data is kept in
// their own frame (mesh surfaces, physics bodies). The transform is not owned; null until set.
class LinkedTransform {
public:
    LinkedTransform() = default;
    LinkedTransform(const LinkedTransform&) = default;
    LinkedTransform& operator=(const LinkedTransform&) = default;

    virtual ~LinkedTransform() = default;
    virtual void setTransform(Transform* transform) { transform_ = transform; }
    virtual Transform* transform() const { return transform_; }

private:
    Transform* transform_ = nullptr;
};

} // namespace tq
