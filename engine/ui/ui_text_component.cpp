/*
 * Joins a component to a laid-out text: the source string is expanded through the string table,
 * laid out, centred, and its size given to the hit box. Every change of words goes through
 * setText, so font, alignment and wrap width must be in place before it is called. Drawing prefers
 * the shared glyph arena and falls back to the text's own buffers.
 */
#include "engine/ui/ui_text_component.h"

#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/core/string_table.h"
#include "engine/render/font.h"
#include "engine/render/gl_material.h"
#include "engine/render/transform_state.h"
#include "engine/ui/ui_main_container.h"

#include <epoxy/gl.h>
#include <tinyxml2.h>

namespace tq {

TQ_REGISTER_RESOURCE(UITextComponent);

// The block hangs below the component's transform, so the offset written by setText is relative to
// the component.
UITextComponent::UITextComponent() { transform.setParent(&localTransform); }

// The Text base is built empty rather than copied, so its fields are taken over one by one, with
// setText last to lay out using all of them. Copying sourceText as well lets a later refresh
// translate the copy.
UITextComponent::UITextComponent(const UITextComponent& other) : UIComponent(other), sourceText(other.sourceText) {
    transform.setParent(&localTransform);
    transformState = other.transformState;
    font = other.font;
    Text::rebuild();
    material = other.material;
    alignment = other.alignment;
    maxWidth = other.maxWidth;
    setText(other.text());
}

UITextComponent::~UITextComponent() {
    // The glyphs are given back only if the shared arena exists at this point.
    if (GlyphArena* arena = UIMainContainer::sharedGlyphs())
        leave(*arena);
}

Resource* UITextComponent::clone() const { return new UITextComponent(*this); }

bool UITextComponent::isKindOf(TypeId id) const { return id == kTypeId || UIComponent::isKindOf(id); }

// The source text is kept, so a refresh brings the words back.
void UITextComponent::clear() { setTextChars(""); }

ResourceState UITextComponent::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (!manager)
        return ResourceState::Refused;
    transformState = manager->resolveReferenceAs<TransformState>(element->FirstChildElement("transformstate"), getPath(),
                                                                  this);
    if (const tinyxml2::XMLElement* e = element->FirstChildElement("font")) {
        font = manager->resolveReferenceAs<Font>(e, getPath(), nullptr);
        Text::rebuild();
    }
    material = manager->resolveReferenceAs<GLMaterial>(element->FirstChildElement("material"), getPath(), this);
    // Read before the text, whose layout ends in setSize and so decides the final hit box.
    UIComponent::readXml(element, manager);
    if (const tinyxml2::XMLElement* e = element->FirstChildElement("text")) {
        alignment = static_cast<uint8_t>(e->IntAttribute("align", 0));
        if (const float margin = e->FloatAttribute("margin", 0.0f); margin > 0.0f)
            maxWidth = margin;
        // Only the first child node counts, and only if it is text.
        if (const tinyxml2::XMLNode* first = e->FirstChild(); first && first->ToText()) {
            sourceText = first->Value();
            setTextChars(sourceText.c_str());
        }
    }
    return ResourceState::Loaded;
}

void UITextComponent::setText(const std::string& value) {
    // Loaded once, so that the null test and the expansion use the same table.
    const StringTable* table = StringTable::current.load();
    // An empty text lays nothing out: its block has no size.
    if (value.empty())
        width = height = 0.0f;
    Text::setText(table ? table->expand(value) : value);
    // The block extends right and down from its position: at 200 by 40 it is placed at (-100, 20).
    // The position is written directly, so the version is raised by hand.
    transform.position = {-width / 2, height / 2, 0.0f};
    ++transform.version;
    setSize(width, height);
}

void UITextComponent::setTextChars(const char* value) { setText(value ? value : ""); }

void UITextComponent::setAlpha(float value, bool toChildren) {
    transparency = 1.0f - value;
    UIComponent::setAlpha(value, toChildren);
}

void UITextComponent::setHSL(const Vector3& value, bool toChildren) {
    hueSatLight = value;
    UIComponent::setHSL(value, toChildren);
}

void UITextComponent::refresh() {
    // The new size must be in place before the ancestors are told, as they may lay themselves out
    // from it.
    setText(sourceText);
    UIComponent::refresh();
    tellAncestors(kChildTextChanged, this);
}

void UITextComponent::draw() {
    if (!(active && parentActive && visible && parentVisible && shown) || alpha <= 0.0f)
        return;
    // The text only uploads its model matrix: its block must be the one bound.
    if (transformState)
        transformState->bind();
    GlyphArena* arena = UIMainContainer::sharedGlyphs();
    if (arena && Text::drawFrom(*arena))
        return;
    Text::draw();
    // The components drawn next expect the shared quad, so it is bound again after the text has
    // used its own buffers.
    if (GLVertexArray* quad = UIMainContainer::sharedQuad())
        glBindVertexArray(quad->vao());
}

} // namespace tq
