#pragma once

#include "engine/animation/animation_blender_node.h"
#include "engine/animation/node_parameters.h"

#include <vector>

namespace tq {

// Places its inputs on a table of ascending keys, input k at key k, and blends the two inputs
// whose keys enclose an input value ("weight", 0; parameter 0), held within the first and last
// key. A value on a key yields that input as it is.
//
// "table" lists keys (commas or blanks between them). After reading, the table is sorted and
// fitted to the number of inputs: extra keys dropped, missing ones continuing the step of the
// last two keys read (a single key k continues with k + 1), the last key read moving to the
// end; without any key the keys run evenly from 0 to 1. The table is parameter array 1; a bound
// table is used as it is.
//
// Only as many inputs as the table has keys take part (and the reverse): with neither keys nor
// inputs the mixer yields the rest pose.
class MappedLinearMixer : public AnimationBlenderNode {
public:
    bool setParameter(uint64_t index, float value) override { return value_.set(index, value); }
    bool bindParameter(uint64_t index, const float* value) override { return value_.bind(index, value); }
    // 0 the input value, 1 the table.
    bool unbindParameter(uint64_t index) override;
    bool setParameterArray(const std::vector<float>& values) override;
    bool bindParameterArray(const std::vector<float>* values) override;
    uint64_t parameterCount() const override { return 2; }
    uint64_t bindingCount() const override { return 2; }
    Pose* evaluate(const BlendContext& context, Pose& out) override;
    void readXml(const tinyxml2::XMLElement* element) override;

    // The keys in use: the own table or the bound one.
    const std::vector<float>& table() const { return *tablePointer_; }

private:
    void completeTable();

    std::vector<float> table_;
    const std::vector<float>* tablePointer_ = &table_;
    NodeParameters<1> value_{{0.0f}};
};

} // namespace tq
