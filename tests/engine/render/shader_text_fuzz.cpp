// Feeds arbitrary text to the readers of shader and material text: the preparser (without its
// file appends, which the tests cover with real files), the uniform scan and the property text
// of materials and shader states.
#include "engine/render/gl_shader.h"
#include "engine/render/property_text.h"
#include "engine/render/shader_defines.h"
#include "engine/render/shader_preparser.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    tq::ShaderDefines defines;
    defines.setDefine("FUZZ", "1");
    volatile size_t sink = 0;
    if (text.find("append") == std::string::npos)
        sink = sink + tq::preparse(defines, text, nullptr).size();
    // A shader that was never built scans without a GL context: its uniforms sit at location -1.
    tq::GLShader shader;
    shader.scanUniforms(text);
    sink = sink + shader.uniforms().size();
    for (const tq::PropertyStatement& statement : tq::parsePropertyText(text))
        tq::readPropertyValue(statement, [&](const auto& value) { sink = sink + sizeof value; });
    return 0;
}
