#pragma once

#include "engine/core/log.h"
#include "engine/core/resource.h"

#include <tinyxml2.h>

#include <cmath>

// Reads the attribute of an effect's definition as a number into `out`. An absent attribute, or
// text that does not read, keeps the value; so does "nan" or "inf", with one log line naming the
// file: a number that is not finite would make every stat it touches meaningless.
template <class T>
void readFiniteAttribute(const tinyxml2::XMLElement* element, const char* name, T& out, const tq::Resource& effect) {
    double read = 0;
    if (!element || element->QueryDoubleAttribute(name, &read) != tinyxml2::XML_SUCCESS)
        return;
    const T value = static_cast<T>(read);
    if (!std::isfinite(value)) {
        tq::logLine("Effect %s: \"%s\" of \"%s\" ignored, not a finite number", effect.getPath().c_str(), name,
                    element->Name());
        return;
    }
    out = value;
}

// The element's "add" and "mult" attributes.
template <class T>
void readAddMult(const tinyxml2::XMLElement* element, T& add, T& mult, const tq::Resource& effect) {
    readFiniteAttribute(element, "add", add, effect);
    readFiniteAttribute(element, "mult", mult, effect);
}
