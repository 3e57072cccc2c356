/*
 * Blends the two inputs whose keys enclose a value. readXml fills the node's own table and
 * completeTable fits it to the inputs; evaluate reads through tablePointer_, which leads to that
 * table or to a bound one the caller keeps alive.
 */
#include "engine/animation/mapped_linear_mixer.h"

#include "engine/animation/blender_node_registry.h"
#include "engine/animation/skeleton.h"
#include "engine/core/text_utils.h"

#include <algorithm>

namespace tq {

TQ_REGISTER_BLENDER_NODE(MappedLinearMixer, "MappedLinearMixer", "maplerp", "mlerp", "mmix", "ramp");

bool MappedLinearMixer::unbindParameter(uint64_t index) {
    if (index != 1)
        return value_.unbind(index);
    tablePointer_ = &table_;
    return true;
}

// Stored as given, neither sorted nor fitted, and without effect on the pose while another table
// is bound.
bool MappedLinearMixer::setParameterArray(const std::vector<float>& values) {
    table_ = values;
    return true;
}

bool MappedLinearMixer::bindParameterArray(const std::vector<float>* values) {
    if (!values)
        return false;
    tablePointer_ = values;
    return true;
}

Pose* MappedLinearMixer::evaluate(const BlendContext& context, Pose& out) {
    const std::vector<float>& keys = *tablePointer_;
    const size_t m = std::min(keys.size(), inputs.size());
    if (m == 0) {
        context.skeleton->restPose(out);
        return &out;
    }
    // Held within the keys; a value that is not a number takes the first.
    float v = value_[0];
    if (v > keys[m - 1])
        v = keys[m - 1];
    if (!(v >= keys[0]))
        v = keys[0];
    // Stays at the last input when no later key exceeds v. With keys 0, 1, 3 and v = 2 the search
    // stops at k = 2, so i = 1, j = 2 and t = (2 - 1) / (3 - 1) = 0.5.
    size_t i = m - 1;
    for (size_t k = 1; k < m; ++k)
        if (v < keys[k]) {
            i = k - 1;
            break;
        }
    const size_t j = std::min(i + 1, m - 1);
    if (i == j)
        return input(i, context);
    const Pose& a = *input(i, context);
    const Pose& b = *input(j, context);
    // The strict comparison in the search leaves keys[i] <= v < keys[j], so the divisor is above
    // zero even when the table repeats a key.
    const float t = (v - keys[i]) / (keys[j] - keys[i]);
    out.resize(std::min(a.size(), b.size()));
    for (size_t k = 0; k < out.size(); ++k)
        out[k].interpolate(a[k], b[k], t);
    return &out;
}

void MappedLinearMixer::readXml(const tinyxml2::XMLElement* element) {
    readXmlFloat(element, "weight", value_.own(0));
    if (const char* text = readXmlValue(element, "table"))
        parseFloatVector(text, table_);
    AnimationBlenderNode::readXml(element);
    // Comes last because it sizes the table by inputs.size().
    completeTable();
}

void MappedLinearMixer::completeTable() {
    const size_t read = table_.size();
    const size_t n = inputs.size();
    std::sort(table_.begin(), table_.end());
    table_.resize(n);
    if (read >= n)
        return;
    // The resize has already set key 0 to 0. Three inputs get 0, 0.5, 1.
    if (read == 0) {
        for (size_t k = 1; k < n; ++k)
            table_[k] = static_cast<float>(k) / static_cast<float>(n - 1);
        return;
    }
    // Both are taken before the loop, which overwrites the last key read. Keys 0, 1 for four
    // inputs give a step of 1/3 and the table 0, 1/3, 2/3, 1; a single key 5 for three inputs
    // gives 5, 5.5, 6.
    const float a = read == 1 ? table_[0] : table_[read - 2];
    const float b = read == 1 ? table_[0] + 1 : table_[read - 1];
    const size_t s = read == 1 ? 2 : read;
    const float step = (b - a) / static_cast<float>(n - 1);
    for (size_t k = s - 1; k < n; ++k)
        table_[k] = table_[k - 1] + step;
    table_.back() = b;
}

} // namespace tq
