#pragma once

#include "engine/core/name_id.h"
#include "engine/core/resource.h"
#include "engine/render/gl_uniform.h"
#include "engine/render/shader_defines.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tq {

// One OpenGL program, built from XML:
//   <shader rid="GLShader">
//     <source type="vertex">...GLSL...</source>
//     <source type="fragment" rid="file://lit.frag"/>
//     <attribute location="0">position</attribute>
//     <block location="2">Transforms</block>
//   </shader>
// Each source passes through the preparser and is compiled; the program is linked with the
// attribute locations, then the uniform blocks get their binding points and the uniforms
// declared in the preprocessed sources become typed uniform objects that materials bind their
// properties to. A failed build writes its build log to standard output and ends in state 4.
//
// Every operation calls OpenGL on the calling thread's current context (none when there is
// nothing to delete).
class GLShader : public Resource {
    TQ_RESOURCE_CLASS(GLShader)

    static constexpr ResourceState kBuildFailed = ResourceState::Incomplete;

    // (location, attribute name)
    using AttributeBindings = std::vector<std::pair<uint32_t, std::string>>;

    GLShader() = default;
    GLShader(const GLShader&) = delete;
    ~GLShader() override;

    // Deletes the stage objects, the program and the uniforms; linkCount stays.
    void clear() override;
    // Builds the program: Loaded, or kBuildFailed. Adds to stages already held.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // The uniform of the name, created at its location in the program when absent; either way
    // given the value and marked for upload. Null, with a log line, when the shader already holds
    // the name with another type.
    template <class T>
    GLUniformTemplate<T>* addUniform(const std::string& name, const T& value);
    // The uniform a property binds to. One the shader holds is left untouched, since a material
    // may bind on a loader task while the game thread draws with it; an absent one is added with
    // the value. Null, with a log line, when the shader holds the name with another type.
    template <class T>
    GLUniformTemplate<T>* uniformFor(const std::string& name, const T& value);
    // Makes the program current and sends every uniform changed since it was last sent.
    void use();

    // Creates, preparses and compiles one stage, recording its object (compile errors show at
    // link). Returns the object, 0 when none could be made; the preprocessed text goes to out.
    uint32_t compileStage(uint32_t stageType, const std::string& source, std::string* out, ResourceManager* manager);
    // Attaches every compiled stage and links with the attribute locations; the program, or 0
    // when a stage failed to compile (nothing printed) or the link failed (log printed).
    uint32_t link(const AttributeBindings& bindings);
    // The compile results of every stage and the link results, as the logs print them.
    std::string buildLog() const;
    // Creates a uniform, with its default value, for each declaration of a uniform of one of the
    // fifteen value types in the text ("//" comments are skipped; nothing else is understood).
    void scanUniforms(std::string_view text);
    // The GL stage type of a "source" element's "type" attribute; 0 when absent or unknown.
    static uint32_t sourceType(const tinyxml2::XMLElement& source);

    uint32_t program() const { return program_; }
    // Counts every link attempt.
    uint64_t linkCount() const { return linkCount_; }
    // Changes whenever the uniform objects may have been deleted or re-created (every link
    // attempt and every clear): materials rebind their properties when it changes.
    uint64_t uniformsGeneration() const { return uniformsGeneration_; }
    const std::vector<std::unique_ptr<GLUniform>>& uniforms() const { return uniforms_; }
    GLUniform* findUniform(NameId id) const;
    // Pasted after every "#version" line of the sources compiled from now on.
    ShaderDefines& defines() { return defines_; }

private:
    using Stage = std::pair<uint32_t, std::vector<uint32_t>>;

    std::string readSource(const tinyxml2::XMLElement& source, ResourceManager* manager, bool& found) const;
    void bindBlocks(const tinyxml2::XMLElement& element) const;
    void addUniformOfType(UniformType type, const std::string& name);
    void printBuildLog() const;

    uint32_t program_ = 0;
    uint64_t linkCount_ = 0;
    uint64_t uniformsGeneration_ = 0;
    // Stage types in the order first compiled, each with its objects in compile order.
    std::vector<Stage> stages_;
    std::vector<std::unique_ptr<GLUniform>> uniforms_;
    std::unordered_map<NameId, GLUniform*> uniformsByName_;
    ShaderDefines defines_;
};

#define TQ_EXTERN_ADD_UNIFORM(T) \
    extern template GLUniformTemplate<T>* GLShader::addUniform<T>(const std::string&, const T&); \
    extern template GLUniformTemplate<T>* GLShader::uniformFor<T>(const std::string&, const T&);
TQ_FOR_EACH_UNIFORM_TYPE(TQ_EXTERN_ADD_UNIFORM)
#undef TQ_EXTERN_ADD_UNIFORM

} // namespace tq
