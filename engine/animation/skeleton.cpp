#include "engine/animation/skeleton.h"

#include "engine/core/binary_stream.h"
#include "engine/core/log.h"
#include "engine/core/resource_type_registry.h"
#include "engine/core/text_utils.h"

#include <algorithm>
#include <functional>
#include <ostream>
#include <queue>
#include <utility>

namespace tq {
namespace {

NameId parentIdOf(std::string_view parentName) {
    return parentName.empty() ? SkeletonJoint::kNoParent : hashString(parentName);
}

void makeRoot(SkeletonJoint& joint) {
    logLine("Skeleton: joint %s is in a parent cycle; it becomes a root", joint.name.c_str());
    joint.parentId = SkeletonJoint::kNoParent;
}

// Puts name-sorted joints in skeleton order. The order is that of walking the list and moving
// each joint whose parent still lies ahead of it to the end, repeated until every joint has its
// parent behind it: passes over the remaining joints in sorted order, each placing the joints
// whose parent is placed by then. A joint's slot (pass, sorted position) follows from its
// parent's, so the joints are placed from a queue ordered by slot, each in time linear in the
// joints waiting for it. When nothing is left to place, the remaining joints hang from cycles,
// whose joints become roots placed in a pass of their own.
class JointOrdering {
public:
    explicit JointOrdering(std::vector<SkeletonJoint>& joints) : joints_(joints), queued_(joints.size(), false) {
        for (size_t p = joints_.size(); p-- > 0;)
            firstOfName_[joints_[p].nameId] = p;
        for (size_t p = 0; p < joints_.size(); ++p) {
            if (startsReady(joints_[p]))
                enqueue({1, p});
            else
                waiters_[joints_[p].parentId].push_back(p);
        }
    }

    void run() {
        while (order.size() < joints_.size()) {
            while (!ready_.empty()) {
                const Slot slot = ready_.top();
                ready_.pop();
                place(slot);
            }
            if (order.size() < joints_.size())
                breakCycles();
        }
    }

    // Positions in the sorted list, in skeleton order, and the parent index of each.
    std::vector<size_t> order;
    std::vector<int64_t> parents;

private:
    struct Slot {
        uint64_t pass;
        size_t position;
        bool operator>(const Slot& other) const {
            return pass != other.pass ? pass > other.pass : position > other.position;
        }
    };

    bool startsReady(const SkeletonJoint& joint) const {
        return joint.parentId == joint.nameId || !firstOfName_.contains(joint.parentId);
    }

    void enqueue(const Slot& slot) {
        if (queued_[slot.position])
            return;
        queued_[slot.position] = true;
        ready_.push(slot);
    }

    void place(const Slot& slot) {
        SkeletonJoint& joint = joints_[slot.position];
        lastPass_ = slot.pass;
        int64_t parent = -1;
        if (const auto found = placed_.find(joint.parentId); found != placed_.end())
            parent = found->second;
        else if (joint.parentId == joint.nameId)
            makeRoot(joint);
        if (placed_.try_emplace(joint.nameId, static_cast<int64_t>(order.size())).second)
            wakeWaiters(joint.nameId, slot);
        order.push_back(slot.position);
        parents.push_back(parent);
    }

    // The first joint of a name is placed: the joints waiting for that parent follow in this
    // pass when they sort behind it, else in the next.
    void wakeWaiters(NameId id, const Slot& slot) {
        const auto waiting = waiters_.find(id);
        if (waiting == waiters_.end())
            return;
        for (const size_t p : waiting->second)
            enqueue({p > slot.position ? slot.pass : slot.pass + 1, p});
        waiters_.erase(waiting);
    }

    // No joint of any remaining parent name is placed: following parent links (to the first
    // joint of the parent's name) from any remaining joint ends in a cycle.
    void breakCycles() {
        enum : uint8_t { kUnseen, kOnPath, kDone };
        std::vector<uint8_t> mark(joints_.size(), kUnseen);
        std::vector<size_t> path;
        for (size_t start = 0; start < joints_.size(); ++start) {
            size_t p = start;
            while (!queued_[p] && mark[p] == kUnseen) {
                mark[p] = kOnPath;
                path.push_back(p);
                p = firstOfName_.at(joints_[p].parentId);
            }
            if (!queued_[p] && mark[p] == kOnPath)
                for (auto member = std::find(path.begin(), path.end(), p); member != path.end(); ++member) {
                    makeRoot(joints_[*member]);
                    enqueue({lastPass_ + 1, *member});
                }
            for (const size_t visited : path)
                mark[visited] = kDone;
            path.clear();
        }
    }

    std::vector<SkeletonJoint>& joints_;
    std::vector<bool> queued_;
    std::unordered_map<NameId, size_t> firstOfName_;
    std::unordered_map<NameId, std::vector<size_t>> waiters_;
    std::unordered_map<NameId, int64_t> placed_;
    std::priority_queue<Slot, std::vector<Slot>, std::greater<>> ready_;
    uint64_t lastPass_ = 1;
};

// Smallest joint record: two empty names and the two matrices.
constexpr uint64_t kMinJointBytes = 4 + 4 + 2 * sizeof(Matrix4x4);

bool readName(std::istream& in, std::string& name) {
    if (!readSizedString(in, name))
        return false;
    name.erase(std::find(name.begin(), name.end(), '\0'), name.end());
    return true;
}

bool readJoint(std::istream& in, std::vector<SkeletonJoint>& joints) {
    std::string name;
    std::string parent;
    Matrix4x4 invBindPose;
    Matrix4x4 pose;
    if (!readName(in, name) || !readName(in, parent) || !readValue(in, invBindPose) || !readValue(in, pose))
        return false;
    joints.emplace_back(std::move(name), parent, invBindPose, pose);
    return true;
}

// Number k of the text goes to row k mod 4, column k div 4; numbers missing or after one that
// does not read leave the identity's entries.
Matrix4x4 readTransposedMatrix(const tinyxml2::XMLElement* element) {
    Matrix4x4 m;
    const char* text = element ? element->GetText() : nullptr;
    if (!text)
        return m;
    std::vector<float> numbers;
    parseFloatVector(text, numbers);
    for (size_t k = 0; k < numbers.size() && k < 16; ++k)
        m(static_cast<int>(k % 4), static_cast<int>(k / 4)) = numbers[k];
    return m;
}

// The element's joint, then its nested joints (the parser bounds the nesting depth).
void readXmlJoint(const tinyxml2::XMLElement& element, std::string_view parentName, std::vector<SkeletonJoint>& joints) {
    const char* name = element.Attribute("name");
    const std::string own = name ? name : "____NoName____";
    joints.emplace_back(own, parentName, readTransposedMatrix(element.FirstChildElement("invBindPose")),
                        readTransposedMatrix(element.FirstChildElement("pose")));
    for (const auto* child = element.FirstChildElement("joint"); child; child = child->NextSiblingElement("joint"))
        readXmlJoint(*child, own, joints);
}

} // namespace

TQ_REGISTER_RESOURCE(Skeleton);

SkeletonJoint::SkeletonJoint(std::string name, std::string_view parentName, const Matrix4x4& invBindPose,
                             const Matrix4x4& pose)
    : name(std::move(name)), nameId(hashString(this->name)), parentId(parentIdOf(parentName)),
      invBindPose(invBindPose), pose(pose) {}

void Skeleton::addJoints(std::vector<SkeletonJoint> joints) {
    joints_.insert(joints_.end(), joints.begin(), joints.end());
    orderJoints();
}

uint64_t Skeleton::findJoint(NameId id) const {
    const auto found = jointMap_.find(id);
    return found == jointMap_.end() ? kNoJoint : found->second;
}

void Skeleton::restPose(std::vector<Transform>& pose) const {
    pose.resize(joints_.size());
    for (size_t i = 0; i < joints_.size(); ++i)
        pose[i] = joints_[i].pose;
}

void Skeleton::clear() {
    joints_.clear();
    jointMap_.clear();
}

ResourceState Skeleton::readXml(const tinyxml2::XMLElement* element, ResourceManager*) {
    clear();
    std::vector<SkeletonJoint> joints;
    for (const auto* child = element->FirstChildElement("joint"); child; child = child->NextSiblingElement("joint"))
        readXmlJoint(*child, "", joints);
    addJoints(std::move(joints));
    return ResourceState::Loaded;
}

ResourceState Skeleton::readStream(std::istream& in, ResourceManager*) {
    clear();
    uint32_t count = 0;
    if (!readValue(in, count))
        return ResourceState::Refused;
    std::vector<SkeletonJoint> joints;
    joints.reserve(static_cast<size_t>(std::min<uint64_t>(count, bytesLeft(in) / kMinJointBytes)));
    while (joints.size() < count)
        if (!readJoint(in, joints))
            break;
    const bool complete = joints.size() == count;
    if (!complete)
        logLine("Skeleton: the body ends after %zu of its %u joints", joints.size(), count);
    addJoints(std::move(joints));
    return complete && in.good() ? ResourceState::Loaded : ResourceState::Refused;
}

SaveStatus Skeleton::writeXml(std::ostream& out, ResourceManager*) {
    out.precision(20);
    return 0;
}

SaveStatus Skeleton::writeStream(std::ostream& out, ResourceManager*) {
    writeValue(out, static_cast<uint32_t>(joints_.size()));
    for (SkeletonJoint& joint : joints_) {
        writeSizedString(out, joint.name);
        const bool root = joint.parentIndex < 0 || static_cast<uint64_t>(joint.parentIndex) >= joints_.size();
        writeSizedString(out, root ? std::string_view() : joints_[static_cast<size_t>(joint.parentIndex)].name);
        writeValue(out, joint.invBindPose);
        writeValue(out, joint.pose.currentMatrix());
    }
    return out.good() ? 1 : 2;
}

void Skeleton::orderJoints() {
    std::stable_sort(joints_.begin(), joints_.end(),
                     [](const SkeletonJoint& a, const SkeletonJoint& b) { return a.name < b.name; });
    JointOrdering ordering(joints_);
    ordering.run();
    std::vector<SkeletonJoint> ordered;
    ordered.reserve(joints_.size());
    jointMap_.clear();
    for (size_t k = 0; k < ordering.order.size(); ++k) {
        ordered.push_back(joints_[ordering.order[k]]);
        ordered.back().parentIndex = ordering.parents[k];
        jointMap_[ordered.back().nameId] = k;
    }
    joints_.swap(ordered);
}

} // namespace tq
