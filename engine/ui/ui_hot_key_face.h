#pragma once

#include "engine/ui/ui_component.h"

#include <cstdint>

namespace tq {

// Shows, over its parent, the picture of one of the keys that trigger the parent: a clone of the
// glyph template for that hot-key bit ("HotKeyFace_Key" + bit) found in the provider, any
// component of the UI tree named by the provider id. Renaming another provider to that name and
// calling rebuildGlyph on every face switches them to its glyphs. Draws nothing itself; the glyph
// is its own entry of the draw list. Game thread only.
//
// XML, after the component keywords: "hotkeyface" with "provider" (a name) and "index".
class UIHotKeyFace : public UIComponent {
    TQ_RESOURCE_CLASS(UIHotKeyFace)

    // The parent's hot-key mask the current glyph was built (or last tried) for.
    uint32_t shownMask = 0;
    // Which of the parent's hot keys: the set bits counted from bit 0, 0 for the lowest.
    uint32_t index = 0;
    NameId providerId;
    // A child of the face; null when none.
    UIComponent* glyph = nullptr;

    UIHotKeyFace();
    // The index and the provider; no glyph yet.
    UIHotKeyFace(const UIHotKeyFace& other);
    Resource* clone() const override;
    bool isKindOf(TypeId id) const override;
    ResourceState readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) override;

    // Replaces the glyph by a clone, fully shown, of the provider's template for the parent's
    // chosen hot key; without parent, UI manager, provider, key or template the face is left
    // without a glyph. The old glyph, which the layer walk being drawn may hold, is deleted once
    // the walk is over.
    void rebuildGlyph();
    // Rebuilds when the parent's mask changed; the children are not refreshed.
    void refresh() override;
    // Draws nothing; rebuilds when the parent's mask changed, once per change even when the
    // rebuild fails.
    void draw() override;

private:
    bool parentMaskChanged() const;
};

} // namespace tq
