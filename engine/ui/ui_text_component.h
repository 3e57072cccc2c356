#pragma once

#include "engine/render/text.h"
#include "engine/ui/ui_component.h"

#include <string>

namespace tq {

// A line or block of text in the interface: a component that is also a laid-out text. The text
// it is given may hold string-table tokens between two "@", expanded through the current
// language's table whenever it is set, so setting the same source again shows a changed entry or
// a new language. After each layout the hit box takes the block's size and the block is centred
// on the component. Game thread only (the layout uploads to GL).
//
// XML, around the component keywords: "transformstate", "font" and "material" before them; after
// them "text", whose "align" (0 left, 1 centred, else right) and "margin" (the wrap width when
// above 0) set the layout and whose text is the source text.
class UITextComponent : public UIComponent, public Text {
    TQ_RESOURCE_CLASS(UITextComponent)

    // As the layout or game code gave it, tokens unexpanded. Game code writes it, then calls
    // setText with it; setText never writes it.
    std::string sourceText;

    UITextComponent();
    // The base's copy; the text takes the source's transform state, font, material, alignment and
    // wrap width and shows the source's displayed words.
    UITextComponent(const UITextComponent& other);
    ~UITextComponent() override;
    Resource* clone() const override;
    bool isKindOf(TypeId id) const override;
    // Shows nothing; the children stay.
    void clear() override;
    // Without a resource manager: refused, nothing read.
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // Shows the text with its tokens expanded (as written without a string table), lays it out,
    // centres the block on the component and sizes the hit box to it.
    void setText(const std::string& value);
    void setTextChars(const char* value);
    std::string getText() const { return sourceText; }

    // Also the text's transparency (1 - alpha).
    void setAlpha(float value, bool toChildren) override;
    // Also the text's hue, saturation and lightness offset.
    void setHSL(const Vector3& value, bool toChildren) override;
    // Shows the source text again, refreshes the children, and tells the ancestors the text
    // changed (a frame around it lays itself out again).
    void refresh() override;
    // The text from the interface's glyph arena, whose array stays bound for the components drawn
    // after it; from its own buffers when the arena cannot hold it.
    void draw() override;
};

} // namespace tq
