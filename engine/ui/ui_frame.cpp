/*
 * Keeps a bordered panel fitted around its content and draws it with the help of the stencil
 * buffer. Reading the XML fills in the sides, corners and background, and the corners join the
 * child list as ordinary components. After that a child event runs the layout, which measures the
 * content, centres it on the frame's origin, rounds the sides to whole chunks and writes the
 * transforms that drawing uses. Layout and drawing both do nothing until the four corners are
 * there. Drawing also relies on the unit quad being bound already as the vertex array.
 */
#include "engine/ui/ui_frame.h"

#include "engine/core/log.h"
#include "engine/core/resource_manager.h"
#include "engine/core/resource_type_registry.h"
#include "engine/render/gl_material.h"
#include "engine/render/transform_state.h"
#include "engine/ui/ui_geometry.h"
#include "engine/ui/ui_states.h"
#include "engine/ui/ui_stencil.h"

#include <epoxy/gl.h>
#include <tinyxml2.h>

#include <algorithm>
#include <cmath>

namespace tq {

TQ_REGISTER_RESOURCE(UIFrame);

namespace {

using ui_geometry::mapRect;

// The order matches SideIndex, as kCornerNames matches CornerIndex: the reading loops use one
// index both for the name and for the array entry.
constexpr const char* kSideNames[4] = {"left", "bottom", "right", "top"};
constexpr const char* kSideMaskNames[4] = {"leftmask", "bottommask", "rightmask", "topmask"};
constexpr const char* kCornerNames[4] = {"bottomleft", "bottomright", "topright", "topleft"};

// v up to a whole number of chunks (toward +infinity).
float snapUp(float v, float chunk) { return std::ceil(v / chunk) * chunk; }

// The length of a side spanning `span`: whole chunks, a span within 0.001 chunks above a whole
// number counting as that number.
float wholeChunks(float span, float chunk) {
    // With chunks of 8, a span of 100 is 12.5 chunks and becomes 13, so 104 long. A span of 96.004
    // is 12.0005 chunks and stays at 96; without the tolerance, rounding noise would add a whole
    // chunk.
    float q = span / chunk;
    if (q - std::floor(q) < 0.001f)
        q = std::floor(q);
    return std::ceil(q) * chunk;
}

// The unit quad is centred on 0, so x and y give the middle of the drawn rectangle and sx and sy
// its full size.
void place(HierarchyTransform& t, float x, float y, float sx, float sy) {
    t.position = {x, y, 0};
    ++t.version;
    t.scale = {sx, sy, 1};
    ++t.version;
}

// Here x and y say where the corner's own origin goes, not the middle of its picture; layout
// accounts for the picture's extent separately.
void placeCorner(UIComponent* c, float x, float y) {
    c->invalidateHitCache();
    c->localTransform.position = {x, y, 1};
    ++c->localTransform.version;
}

void setUvScale(GLMaterial* m, const Vector2& scale) {
    if (m)
        m->updateProperty(ui_state::kUvScale, scale);
}

} // namespace

UIFrame::UIFrame() { linkTransforms(); }

// Sides are copied field by field, so a field added to Side or to the frame has to be added here
// as well. Materials are shared with the source. The warning flag is not taken over, so a copy may
// log its own warning.
UIFrame::UIFrame(const UIFrame& other) : UIComponent(other) {
    linkTransforms();
    // A source without its bottom left corner leaves the copy with default sides and no corners,
    // and such a copy neither lays out nor draws.
    if (!other.corners[kBottomLeft])
        return;
    for (size_t i = 0; i < sides.size(); ++i) {
        const Side& from = other.sides[i];
        Side& to = sides[i];
        // Only the Transform part is assigned, which keeps the parent link made by linkTransforms.
        // Copying the whole HierarchyTransform could tie the copy's sides to the source's
        // localTransform.
        static_cast<Transform&>(to.transform) = from.transform;
        to.material = from.material;
        to.mask = from.mask;
        to.repeatTexture = from.repeatTexture;
        to.thickness = from.thickness;
        to.chunkSize = from.chunkSize;
        to.margin = from.margin;
        to.offset = from.offset;
    }
    static_cast<Transform&>(backgroundMaskTransform) = other.backgroundMaskTransform;
    static_cast<Transform&>(backgroundTransform) = other.backgroundTransform;
    backgroundMaterial = other.backgroundMaterial;
    backgroundMask = other.backgroundMask;
    patternX = other.patternX;
    patternY = other.patternY;
    backgroundInsets = other.backgroundInsets;
    maskInsets = other.maskInsets;
    minimumWidth = other.minimumWidth;
    minimumHeight = other.minimumHeight;
    transformState = other.transformState;
    // The base cloned every child in order: the copy's corners are the clones of the source's.
    for (size_t i = 0; i < corners.size(); ++i) {
        // The position in the child list is what links source and clone: a corner at index 2 of
        // the source's children becomes children[2] here. A corner that is not found, or an index
        // past the end, gives null.
        const auto found = std::find(other.children.begin(), other.children.end(), other.corners[i]);
        const auto index = static_cast<size_t>(found - other.children.begin());
        corners[i] = found != other.children.end() && index < children.size() ? children[index] : nullptr;
    }
}

void UIFrame::linkTransforms() {
    for (Side& side : sides)
        side.transform.setParent(&localTransform);
    backgroundMaskTransform.setParent(&localTransform);
    backgroundTransform.setParent(&localTransform);
}

Resource* UIFrame::clone() const { return new UIFrame(*this); }

bool UIFrame::hasAllCorners() const {
    return std::all_of(corners.begin(), corners.end(), [](const UIComponent* c) { return c != nullptr; });
}

// The frame's own elements come before the base's reading, which puts the corners ahead of the
// content in the child list. Without a manager no reference can be resolved, and only the base
// reads.
ResourceState UIFrame::readXml(const tinyxml2::XMLElement* element, ResourceManager* manager) {
    if (!manager)
        return UIComponent::readXml(element, manager);
    transformState = manager->resolveReferenceAs<TransformState>(element->FirstChildElement("transformstate"), getPath(),
                                                                  this);
    if (const tinyxml2::XMLElement* borders = element->FirstChildElement("borders"))
        readBorders(borders, *manager);
    if (const tinyxml2::XMLElement* cornersElement = element->FirstChildElement("corners"))
        readCorners(cornersElement, *manager);
    readBackground(element, *manager);
    if (const tinyxml2::XMLElement* mask = element->FirstChildElement("mask")) {
        minimumWidth = mask->FloatAttribute("width", 0.0f);
        minimumHeight = mask->FloatAttribute("height", 0.0f);
    }
    const ResourceState result = UIComponent::readXml(element, manager);
    if (!hasAllCorners())
        logLine("UIFrame %s: not all four corners are given; the frame neither lays out nor draws",
                getPath().c_str());
    // The base has now read the component keywords, so the resulting alpha and HSL can be handed
    // to the materials and corners resolved above.
    setAlpha(alpha, false);
    setHSL(hsl, false);
    return result;
}

void UIFrame::readBorders(const tinyxml2::XMLElement* borders, ResourceManager& manager) {
    for (size_t i = 0; i < sides.size(); ++i) {
        const tinyxml2::XMLElement* e = borders->FirstChildElement(kSideNames[i]);
        if (!e)
            continue;
        Side& side = sides[i];
        // The draw material doubles as the mask for now; the second loop replaces it where a mask
        // element exists, so that loop has to run after this one.
        side.material = side.mask = manager.resolveReferenceAs<GLMaterial>(e, getPath(), this);
        side.repeatTexture = e->BoolAttribute("repeatTex", false);
        side.margin = e->FloatAttribute("margin", 0.0f);
        side.offset = e->FloatAttribute("offset", 0.0f);
        // A missing or unreadable thickness keeps the value already in the side, unlike margin and
        // offset, which fall back to 0.
        e->QueryFloatAttribute("thickness", &side.thickness);
        float chunk = side.chunkSize;
        if (e->QueryFloatAttribute("chunkSize", &chunk) == tinyxml2::XML_SUCCESS) {
            // Layout divides by the chunk size, so zero and negative values must not get in. NaN
            // fails this comparison too and is refused with them.
            if (chunk > 0.0f)
                side.chunkSize = chunk;
            else
                logLine("UIFrame %s: chunkSize %g of the %s side refused; %g kept", getPath().c_str(), chunk,
                        kSideNames[i], side.chunkSize);
        }
    }
    for (size_t i = 0; i < sides.size(); ++i)
        if (const tinyxml2::XMLElement* e = borders->FirstChildElement(kSideMaskNames[i]))
            sides[i].mask = manager.resolveReferenceAs<GLMaterial>(e, getPath(), this);
}

void UIFrame::readCorners(const tinyxml2::XMLElement* cornersElement, ResourceManager& manager) {
    for (size_t i = 0; i < corners.size(); ++i) {
        const tinyxml2::XMLElement* e = cornersElement->FirstChildElement(kCornerNames[i]);
        UIComponent* corner = e ? manager.resolveReferenceAs<UIComponent>(e, getPath(), this) : nullptr;
        // A missing corner leaves its entry null, which hasAllCorners later reports, and the
        // remaining corners are still read.
        if (!corner)
            continue;
        // The tree owns it from now on: neither the manager nor the frame's resource part.
        corner->release();
        removeDependent(corner, false);
        addChild(corner);
        corners[i] = corner;
    }
}

void UIFrame::readBackground(const tinyxml2::XMLElement* element, ResourceManager& manager) {
    const tinyxml2::XMLElement* background = element->FirstChildElement("background");
    if (!background)
        return;
    backgroundMaterial = manager.resolveReferenceAs<GLMaterial>(background, getPath(), this);
    backgroundMask = manager.resolveReferenceAs<GLMaterial>(element->FirstChildElement("backgroundmask"), {}, nullptr);
    // Without a mask of its own the background stencils with its draw material.
    if (!backgroundMask)
        backgroundMask = backgroundMaterial;
    // Both lists follow SideIndex, since layout reads the insets with kLeft, kBottom, kRight and
    // kTop.
    static constexpr const char* kInsets[4] = {"left", "bottom", "right", "top"};
    static constexpr const char* kMaskInsets[4] = {"maskleft", "maskbottom", "maskright", "masktop"};
    for (size_t i = 0; i < 4; ++i) {
        backgroundInsets[i] = background->FloatAttribute(kInsets[i], 0.0f);
        maskInsets[i] = background->FloatAttribute(kMaskInsets[i], 0.0f);
    }
    patternX = background->FloatAttribute("patternx", 0.0f);
    patternY = background->FloatAttribute("patterny", 0.0f);
}

void UIFrame::getBounds(UIRect& out) {
    // Starting from the inverted rectangle lets the first join take over the corner's bounds
    // unchanged. With no corner at all, out stays inverted, its minimum above its maximum.
    out = ui_geometry::kEmptyRect;
    for (UIComponent* corner : corners) {
        if (!corner)
            continue;
        UIRect r;
        corner->getBounds(r);
        ui_geometry::join(out, r);
    }
}

void UIFrame::setAlpha(float value, bool toChildren) {
    // The materials hold transparency, the opposite of alpha: an alpha of 0.25 is stored as 0.75.
    if (backgroundMaterial)
        backgroundMaterial->updateProperty(ui_state::kTransparency, 1.0f - value);
    for (Side& side : sides)
        if (side.material)
            side.material->updateProperty(ui_state::kTransparency, 1.0f - value);
    // Corners belong to the border, so they take the value even when toChildren is false.
    for (UIComponent* corner : corners)
        if (corner)
            corner->setAlpha(value, toChildren);
    UIComponent::setAlpha(value, toChildren);
}

void UIFrame::setHSL(const Vector3& value, bool toChildren) {
    if (backgroundMaterial)
        backgroundMaterial->updateProperty(ui_state::kHueSatLight, value);
    for (Side& side : sides)
        if (side.material)
            side.material->updateProperty(ui_state::kHueSatLight, value);
    for (UIComponent* corner : corners)
        if (corner)
            corner->setHSL(value, toChildren);
    UIComponent::setHSL(value, toChildren);
}

void UIFrame::refresh() {
    UIComponent::refresh();
    tellAncestors(0, this);
}

// Clearing the entry before layout matters: hasAllCorners then fails, and layout returns without
// touching the removed component.
bool UIFrame::onChildEvent(int code, UIComponent* child) {
    // A corner taken away or destroyed is no longer the frame's to place or draw.
    if (code == kChildRemoved)
        std::replace(corners.begin(), corners.end(), child, static_cast<UIComponent*>(nullptr));
    layout();
    return true;
}

// A total is a side's length plus the fixed share of its two corners. With both fixed shares 0,
// lengths 2 and 3 and chunks 2 and 3, A grows to 4, B to 6 and A to 6, and the totals agree after
// three steps. Chunk sizes that never meet within 0.01 end at the bound, with the lengths reached
// left in place.
bool UIFrame::balance(float& lengthA, float fixedA, float chunkA, float& lengthB, float fixedB, float chunkB) {
    for (int added = 0; std::fabs((fixedB + lengthB) - (fixedA + lengthA)) > 0.01f; ++added) {
        if (added == kMaxBalancingChunks)
            return false;
        if (fixedB + lengthB >= fixedA + lengthA)
            lengthA += chunkA;
        else
            lengthB += chunkB;
    }
    return true;
}

void UIFrame::layout() {
    // The corners count as children, so a frame holding content has more than four. Returning
    // here, before the corners are switched off, leaves them as they were.
    if (children.size() <= corners.size() || !hasAllCorners())
        return;
    // The corners are inactive while the content is measured and moved, because the loop below
    // skips inactive children and must not shift the border along with the content.
    for (UIComponent* corner : corners)
        corner->setActiveQuietly(false);
    UIRect r;
    childrenRectangle(r);
    // Centre the content on the frame.
    const float cx = (r.minX + r.maxX) / 2;
    const float cy = (r.minY + r.maxY) / 2;
    // Content reaching from 10 to 50 has its middle at 30; each active child moves by -30, and the
    // rectangle becomes -20 to 20.
    for (UIComponent* child : children) {
        if (!child->active)
            continue;
        child->invalidateHitCache();
        child->localTransform.position.x -= cx;
        child->localTransform.position.y -= cy;
        ++child->localTransform.version;
    }
    r = {r.minX - cx, r.minY - cy, r.maxX - cx, r.maxY - cy};
    // At least the minimum inner size.
    const auto fit = [](float& low, float& high, float minimum) {
        // An empty or inverted range becomes the minimum size around 0. Otherwise both ends grow
        // alike: -30 to 30 with a minimum of 100 gains 20 on each end and becomes -50 to 50. The
        // range stays centred on 0 either way, which the side positions below count on.
        if (low >= high) {
            low = -0.5f * minimum;
            high = 0.5f * minimum;
        } else if (high - low < minimum) {
            const float grow = (minimum - (high - low)) / 2;
            low -= grow;
            high += grow;
        }
    };
    fit(r.minX, r.maxX, minimumWidth);
    fit(r.minY, r.maxY, minimumHeight);
    Side& left = sides[kLeft];
    Side& bottom = sides[kBottom];
    Side& right = sides[kRight];
    Side& top = sides[kTop];
    // L, R, B and T are the inner box: the content rectangle widened by the margin of each side.
    const float L = r.minX - left.margin, R = r.maxX + right.margin;
    const float B = r.minY - bottom.margin, T = r.maxY + top.margin;
    const float innerWidth = R - L, innerHeight = T - B;
    // The corners' extents, snapped to the chunks of the sides they meet.
    UIRect c[4];
    for (size_t i = 0; i < corners.size(); ++i) {
        // With the corner at the origin, its bounds are offsets from the point it will later be
        // placed at, whatever an earlier layout left in its position.
        placeCorner(corners[i], 0, 0);
        c[i] = mapRect(childTransform.currentMatrix(), corners[i]->getOwnBounds());
    }
    // Rounding goes toward plus infinity for negative offsets too: with chunks of 8, 13 becomes 16
    // but -13 becomes -8.
    const float a1 = snapUp(c[kBottomLeft].maxX, bottom.chunkSize), a2 = snapUp(c[kBottomLeft].maxY, left.chunkSize);
    const float a3 = snapUp(c[kBottomRight].minX, bottom.chunkSize), a4 = snapUp(c[kBottomRight].maxY, left.chunkSize);
    const float a5 = snapUp(c[kTopRight].minX, bottom.chunkSize), a6 = snapUp(c[kTopRight].minY, left.chunkSize);
    const float a7 = snapUp(c[kTopLeft].minY, left.chunkSize), a8 = snapUp(c[kTopLeft].maxX, top.chunkSize);
    // A span is the gap between two corners' facing edges. At the bottom it runs from L + a1 to R
    // + a3, which is a3 + innerWidth - a1.
    const float topSpan = a5 + innerWidth - a8, bottomSpan = a3 + innerWidth - a1;
    const float leftSpan = a7 + innerHeight - a2, rightSpan = a6 + innerHeight - a4;
    float leftLength = wholeChunks(leftSpan, left.chunkSize);
    float rightLength = wholeChunks(rightSpan, right.chunkSize);
    // Length plus a2 - a7 is the box height the left side asks for, and a4 - a6 does the same for
    // the right. The two must agree, as both sides end at the same top and bottom corners.
    bool balanced = balance(leftLength, a2 - a7, left.chunkSize, rightLength, a4 - a6, right.chunkSize);
    float bottomLength = wholeChunks(bottomSpan, bottom.chunkSize);
    float topLength = wholeChunks(topSpan, top.chunkSize);
    // The call stands before the && so that top and bottom are balanced even when left and right
    // failed.
    balanced = balance(topLength, a8 - a5, top.chunkSize, bottomLength, a1 - a3, bottom.chunkSize) && balanced;
    if (!balanced && !warnedUnbalanced_) {
        logLine("UIFrame %s: the sides do not come out even in whole chunks; the lengths reached are kept",
                getPath().c_str());
        warnedUnbalanced_ = true;
    }
    // Rounding up makes the box larger than asked, and half of the surplus goes to each end: a
    // left span of 100 made 104 gives a dy of 2, moving the lower corners down by 2 and the upper
    // ones up by 2.
    const float dy = (leftLength - leftSpan) / 2, dx = (topLength - topSpan) / 2;
    // As the content is centred on 0, the middle of the box lies at half the difference of the
    // margins: top 6 and bottom 2 give a my of 2.
    const float mx = (right.margin - left.margin) / 2, my = (top.margin - bottom.margin) / 2;
    // A side is centred between the facing edges of its two corners, hence the mean of their
    // snapped extents. The offset shifts it across its own direction only.
    place(left.transform, L - dx + left.offset, (a7 + a2) / 2 + my, left.thickness, leftLength);
    place(right.transform, R + dx + right.offset, (a6 + a4) / 2 + my, right.thickness, rightLength);
    place(bottom.transform, (a3 + a1) / 2 + mx, B - dy + bottom.offset, bottomLength, bottom.thickness);
    place(top.transform, (a8 + a5) / 2 + mx, T + dy + top.offset, topLength, top.thickness);
    placeCorner(corners[kBottomLeft], L - dx, B - dy);
    placeCorner(corners[kBottomRight], R + dx, B - dy);
    placeCorner(corners[kTopRight], R + dx, T + dy);
    placeCorner(corners[kTopLeft], L - dx, T + dy);
    const float spans[4] = {leftSpan, bottomSpan, rightSpan, topSpan};
    for (size_t i = 0; i < sides.size(); ++i) {
        // The texture repeats along the side, in the second coordinate for left and right and in
        // the first for bottom and top. A span of 96 with chunks of 8 gives 12 repeats; without
        // repeatTexture one copy is stretched over the side.
        const float repeats = sides[i].repeatTexture ? spans[i] / sides[i].chunkSize : 1.0f;
        const Vector2 scale = i == kLeft || i == kRight ? Vector2{1, repeats} : Vector2{repeats, 1};
        setUvScale(sides[i].material, scale);
        setUvScale(sides[i].mask, scale);
    }
    const float width = innerWidth + backgroundInsets[kLeft] + backgroundInsets[kRight];
    const float height = innerHeight + backgroundInsets[kTop] + backgroundInsets[kBottom];
    // Unequal insets move the centre as well as the size. From L -50 to R 50, insets of 4 left and
    // 10 right give a width of 114 around 3, thus -54 to 60.
    place(backgroundTransform, (backgroundInsets[kRight] - backgroundInsets[kLeft] + R + L) / 2,
          (backgroundInsets[kTop] - backgroundInsets[kBottom] + T + B) / 2, width, height);
    // A pattern size of 0 or less means one stretched copy, and the test also keeps the division
    // away from zero.
    setUvScale(backgroundMaterial, {patternX > 0 ? width / patternX : 1.0f, patternY > 0 ? height / patternY : 1.0f});
    const float maskL = L - maskInsets[kLeft], maskB = B - maskInsets[kBottom];
    const float maskR = R + maskInsets[kRight], maskT = T + maskInsets[kTop];
    place(backgroundMaskTransform, (maskL + maskR) / 2, (maskB + maskT) / 2, maskR - maskL, maskT - maskB);
    for (UIComponent* corner : corners)
        corner->setActiveQuietly(true);
}

// The four vertices come from whichever vertex array is bound, the shared quad that
// UIMainContainer::draw binds. The caller has checked and bound transformState.
void UIFrame::drawQuad(HierarchyTransform& transform, GLMaterial* material) {
    if (!material)
        return;
    transformState->setModel(transform.world().currentMatrix(), true);
    material->bind(true, true, true);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

// The shapes go into the stencil first, then the background is drawn clipped to them, and the
// sides come last, on top and unclipped. Corners are drawn here only as shapes.
void UIFrame::draw() {
    const bool drawable = active && parentActive && visible && parentVisible && shown && alpha > 0.0f;
    if (!drawable || !transformState || !hasAllCorners())
        return;
    transformState->bind();
    ui_stencil::beginShapes();
    glDisable(GL_DEPTH_TEST);
    drawQuad(backgroundMaskTransform, backgroundMask);
    for (size_t i = 0; i < sides.size(); ++i) {
        drawQuad(sides[i].transform, sides[i].mask);
        // A corner stencils with its "mask" image, or its current one without.
        UIComponent* corner = corners[i];
        // The state is put back after the stencil pass, so that the corner's own drawing as a
        // child does not show the mask image.
        const NameId previous = corner->state;
        corner->setState(ui_state::kMask);
        corner->draw();
        corner->setState(previous);
        // The corner's draw may have bound another transform state, and the next drawQuad writes
        // its model matrix through this one.
        transformState->bind();
    }
    ui_stencil::beginClipped();
    drawQuad(backgroundTransform, backgroundMaterial);
    glDisable(GL_STENCIL_TEST);
    for (Side& side : sides)
        drawQuad(side.transform, side.material);
}

} // namespace tq
