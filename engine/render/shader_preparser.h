#pragma once

#include <string>
#include <string_view>

namespace tq {

class ResourceManager;
class ShaderDefines;

// Rewrites a shader stage source before it is compiled. Everything passes through byte for byte
// except:
// - each "#version" line, which is followed by the shader's own define set;
// - `#pragma TQ append("file")` (or "tq"), replaced by that file, itself preparsed. The file is
//   opened by its name, else (with a manager) in the thread's current resource directory; one
//   that opens in neither place, that appends itself (directly or through others) or that nests
//   appends too deeply is replaced by a comment line saying so;
// - `#pragma TQ defines("resource")`, replaced by the define set of that ShaderDefines resource
//   (nothing without a manager, or when it is no ShaderDefines);
// - any other engine pragma, which is dropped with its line.
// Keywords are whole words outside "//" comments; block comments and conditionals are not
// understood.
std::string preparse(const ShaderDefines& defines, std::string_view source, ResourceManager* manager);

} // namespace tq
