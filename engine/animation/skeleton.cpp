#include "engine/animation/skeleton.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <queue>
#include <utility>

namespace tq {
namespace {

NameId parentIdOf(std::string_view parentName) {
    return parentName.empty() ? SkeletonJoint::kNoParent : hashString(parentName);
}

void makeRoot(SkeletonJoint& joint) {
    std::printf("\nSkeleton: joint %s is in a parent cycle; it becomes a root", joint.name.c_str());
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

} // namespace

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
