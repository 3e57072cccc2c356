/*
 * Compiles GLSL stages, links them into one OpenGL program and keeps typed objects for the
 * uniforms found in the sources. readXml drives the build in a fixed order: compile, link with the
 * attribute locations, assign block binding points, then scan the preprocessed text for uniforms,
 * whose locations exist only after the link. Values stay in the uniform objects until use() makes
 * the program current and uploads the pending ones. The uniform list owns the objects and the name
 * map points to them; the generation number rises with each link and clear so that materials know
 * to rebind.
 */
#include "engine/render/gl_shader.h"
#include "engine/core/log.h"

#include "engine/core/resource_path.h"
#include "engine/core/resource_type_registry.h"
#include "engine/core/text_utils.h"
#include "engine/platform/gl_current.h"
#include "engine/render/shader_preparser.h"
#include "engine/render/shader_source_file.h"
#include "engine/render/source_stream.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace tq {

TQ_REGISTER_RESOURCE(GLShader, "LSHD");

namespace {

// One table serves two lookups: sourceType goes from the XML word to the GL type, and stageLabel
// from the GL type to the text used in the build log.
struct StageKind {
    const char* word;
    uint32_t type;
    const char* label;
};

constexpr std::array<StageKind, 6> kStageKinds = {{
    {"vertex", GL_VERTEX_SHADER, "Vertex Shader #"},
    {"tessctrl", GL_TESS_CONTROL_SHADER, "Tess Ctrl Shader #"},
    {"tesseval", GL_TESS_EVALUATION_SHADER, "Tess Eval Shader #"},
    {"geometry", GL_GEOMETRY_SHADER, "Geometry Shader #"},
    {"fragment", GL_FRAGMENT_SHADER, "Fragment Shader #"},
    {"compute", GL_COMPUTE_SHADER, "Compute Shader #"},
}};

const char* stageLabel(uint32_t type) {
    for (const StageKind& kind : kStageKinds)
        if (kind.type == type)
            return kind.label;
    return "Unknown Shader #";
}

// The text of an element's first child node when that is text (or CDATA).
const char* firstText(const tinyxml2::XMLElement& element) {
    const tinyxml2::XMLNode* first = element.FirstChild();
    return first && first->ToText() ? first->Value() : nullptr;
}

// The element's unsigned "location" when it has one, else the running counter.
uint32_t locationOr(const tinyxml2::XMLElement& element, uint32_t counter) {
    // A missing or malformed attribute leaves counter unchanged. Callers continue from the result
    // plus one, so three elements with no location, location 5 and no location get 0, 5 and 6.
    element.QueryUnsignedAttribute("location", &counter);
    return counter;
}

std::string infoLog(GLuint object, bool isProgram) {
    GLint length = 0;
    if (isProgram)
        glGetProgramiv(object, GL_INFO_LOG_LENGTH, &length);
    else
        glGetShaderiv(object, GL_INFO_LOG_LENGTH, &length);
    // GL reports 0 when there is no log; otherwise the length includes the terminating null.
    if (length <= 0)
        return {};
    std::string log(static_cast<size_t>(length) + 1, '\0');
    GLsizei written = 0;
    if (isProgram)
        glGetProgramInfoLog(object, length + 1, &written, log.data());
    else
        glGetShaderInfoLog(object, length + 1, &written, log.data());
    // written does not count the null, so this cuts the string to the text itself.
    log.resize(static_cast<size_t>(std::max(written, 0)));
    return log;
}

bool compiled(GLuint object) {
    GLint status = GL_FALSE;
    glGetShaderiv(object, GL_COMPILE_STATUS, &status);
    return status == GL_TRUE;
}

} // namespace

GLShader::~GLShader() { clear(); }

void GLShader::clear() {
    // GL objects cannot be deleted now, so their names are dropped here and the deletes below find
    // nothing to do. The check is skipped when nothing is held, so an unbuilt shader can be
    // destroyed anywhere.
    if ((program_ != 0 || !stages_.empty()) && !canDeleteGlObjects()) {
        stages_.clear();
        program_ = 0;
    }
    for (const Stage& stage : stages_)
        for (uint32_t object : stage.second)
            glDeleteShader(object);
    stages_.clear();
    if (program_ != 0)
        glDeleteProgram(program_);
    program_ = 0;
    uniforms_.clear();
    uniformsByName_.clear();
    // Materials may still hold pointers to the uniforms just destroyed; the new number makes them
    // rebind before they apply values.
    ++uniformsGeneration_;
}

ResourceState GLShader::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    std::vector<std::string> preprocessed;
    for (const auto* source = element->FirstChildElement("source"); source;
         source = source->NextSiblingElement("source")) {
        bool found = false;
        const std::string text = readSource(*source, manager, found);
        if (!found)
            continue;
        // compileStage fills this string before the next emplace_back can move the strings and
        // invalidate the pointer. A stage that gets no object leaves it empty, and scanning an
        // empty text adds no uniforms.
        preprocessed.emplace_back();
        compileStage(sourceType(*source), text, &preprocessed.back(), manager);
    }
    AttributeBindings bindings;
    uint32_t counter = 0;
    for (const auto* attribute = element->FirstChildElement("attribute"); attribute;
         attribute = attribute->NextSiblingElement("attribute")) {
        counter = locationOr(*attribute, counter);
        bindings.emplace_back(counter, attribute->GetText() ? attribute->GetText() : "");
        ++counter;
    }
    if (link(bindings) == 0) {
        printBuildLog();
        return kBuildFailed;
    }
    // Block indices and uniform locations come from a linked program, so both steps wait for a
    // successful link.
    bindBlocks(*element);
    // A uniform declared in two stages is met twice; the second time addUniform finds the existing
    // object and declares the default value on it again.
    for (const std::string& text : preprocessed)
        scanUniforms(text);
    return ResourceState::Loaded;
}

std::string GLShader::readSource(const tinyxml2::XMLElement& source, ResourceManager* manager, bool& found) const {
    std::string text;
    const char* rid = source.Attribute("rid");
    found = true;
    // A file reference wins over inline text. The found flag says that a source was given, not
    // that its text is non-empty, so readXml can skip elements with neither.
    if (const auto file = filePathOfReference(rid ? rid : ""))
        readShaderSource(std::string(*file), manager, text);
    else if (const char* inlineText = firstText(source))
        text = inlineText;
    else
        found = false;
    return text;
}

void GLShader::bindBlocks(const tinyxml2::XMLElement& element) const {
    uint32_t counter = 0;
    for (const auto* block = element.FirstChildElement("block"); block; block = block->NextSiblingElement("block")) {
        counter = locationOr(*block, counter);
        const GLuint index = glGetUniformBlockIndex(program_, block->GetText() ? block->GetText() : "");
        // A misspelt block, or one the linker dropped as unused, has no index. It is passed over
        // but still takes its number, so the blocks after it keep their binding points.
        if (index != GL_INVALID_INDEX)
            glUniformBlockBinding(program_, index, counter);
        ++counter;
    }
}

template <class T>
GLUniformTemplate<T>* GLShader::addUniform(const std::string& name, const T& value) {
    GLUniformTemplate<T>* uniform = nullptr;
    const NameId id = hashString(name);
    if (const auto held = uniformsByName_.find(id); held != uniformsByName_.end()) {
        // An object of another type gives null here, and the held uniform then keeps its value and
        // upload state.
        uniform = held->second->as<T>();
        if (!uniform)
            return nullptr;
    } else {
        // The location is -1 without a program, and also when the linked program has no active
        // uniform of that name. GL silently ignores values sent to -1, so such a uniform can be
        // kept like the others.
        const int32_t location = program_ != 0 ? glGetUniformLocation(program_, name.c_str()) : -1;
        auto made = std::make_unique<GLUniformTemplate<T>>(name, location);
        uniform = made.get();
        uniforms_.push_back(std::move(made));
        // The map points to the uniform itself, not to the list's slot, so the pointer stays valid
        // when the vector grows.
        uniformsByName_.emplace(id, uniform);
    }
    uniform->declare(value);
    // The program may still hold an older value, so the next use() has to send this one.
    uniform->setUploaded(false);
    return uniform;
}

template <class T>
GLUniformTemplate<T>* GLShader::uniformFor(const std::string& name, const T& value) {
    if (const auto held = uniformsByName_.find(hashString(name)); held != uniformsByName_.end())
        return held->second->as<T>();
    return addUniform(name, value);
}

// The template bodies are in this source file, so each uniform type is instantiated here to match
// the extern template declarations in the header.
#define TQ_INSTANTIATE_ADD_UNIFORM(T) \
    template GLUniformTemplate<T>* GLShader::addUniform<T>(const std::string&, const T&); \
    template GLUniformTemplate<T>* GLShader::uniformFor<T>(const std::string&, const T&);
TQ_FOR_EACH_UNIFORM_TYPE(TQ_INSTANTIATE_ADD_UNIFORM)
#undef TQ_INSTANTIATE_ADD_UNIFORM

void GLShader::addUniformOfType(UniformType type, const std::string& name) {
    // The default value also carries the type: its C++ type selects which addUniform is called.
    visitUniformType(type, [&](const auto& defaultValue) { addUniform(name, defaultValue); });
}

GLUniform* GLShader::findUniform(NameId id) const {
    const auto held = uniformsByName_.find(id);
    return held == uniformsByName_.end() ? nullptr : held->second;
}

void GLShader::use() {
    // Plain glUniform calls act on the current program, so this has to come before the uploads.
    glUseProgram(program_);
    for (const auto& uniform : uniforms_) {
        if (!uniform->uploaded()) {
            uniform->upload();
            uniform->setUploaded(true);
        }
    }
}

uint32_t GLShader::compileStage(uint32_t stageType, const std::string& source, std::string* out,
                                ResourceManager* manager) {
    // An unknown stage has no object; asking GL for one would only raise an error.
    const GLuint object = stageType != 0 ? glCreateShader(stageType) : 0;
    if (object == 0)
        return 0;
    std::string text = preparse(defines_, source, manager);
    // The pointer refers to text's buffer, so text may be moved to out only after glShaderSource
    // has copied it.
    const char* chars = text.c_str();
    const auto length = static_cast<GLint>(text.size());
    glShaderSource(object, 1, &chars, &length);
    // The result is not checked here; link asks for it. A stage that fails is still recorded, so
    // buildLog can show its errors.
    glCompileShader(object);
    // Objects are grouped by stage type: sources in the order fragment, vertex, fragment give a
    // fragment entry with two objects, followed by a vertex entry with one.
    auto stage = std::find_if(stages_.begin(), stages_.end(), [stageType](const Stage& s) { return s.first == stageType; });
    if (stage == stages_.end())
        stage = stages_.insert(stages_.end(), Stage{stageType, {}});
    stage->second.push_back(object);
    if (out)
        *out = std::move(text);
    return object;
}

uint32_t GLShader::link(const AttributeBindings& bindings) {
    // The program object is created once and kept for later links. It also stays after a failure,
    // when the return value is 0, so that buildLog can still read its link log.
    if (program_ == 0)
        program_ = glCreateProgram();
    ++linkCount_;
    // Raised before the early returns, so a failed attempt also makes materials rebind.
    ++uniformsGeneration_;
    for (const Stage& stage : stages_) {
        for (uint32_t object : stage.second) {
            if (!compiled(object))
                return 0;
            glAttachShader(program_, object);
        }
    }
    // GL applies attribute locations at link time; set after glLinkProgram, they would have no
    // effect until another link.
    for (const auto& [location, name] : bindings)
        glBindAttribLocation(program_, location, name.c_str());
    glLinkProgram(program_);
    GLint status = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &status);
    if (status == GL_TRUE)
        return program_;
    printBuildLog();
    return 0;
}

std::string GLShader::buildLog() const {
    std::string log = "Compiler log: " + getPath() + "\n--------------\nBuild results:\n";
    for (const Stage& stage : stages_) {
        for (uint32_t object : stage.second) {
            // Gives a line such as "Vertex Shader #3: OK". The log follows for stages that passed
            // too, since drivers may put warnings there.
            log += stageLabel(stage.first) + std::to_string(object) + (compiled(object) ? ": OK" : ": FAILED");
            if (const std::string text = infoLog(object, false); !text.empty())
                log += "\nLog: " + text + "\n";
        }
    }
    if (program_ == 0)
        return log + "No build performed.\n";
    const std::string text = infoLog(program_, true);
    return log + "\n##\nLink Results:\n" + (text.empty() ? "No link performed.\n" : text + "\n");
}

void GLShader::printBuildLog() const {
    logLine("%s", buildLog().c_str());
    std::fflush(stdout);
}

// Works word by word, without GLSL grammar: the two words after "uniform" are taken as type and
// name. In "uniform vec4 tint;" the name is read as "tint;" and trimmed to "tint". In "uniform
// Transforms {" the first word is a block name and not a value type, so nothing is added.
void GLShader::scanUniforms(std::string_view text) {
    SourceStream in(text);
    // An empty word marks the end of the text.
    for (std::string_view word = in.readSignificantWord(); !word.empty(); word = in.readSignificantWord()) {
        if (word != "uniform")
            continue;
        const std::string_view typeWord = in.readSignificantWord();
        const std::string name = trim(trim(trim(in.readSignificantWord(), " "), ";"), " ");
        const std::optional<UniformType> type = uniformTypeOfShaderWord(typeWord);
        if (type && !name.empty())
            addUniformOfType(*type, name);
    }
}

uint32_t GLShader::sourceType(const tinyxml2::XMLElement& source) {
    const char* word = source.Attribute("type");
    // The match is exact, case included: "vertex" is found while "Vertex" gives 0.
    for (const StageKind& kind : kStageKinds)
        if (word && std::strcmp(word, kind.word) == 0)
            return kind.type;
    return 0;
}

} // namespace tq
