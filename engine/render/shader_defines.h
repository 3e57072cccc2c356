#pragma once

#include "engine/core/resource.h"

#include <string>
#include <utility>
#include <vector>

namespace tq {

// Named defines and literal lines that the shader preparser pastes into sources: after every
// "#version" line (a shader's own set) and where a source asks for a set by name.
//
// XML: <any rid="ShaderDefines"> with <define name="N" value="V"/> elements (a later one of the
// same name replaces the value; one lacking either attribute is ignored) and <literal>text</literal>
// elements, pasted as they stand.
class ShaderDefines : public Resource {
    TQ_RESOURCE_CLASS(ShaderDefines)

    ShaderDefines() = default;
    ShaderDefines(const ShaderDefines& other) = default;
    Resource* clone() const override { return new ShaderDefines(*this); }

    void clear() override;
    // Adds the defines, then the literal lines, to what the set holds. Always Loaded.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    void setDefine(const std::string& name, const std::string& value);
    void addLiteral(std::string line) { literals_.push_back(std::move(line)); }

    // "#define NAME VALUE\n" for each define in the order first set, then each literal line and
    // "\n".
    std::string text() const;

private:
    std::vector<std::pair<std::string, std::string>> defineValues_;
    std::vector<std::string> literals_;
};

} // namespace tq
