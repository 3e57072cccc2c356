#pragma once

// Three small resource classes for the tests of the resource base, the manager and the fuzz
// target: a literal-tag binary kind, a hashed kind with an alias that reads XML and resolves
// the references of its children, and a kind declared inline in its parent.

#include "engine/core/binary_stream.h"
#include "engine/core/resource.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"

#include <atomic>
#include <ostream>
#include <string>
#include <vector>

namespace tq::test {

// Objects of the test kinds alive now, to see what deleting a parent or a manager deletes.
inline std::atomic<int> liveTestResources{0};

// Body: uint32 count, count uint16 values, uint32 length, length bytes of a name.
class TestBlob : public Resource {
    TQ_RESOURCE_CLASS_TAG(TestBlob, "TBLB")

    TestBlob() { ++liveTestResources; }
    TestBlob(const TestBlob& other) : Resource(other), values(other.values), name(other.name) { ++liveTestResources; }
    ~TestBlob() override { --liveTestResources; }
    Resource* clone() const override { return new TestBlob(*this); }

    void clear() override {
        values.clear();
        name.clear();
    }

    ResourceState readStream(std::istream& in, ResourceManager*) override {
        uint32_t count = 0;
        uint32_t length = 0;
        if (!readValue(in, count) || !readArray(in, values, count) || !readValue(in, length) ||
            !readString(in, name, length))
            return ResourceState::Refused;
        return ResourceState::Loaded;
    }

    SaveStatus writeStream(std::ostream& out, ResourceManager*) override {
        writeValue(out, static_cast<uint32_t>(values.size()));
        writeArray(out, values);
        writeValue(out, static_cast<uint32_t>(name.size()));
        out << name;
        return 0;
    }

    std::vector<uint16_t> values;
    std::string name;
};

// <any rid="TestWidget" value="7"> with children that are references, resolved with this
// widget as their parent ("delayed" children are created unloaded).
class TestWidget : public Resource {
    TQ_RESOURCE_CLASS(TestWidget)

    TestWidget() { ++liveTestResources; }
    ~TestWidget() override { --liveTestResources; }

    void clear() override {
        value = 0;
        refs.clear();
    }

    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override {
        ++reads;
        stateWhileReading = state();
        value = element->IntAttribute("value");
        if (element->Attribute("fail"))
            return ResourceState::Refused;
        for (const auto* child = element->FirstChildElement(); child && manager; child = child->NextSiblingElement())
            refs.push_back(
                manager->resolveReference(child, getPath(), this, child->Attribute("delayed", "true") != nullptr));
        return ResourceState::Loaded;
    }

    SaveStatus writeXml(std::ostream& out, ResourceManager*) override {
        out << "<widget rid=\"TestWidget\" value=\"" << value << "\"/>";
        return 0;
    }

    int value = 0;
    int reads = 0;
    ResourceState stateWhileReading = ResourceState::NotLoaded;
    std::vector<Resource*> refs;
};

// <part rid="TestPart" label="..."/>, usually inside a widget.
class TestPart : public Resource {
    TQ_RESOURCE_CLASS(TestPart)

    TestPart() { ++liveTestResources; }
    ~TestPart() override { --liveTestResources; }

    void clear() override { label.clear(); }

    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager*) override {
        ++reads;
        label = element->Attribute("label") ? element->Attribute("label") : "";
        return ResourceState::Loaded;
    }

    std::string label;
    int reads = 0;
};

TQ_REGISTER_RESOURCE(TestBlob);
TQ_REGISTER_RESOURCE(TestWidget, "TWGT");
TQ_REGISTER_RESOURCE(TestPart);

// The bytes of a binary TestBlob file: header, then the body.
inline std::string blobFile(const std::vector<uint16_t>& values, const std::string& name) {
    std::string bytes("TBLB", 4);
    bytes.push_back('\0');
    const auto append = [&bytes](const void* data, size_t size) {
        bytes.append(static_cast<const char*>(data), size);
    };
    const auto count = static_cast<uint32_t>(values.size());
    append(&count, 4);
    append(values.data(), values.size() * 2);
    const auto length = static_cast<uint32_t>(name.size());
    append(&length, 4);
    bytes += name;
    return bytes;
}

} // namespace tq::test
