/*
 * Turns an XML element into a Transform: the type attribute picks the layout, the element's text
 * becomes a list of floats, and that list overwrites a set of defaults from the front. A short
 * list therefore leaves the tail at its defaults, and surplus numbers are ignored.
 */
#include "engine/core/read_transform.h"

#include "engine/core/text_utils.h"

#include <cstring>
#include <vector>

namespace tq {
namespace {

std::vector<float> numbersOf(const tinyxml2::XMLElement& element) {
    std::vector<float> numbers;
    if (const char* text = element.GetText())
        parseFloatVector(text, numbers);
    return numbers;
}

Transform fromMatrixText(const std::vector<float>& numbers) {
    Matrix4x4 m;
    for (size_t i = 0; i < numbers.size() && i < 16; ++i)
        m.m[i] = numbers[i];
    return Transform(m);
}

// The text "5 0 2" gives position (5, 0, 2), angles of 0 and a scale of 1, as only the first three
// defaults are overwritten.
Transform fromEulerText(const std::vector<float>& numbers) {
    float values[9] = {0, 0, 0, 0, 0, 0, 1, 1, 1};
    for (size_t i = 0; i < numbers.size() && i < 9; ++i)
        values[i] = numbers[i];
    Transform t;
    t.position = {values[0], values[1], values[2]};
    t.rotation = Quaternion::fromEuler(values[3], values[4], values[5]);
    t.scale = {values[6], values[7], values[8]};
    return t;
}

Transform readPlacement(const tinyxml2::XMLElement* element) {
    if (!element)
        return {};
    const char* type = element->Attribute("type");
    if (type && std::strcmp(type, "matrix") == 0)
        return fromMatrixText(numbersOf(*element));
    if (type && std::strcmp(type, "euler") == 0)
        return fromEulerText(numbersOf(*element));
    return {};
}

} // namespace

Transform readTransform(const tinyxml2::XMLElement* element) {
    // A copy of what was read: callers get fresh caches and a version of 2 whatever the layout.
    const Transform read = readPlacement(element);
    return Transform(read);
}

} // namespace tq
