// Feeds arbitrary bytes to the font reader and the text layout: the bytes before the first zero
// byte are the font's XML, those after it the text, laid out once without a width limit and once
// wrapped and aligned by the first two bytes of the text.
#include "engine/render/font.h"
#include "engine/render/text_layout.h"

#include <tinyxml2.h>

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    const std::string_view xml = input.substr(0, split);
    const std::string_view text = split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

    tinyxml2::XMLDocument doc;
    doc.Parse(xml.data(), xml.size());
    tq::Font font;
    if (const tinyxml2::XMLElement* root = doc.RootElement())
        font.readXml(root, nullptr);
    else
        font.readXml(doc.NewElement("font"), nullptr);

    tq::TextLayout layout;
    layout.font = &font;
    layout.layout(text, &font);
    if (text.size() >= 2) {
        layout.alignment = static_cast<uint8_t>(text[0]) % 3;
        layout.maxWidth = static_cast<uint8_t>(text[1]);
        layout.layout(text.substr(2), &font);
    }
    return 0;
}
