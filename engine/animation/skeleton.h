#pragma once

#include "engine/core/matrix.h"
#include "engine/core/name_id.h"
#include "engine/core/resource.h"
#include "engine/core/transform.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tq {

// One joint of a skeleton: its name, the name of its parent, and its two matrices.
struct SkeletonJoint {
    // The parent id of a joint without a parent.
    static constexpr NameId kNoParent = ~NameId{0};

    // An empty parent name makes a root; the pose matrix is decomposed into the rest transform.
    SkeletonJoint(std::string name, std::string_view parentName, const Matrix4x4& invBindPose,
                  const Matrix4x4& pose);

    std::string name;
    NameId nameId;
    NameId parentId;
    // Position of the parent in the skeleton's joint list, -1 for a root; set by the ordering.
    int64_t parentIndex = -1;
    // The inverse of the joint's model-space matrix in the bind pose.
    Matrix4x4 invBindPose;
    // The rest transform relative to the parent.
    Transform pose;
};

// The shared, read-only description of a jointed model, a resource with the tag "SKEL" (binary
// or XML; mesh files embed a whole SKEL record). Its joints are kept in skeleton order: sorted by
// name (bytewise; a prefix first), each child that sorts before its parent moved behind it, so
// that every parent precedes its children. Joint indices anywhere else (clips, poses, mesh joint
// indices, skinning matrices) are positions in this order.
//
// A joint whose parent name matches no joint is a root. Joints whose parent links form a cycle
// (a joint naming itself included) are made roots, with a log line, so ordering always ends.
//
// Binary body (little-endian): u32 joint count, then per joint: u32 name length and the name,
// u32 parent name length (0 for a root) and the parent name, the inverse bind pose and the rest
// transform as 16 f32 each, row-major for row vectors. Names end at their first zero byte.
// XML: "joint" elements (attribute "name"; children "invBindPose" and "pose", 16 numbers each,
// written in the column-vector convention and so read transposed; nested "joint" children).
// Each reader replaces the joints held before.
class Skeleton : public Resource {
    TQ_RESOURCE_CLASS_TAG(Skeleton, "SKEL")

    static constexpr uint64_t kNoJoint = ~uint64_t{0};

    // Appends the joints and puts the list back in skeleton order, as if each were appended
    // and ordered in turn.
    void addJoints(std::vector<SkeletonJoint> joints);
    // Index of the joint with the id (the last in order among equal names); kNoJoint when none.
    uint64_t findJoint(NameId id) const;
    // Resizes the pose to the joint count and gives every entry its joint's rest transform.
    void restPose(std::vector<Transform>& pose) const;

    size_t jointCount() const { return joints_.size(); }
    const std::vector<SkeletonJoint>& joints() const { return joints_; }

    void clear() override;
    // The XML form; always Loaded.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;
    // The binary body; Refused when it ends early, keeping the joints read.
    ResourceState readStream(std::istream& in, ResourceManager* manager) override;
    // There is no XML writer: 0, with the stream's precision set to 20 digits.
    SaveStatus writeXml(std::ostream& out, ResourceManager* manager) override;
    // The binary body alone: 1 when the stream took it, 2 when it failed.
    SaveStatus writeStream(std::ostream& out, ResourceManager* manager) override;

private:
    void orderJoints();

    std::vector<SkeletonJoint> joints_;
    std::unordered_map<NameId, uint64_t> jointMap_;
};

} // namespace tq
