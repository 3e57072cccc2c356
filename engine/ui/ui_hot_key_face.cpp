/*
 * Keeps a cloned key picture as a child, matching one bit of the parent's hot-key mask. The mask
 * the picture stands for is remembered, and refresh and draw compare it with the parent's current
 * one to decide on a rebuild. The rebuild looks up the provider in the UI tree, picks the bit and
 * clones the template named after it.
 */
#include "engine/ui/ui_hot_key_face.h"

#include "engine/core/resource_type_registry.h"
#include "engine/ui/ui_manager.h"

#include <tinyxml2.h>

#include <string>

namespace tq {

TQ_REGISTER_RESOURCE(UIHotKeyFace);

namespace {

const NameId kDefaultProvider = hashString("HotKeyFaceProvider");

// The bit of the (index + 1)-th set bit of the mask, counted from bit 0; -1 when there are fewer.
int nthSetBit(uint32_t mask, uint32_t index) {
    // For mask 0b10110 and index 1 the set bits are 1, 2 and 4, so the result is 2. The counter
    // advances on set bits only, because && skips it for the others.
    uint32_t seen = 0;
    for (int bit = 0; bit < 32; ++bit)
        if ((mask >> bit & 1u) && seen++ == index)
            return bit;
    return -1;
}

} // namespace

UIHotKeyFace::UIHotKeyFace() : providerId(kDefaultProvider) {}

UIHotKeyFace::UIHotKeyFace(const UIHotKeyFace& other)
    : UIComponent(other), index(other.index), providerId(other.providerId) {}

Resource* UIHotKeyFace::clone() const { return new UIHotKeyFace(*this); }

bool UIHotKeyFace::isKindOf(TypeId id) const { return id == kTypeId || UIComponent::isKindOf(id); }

ResourceState UIHotKeyFace::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    const ResourceState result = UIComponent::readXml(element, manager);
    if (const tinyxml2::XMLElement* e = element->FirstChildElement("hotkeyface")) {
        if (const char* provider = e->Attribute("provider"); provider && *provider)
            providerId = hashString(provider);
        index = e->UnsignedAttribute("index", 0);
    }
    rebuildGlyph();
    return result;
}

void UIHotKeyFace::rebuildGlyph() {
    UIManager* ui = UIManager::global.load();
    if (!parent || !ui)
        return;
    if (UIComponent* old = glyph) {
        // The member is cleared before the detach, so nothing that runs during it can reach the
        // old glyph through this face.
        glyph = nullptr;
        old->detach();
        ui->deleteAfterDraw(old);
    }
    UIComponent* provider = ui->root.findById(providerId);
    if (!provider)
        return;
    const uint32_t mask = parent->hotKeyMask;
    const int bit = nthSetBit(mask, index);
    if (bit < 0)
        return;
    // With mask 0b10100 and index 1 the bit is 4, and the template is "HotKeyFace_Key4".
    UIComponent* found = provider->findByName<UIComponent>("HotKeyFace_Key" + std::to_string(bit));
    if (!found)
        return;
    glyph = static_cast<UIComponent*>(found->clone());
    glyph->setAlpha(1.0f, true);
    glyph->setActive(true);
    glyph->setVisible(true);
    addChild(glyph);
    // Reached on success only. After a failed rebuild the old value stays, so refresh tries again.
    shownMask = mask;
}

bool UIHotKeyFace::parentMaskChanged() const { return parent && parent->hotKeyMask != shownMask; }

void UIHotKeyFace::refresh() {
    if (parentMaskChanged())
        rebuildGlyph();
}

void UIHotKeyFace::draw() {
    if (!parentMaskChanged())
        return;
    rebuildGlyph();
    // Set even when the rebuild failed, or a missing template would be searched for on each draw.
    // The next attempt then waits for another mask change or a direct rebuildGlyph call.
    shownMask = parent->hotKeyMask;
}

} // namespace tq
