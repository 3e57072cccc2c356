// tq-fontgen: renders a bitmap font (description and page image) from an outline font.
//   tq-fontgen --font FILE --size PIXELS --chars LIST --material RID --xml OUT.xml --page OUT.tga
//           [--outline PIXELS] [--padding PIXELS] [--spacing PIXELS] [--width PIXELS]
// LIST: comma-separated code points, ranges "32-126" and mappings "id=source".
#include "tools/font_generator.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool readNumber(const char* text, uint32_t& out) {
    char* end = nullptr;
    const unsigned long value = std::strtoul(text, &end, 10);
    // strtoul would read empty text as 0 and wrap a negative number round, so both are refused
    // explicitly. A number too large for it comes back as the largest value and fails the limit.
    if (*text == '\0' || *end != '\0' || *text == '-' || value > 65535)
        return false;
    out = static_cast<uint32_t>(value);
    return true;
}

bool readOption(const std::string& name, const char* value, tq::tools::FontGeneratorOptions& options,
                std::string& error) {
    if (name == "--font")
        options.fontFile = value;
    else if (name == "--material")
        options.material = value;
    else if (name == "--xml")
        options.xmlPath = value;
    else if (name == "--page")
        options.pagePath = value;
    else if (name == "--chars")
        return tq::tools::parseCharacterList(value, options.characters, error);
    else {
        // The name selects the field to fill, so the five numeric options share one parse and one
        // message; a null pointer means that no option has this name.
        uint32_t* number = name == "--size"      ? &options.pixelSize
                           : name == "--outline" ? &options.outline
                           : name == "--padding" ? &options.padding
                           : name == "--spacing" ? &options.spacing
                           : name == "--width"   ? &options.pageWidth
                                                 : nullptr;
        if (!number) {
            error = "unknown option " + name;
            return false;
        }
        if (!readNumber(value, *number)) {
            error = "option " + name + " needs a number from 0 to 65535";
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    tq::tools::FontGeneratorOptions options;
    std::string error;
    // Words are taken in pairs, so a last option without a value is caught before argv[i + 1] is
    // used.
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 >= argc) {
            std::fprintf(stderr, "tq-fontgen: option %s needs a value\n", argv[i]);
            return 2;
        }
        if (!readOption(argv[i], argv[i + 1], options, error)) {
            std::fprintf(stderr, "tq-fontgen: %s\n", error.c_str());
            return 2;
        }
    }
    // --size and --material are not checked here; when they are left out, the values
    // FontGeneratorOptions starts with go to generateFont.
    if (options.fontFile.empty() || options.xmlPath.empty() || options.pagePath.empty() || options.characters.empty()) {
        std::fprintf(stderr, "tq-fontgen: --font, --chars, --xml and --page are required\n");
        return 2;
    }
    // A failure here exits with 1, while wrong usage above exits with 2, so a calling script can
    // tell them apart.
    if (!tq::tools::generateFont(options, error)) {
        std::fprintf(stderr, "tq-fontgen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
