/*
 * Checks the pointer's masks, its detaching from a manager, and how a soft pointer chooses and
 * places its cursor faces. A soft pointer keeps standard and grid faces by cursor id; setCursor
 * picks the current face from them according to the focus mode, and drawPointer moves the
 * transform that the face hangs from. Faces come either from the sample file or from XML written
 * in the test. The fixture's manager is new for each test, so changes to the sample do not carry
 * over.
 */
#include "engine/ui/ui_soft_pointer.h"

#include "engine/core/resource_manager.h"
#include "engine/ui/ui_component.h"
#include "engine/ui/ui_manager.h"
#include "tests/support/source_dir.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <string>

namespace {

using tq::UIComponent;
using tq::UIPointer;
using tq::UISoftPointer;

const tq::NameId kDefault = tq::hashString("default");
const tq::NameId kPointer = tq::hashString("pointer");
const tq::NameId kGrab = tq::hashString("grab");

class UIPointerTest : public testing::Test {
protected:
    UISoftPointer* sample() {
        return tq::resourceCast<UISoftPointer>(manager.get(tq::test::sourceDir() + "/data/ui/Samples/SoftPointer.xml"));
    }
    // A pointer read from the element text (its rid is added).
    void read(UISoftPointer& pointer, const std::string& body) {
        tinyxml2::XMLDocument doc;
        const std::string xml = "<pointer rid=\"UISoftPointer\">" + body + "</pointer>";
        ASSERT_EQ(doc.Parse(xml.c_str()), tinyxml2::XML_SUCCESS);
        EXPECT_EQ(pointer.loadFromXml(doc.RootElement(), &manager), tq::ResourceState::Loaded);
    }
    // A missing face gives 0 rather than a null dereference, so a comparison with a hashed name
    // fails as an ordinary expectation.
    static tq::NameId faceName(const UIComponent* face) { return face ? face->nameId : 0; }

    tq::ResourceManager manager;
};

TEST_F(UIPointerTest, SetMasksTakesIndices) {
    UIPointer pointer;
    // Each index i becomes the single bit 1 << i, so 2 gives 4, 31 gives 0x80000000 and 0 gives 1.
    // Indices past the 32 bits, such as 32 and 40, give an empty mask.
    pointer.setMasks(2, 2, 40);
    EXPECT_EQ(pointer.cursorMask, 4u);
    EXPECT_EQ(pointer.focusMask, 4u);
    EXPECT_EQ(pointer.hotKeyMask, 0u);
    pointer.setMasks(31, 32, 0);
    EXPECT_EQ(pointer.cursorMask, 0x80000000u);
    EXPECT_EQ(pointer.focusMask, 0u);
    EXPECT_EQ(pointer.hotKeyMask, 1u);
}

TEST_F(UIPointerTest, DetachLeavesSlotsAndForgetsTargets) {
    UIComponent target;
    // Outside a manager the index stays.
    {
        UIPointer pointer;
        pointer.index = 5;
        pointer.hoverTarget = pointer.pressTarget = pointer.focusTarget = &target;
        pointer.focusCellX = 3;
        pointer.focusCellIndex = 1;
        pointer.detach();
        EXPECT_EQ(pointer.index, 5);
        EXPECT_EQ(pointer.hoverTarget, nullptr);
        EXPECT_EQ(pointer.pressTarget, nullptr);
        EXPECT_EQ(pointer.focusTarget, nullptr);
        EXPECT_EQ(pointer.focusCellX, -1);
        EXPECT_EQ(pointer.focusCellY, -1);
        EXPECT_EQ(pointer.focusCellIndex, -1);
    }
    // In a manager every slot holding it empties; a destroyed pointer leaves too.
    {
        tq::UIManager ui;
        UIPointer other;
        auto pointer = std::make_unique<UIPointer>();
        // The same pointer sits in slots 0 and 2, so detaching has to go through all the slots
        // instead of stopping at the first match or at its own index. The slots are filled
        // directly, which is why the manager and index are set by hand.
        ui.pointers = {pointer.get(), &other, pointer.get()};
        pointer->manager = &ui;
        pointer->index = 0;
        pointer->detach();
        EXPECT_EQ(ui.pointers, (std::vector<UIPointer*>{nullptr, &other, nullptr}));
        EXPECT_EQ(pointer->index, -1);
        EXPECT_EQ(pointer->manager, nullptr);
        ui.pointers[2] = pointer.get();
        pointer->manager = &ui;
        // The index is still -1 from the detach above, so the destructor has to find slot 2 by
        // comparing pointers.
        pointer.reset();
        EXPECT_EQ(ui.pointers[2], nullptr);
    }
}

TEST_F(UIPointerTest, SampleSoftPointerReadsItsFaces) {
    UISoftPointer* pointer = sample();
    ASSERT_NE(pointer, nullptr);
    EXPECT_TRUE(pointer->hardware);
    EXPECT_TRUE(pointer->visible);
    EXPECT_FLOAT_EQ(pointer->speedX, 0.002f);
    EXPECT_FLOAT_EQ(pointer->speedY, 0.003f);
    EXPECT_EQ(pointer->transform.scale.x, 0.5f);
    EXPECT_EQ(pointer->cursorId, kDefault);
    EXPECT_EQ(faceName(pointer->currentFace), tq::hashString("Knob"));
    EXPECT_EQ(pointer->standardFaces.size(), 3u);
    EXPECT_EQ(pointer->gridFaces.size(), 2u);
    // Inline faces belong to the pointer, the file's to the manager.
    UIComponent* hand = pointer->standardFaces.at(kPointer);
    EXPECT_NE(std::find(pointer->dependents().begin(), pointer->dependents().end(), hand), pointer->dependents().end());
    EXPECT_EQ(hand->ownership(), tq::ResourceOwnership::Parent);
    EXPECT_EQ(pointer->currentFace->ownership(), tq::ResourceOwnership::Manager);
    // Being parented to the pointer's transform is what lets a face follow the pointer without a
    // position of its own.
    EXPECT_EQ(hand->areaTransform.parent(), &pointer->transform);
}

TEST_F(UIPointerTest, FacesFollowTheCursorAndTheMode) {
    UISoftPointer* pointer = sample();
    ASSERT_NE(pointer, nullptr);
    // An id without a face changes nothing.
    pointer->setCursor(tq::hashString("wait"), true);
    EXPECT_EQ(pointer->cursorId, kDefault);
    EXPECT_EQ(faceName(pointer->currentFace), tq::hashString("Knob"));
    pointer->setCursor(kGrab, false);
    EXPECT_EQ(faceName(pointer->currentFace), tq::hashString("GrabFace"));
    // Focus mode without a grid face for the id keeps the standard face.
    pointer->focusMode = true;
    // The id is unchanged, so the call is forced to make the pointer choose again under the new
    // mode. The sample has grid faces for two ids, and this is not one of them.
    pointer->setCursor(kGrab, true);
    EXPECT_EQ(faceName(pointer->currentFace), tq::hashString("GrabFace"));
    pointer->setCursor(kPointer, true);
    EXPECT_EQ(faceName(pointer->currentFace), tq::hashString("GridPointerFace"));
    // The same id again needs force.
    pointer->focusMode = false;
    // Changing focusMode does not swap the face by itself. An unforced call with the current id
    // leaves the grid face in place, and only the forced call below chooses the standard one.
    pointer->setCursor(kPointer, false);
    EXPECT_EQ(faceName(pointer->currentFace), tq::hashString("GridPointerFace"));
    pointer->setCursor(kPointer, true);
    EXPECT_EQ(faceName(pointer->currentFace), tq::hashString("HandFace"));
}

TEST_F(UIPointerTest, CopyCursorFaceSharesAGridFace) {
    UISoftPointer* pointer = sample();
    ASSERT_NE(pointer, nullptr);
    // The first argument is the source id and the second the target. The target had no grid face
    // before and now has the source's. When the source has none, the call returns false, keeps the
    // target's face and adds no entry for the source.
    EXPECT_TRUE(pointer->copyCursorFace(kPointer, kGrab));
    EXPECT_EQ(faceName(pointer->gridFaces.at(kGrab)), tq::hashString("GridPointerFace"));
    EXPECT_FALSE(pointer->copyCursorFace(tq::hashString("nodrop"), kDefault));
    EXPECT_EQ(faceName(pointer->gridFaces.at(kDefault)), tq::hashString("GridFace"));
    EXPECT_EQ(pointer->gridFaces.count(tq::hashString("nodrop")), 0u);
}

TEST_F(UIPointerTest, XmlCases) {
    // A cursor element without "visible" hides the pointer; absent numbers are 0.
    {
        UISoftPointer pointer;
        read(pointer, R"(<cursor hardware="1"/>)");
        EXPECT_FALSE(pointer.visible);
        EXPECT_TRUE(pointer.hardware);
        EXPECT_EQ(pointer.speedX, 0.0f);
    }
    // Without the element the defaults stay; without faces nothing is shown.
    {
        UISoftPointer pointer;
        read(pointer, "");
        EXPECT_TRUE(pointer.visible);
        EXPECT_EQ(pointer.speedX, 0.001f);
        EXPECT_EQ(pointer.currentFace, nullptr);
        EXPECT_EQ(pointer.cursorId, 0u);
    }
    // A later face of one name replaces the earlier; faces without a name or a component are
    // ignored.
    {
        UISoftPointer pointer;
        read(pointer, R"(<face name="default" rid="UIComponent"><name>First</name></face>
                         <face name="default" rid="UIComponent"><name>Second</name></face>
                         <face rid="UIComponent"><name>Nameless</name></face>
                         <face name="wait" rid="file://missing.xml"/>)");
        // Four face elements go in and one entry remains: the second "default" replaced the first,
        // the nameless one has no key, and "wait" got no component from its missing file.
        EXPECT_EQ(pointer.standardFaces.size(), 1u);
        EXPECT_EQ(faceName(pointer.currentFace), tq::hashString("Second"));
        // Clearing drops the current face and cursor id along with the map, so the pointer is back
        // to showing nothing.
        pointer.clear();
        EXPECT_TRUE(pointer.standardFaces.empty());
        EXPECT_EQ(pointer.currentFace, nullptr);
        EXPECT_EQ(pointer.cursorId, 0u);
    }
}

TEST_F(UIPointerTest, DrawPlacesTheFaceAtThePointer) {
    UISoftPointer* pointer = sample();
    ASSERT_NE(pointer, nullptr);
    pointer->position = {0.25f, 0.75f, 0};
    // The position is set directly here; drawing copies it into the transform, and the face
    // follows as that transform's child.
    pointer->drawPointer();
    EXPECT_EQ(pointer->transform.position.x, 0.25f);
    EXPECT_EQ(pointer->transform.position.y, 0.75f);
    EXPECT_EQ(pointer->currentFace->areaTransform.parent(), &pointer->transform);
}

} // namespace
