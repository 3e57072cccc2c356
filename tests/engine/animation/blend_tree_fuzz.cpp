// Reads arbitrary text as a blend tree, drives every node's parameters from the input's bytes
// (set, bound to floats and lists of any length, unbound), and evaluates the tree on a small
// skeleton over a run of clock times, entries and rates.
#include "engine/animation/animation_clip.h"
#include "engine/animation/blender_tree.h"
#include "engine/animation/skeleton.h"

#include <tinyxml2.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

// The "tail" clip below tracks joints 2 to kJoints, so its last track, "j4", has no joint in the
// skeleton, whose names end at "j3".
constexpr size_t kJoints = 4;

std::string jointName(size_t i) { return "j" + std::to_string(i); }

// Builds one chain: "j0" is the root and each later joint names the one before it as its parent,
// so parents come before their children in the list.
tq::Skeleton makeSkeleton() {
    std::vector<tq::SkeletonJoint> joints;
    for (size_t i = 0; i < kJoints; ++i)
        joints.emplace_back(jointName(i), i == 0 ? "" : jointName(i - 1), tq::Matrix4x4{}, tq::Matrix4x4{});
    tq::Skeleton skeleton;
    skeleton.addJoints(std::move(joints));
    return skeleton;
}

// A clip of the given frames tracking joints first to last (one more than the skeleton has).
tq::AnimationClip makeClip(size_t first, size_t last, int frames) {
    tq::AnimationClip clip;
    // Track j - first here and transform j - first in each frame below belong to the same joint,
    // so both loops must run over the same range in the same order.
    for (size_t j = first; j <= last; ++j) {
        clip.trackNames.push_back(jointName(j));
        clip.trackIds.push_back(tq::hashString(jointName(j)));
    }
    for (int k = 0; k < frames; ++k) {
        tq::AnimationFrame frame;
        for (size_t j = first; j <= last; ++j) {
            tq::Transform t;
            t.position = {static_cast<float>(k), static_cast<float>(j), 0};
            t.rotation = tq::Quaternion::fromAxisAngle(0.1f * static_cast<float>(k), {0, 0, 1}, false);
            frame.transforms.push_back(t);
        }
        clip.frames.push_back(frame);
    }
    // With zero frames the loop above adds nothing and the duration is 0, which gives the sampler
    // a clip that has tracks but no frames.
    clip.duration = static_cast<float>(frames) / clip.frameRate;
    return clip;
}

// Values taken from the input's bytes in turn, special ones included.
class ByteValues {
public:
    ByteValues(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    // The read position wraps at the end, so a short input still feeds any number of reads. The
    // size test also keeps an empty input from a modulo by zero.
    uint8_t byte() { return size_ ? data_[next_++ % size_] : 0; }
    // Of every 16 byte values three give NaN, infinity and the lowest float; the rest spread over
    // about -3.9 to 3.97. Byte 164 has remainder 4 and gives (164 - 128) / 32 = 1.125.
    float value() {
        const uint8_t b = byte();
        switch (b % 16) {
        case 0: return std::numeric_limits<float>::quiet_NaN();
        case 1: return std::numeric_limits<float>::infinity();
        case 2: return -std::numeric_limits<float>::max();
        default: return (static_cast<float>(b) - 128) / 32;
        }
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t next_ = 0;
};

// Storage that bound parameters point at; it outlives the tree.
struct Bindings {
    // Both outer vectors keep their size for the whole run, since nodes hold pointers to their
    // elements. Growing either one could move the elements and leave those pointers dangling.
    std::vector<float> floats = std::vector<float>(64);
    std::vector<std::vector<float>> lists = std::vector<std::vector<float>>(16);
    size_t used = 0;
};

void drive(tq::AnimationBlenderNode& node, ByteValues& bytes, Bindings& bound) {
    // Four indices go past the parameter count of the smaller node classes, so refused indices are
    // tried too. Slots wrap after 64, so nodes of a large tree can share a bound float whose value
    // changes later.
    for (uint64_t index = 0; index < 4; ++index) {
        const size_t slot = bound.used++ % bound.floats.size();
        bound.floats[slot] = bytes.value();
        switch (bytes.byte() % 5) {
        case 0: node.setParameter(index, bytes.value()); break;
        case 1: node.bindParameter(index, &bound.floats[slot]); break;
        case 2: node.unbindParameter(index); break;
        case 3: {
            // Slots 0, 16, 32 and 48 share list 0, so an already bound list can change its length,
            // from 0 to 8, under the node that reads it.
            std::vector<float>& list = bound.lists[slot % bound.lists.size()];
            list.assign(bytes.byte() % 9, bytes.value());
            node.bindParameterArray(&list);
            break;
        }
        default: node.setParameterArray(std::vector<float>(bytes.byte() % 9, bytes.value())); break;
        }
    }
    // The results are dropped; the calls matter just for running to their end on whatever state
    // the loop above left.
    node.duration();
    node.parameterCount();
    node.bindingCount();
    for (const auto& input : node.inputs)
        drive(*input, bytes, bound);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tinyxml2::XMLDocument document;
    if (document.Parse(reinterpret_cast<const char*>(data), size) != tinyxml2::XML_SUCCESS)
        return 0;
    // The skeleton and clips are built on the first input that parses and reused by later ones,
    // which saves the work on each run.
    static const tq::Skeleton skeleton = makeSkeleton();
    static tq::AnimationClip body = makeClip(0, 2, 12);
    static tq::AnimationClip tail = makeClip(2, kJoints, 5);
    static tq::AnimationClip empty = makeClip(0, 1, 0);
    ByteValues bytes(data, size);
    // Declared before the tree so that it is destroyed after it: locals go in reverse order, and
    // nodes may still point into these lists.
    Bindings bound;
    tq::BlenderTree tree;
    tree.load(document.RootElement());
    tq::ClipTable clips{{tq::hashString("body"), &body}, {tq::hashString("tail"), &tail}, {tq::hashString("empty"), &empty}};
    if (tree.root()) {
        tree.root()->resolveClips(clips);
        drive(*tree.root(), bytes, bound);
    }
    tq::Pose out;
    float entered = 0;
    // The clock also jumps backwards and to large values. If the entry time was last moved at 5
    // and stays there, the step to -2 evaluates the tree 7 seconds before its entry.
    for (const float now : {0.0f, 0.3f, 1.7f, 5.0f, -2.0f, 1e6f, 1e6f + 0.5f}) {
        if (bytes.byte() % 4 == 0) {
            entered = now;
            if (tree.root())
                tree.root()->restart(now);
        }
        tree.evaluate(entered, now, bytes.value(), out, &skeleton);
    }
    return 0;
}
