/*
 * Exercises the life of a resource: loading from binary or XML files, saving, unloading, cloning
 * and freeing its dependents. Small test kinds stand in for real classes, and files are written to
 * a temporary folder held by each test. Except in the last test, loads get a null manager, so they
 * depend only on the file and the resource's own class. The outcome is read from the returned
 * state, and ownership is checked by counting live test objects.
 */
#include "engine/core/resource.h"

#include "tests/engine/core/test_resource_kinds.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using tq::Resource;
using tq::ResourceOwnership;
using tq::ResourceState;
using tq::test::TestBlob;
using tq::test::TestPart;
using tq::test::TestWidget;

// The two kinds get their ids differently: TestPart's is a hash of its class name, TestBlob's is
// the literal four-character tag.
TEST(ResourceTest, NewResourceIsUnloadedAndOwnedByCaller) {
    TestPart part;
    EXPECT_EQ(part.state(), ResourceState::NotLoaded);
    EXPECT_EQ(part.ownership(), ResourceOwnership::Caller);
    EXPECT_FALSE(part.isManaged());
    EXPECT_EQ(part.getPath(), "");
    EXPECT_EQ(part.typeId(), tq::hashTypeName("TestPart"));
    EXPECT_EQ(TestBlob().typeId(), tq::makeTag("TBLB"));
}

TEST(ResourceTest, FileKindIsChosenByTheFifthByte) {
    tq::test::TempDir dir;
    // Binary: tag and zero byte.
    TestBlob blob;
    EXPECT_EQ(blob.loadFromFile(dir.write("a.bin", tq::test::blobFile({1, 2, 3}, "abc")), nullptr),
              ResourceState::Loaded);
    EXPECT_EQ(blob.values, (std::vector<uint16_t>{1, 2, 3}));
    EXPECT_EQ(blob.name, "abc");
    // XML text without a manager: read without a key.
    TestWidget widget;
    // The fifth byte of this text is the "i" of "rid", which is not zero, so the file is read as
    // XML.
    EXPECT_EQ(widget.loadFromFile(dir.write("w.xml", "<w rid=\"TestWidget\" value=\"9\"/>"), nullptr),
              ResourceState::Loaded);
    EXPECT_EQ(widget.value, 9);
    EXPECT_EQ(widget.getPath(), dir.file("w.xml"));
}

TEST(ResourceTest, RefusedFiles) {
    tq::test::TempDir dir;
    {
        // Missing file.
        TestBlob blob;
        EXPECT_EQ(blob.loadFromFile(dir.file("none.bin"), nullptr), ResourceState::FileMissing);
        EXPECT_EQ(blob.state(), ResourceState::FileMissing);
        // A folder opens for reading here, but holds no file.
        EXPECT_EQ(blob.loadFromFile(dir.path().string(), nullptr), ResourceState::FileMissing);
    }
    {
        // Shorter than five bytes: taken for binary, and its tag cannot be read.
        TestBlob blob;
        EXPECT_EQ(blob.loadFromFile(dir.write("short.bin", "TBL"), nullptr), ResourceState::Refused);
    }
    {
        // Another class's tag.
        TestBlob blob;
        // The explicit length is needed because the text holds a zero byte: four tag bytes, the
        // zero and four of body make 9. Without it the string would end after "ANIM".
        EXPECT_EQ(blob.loadFromFile(dir.write("other.bin", std::string("ANIM\0body", 9)), nullptr),
                  ResourceState::Refused);
    }
    {
        // Fifth byte not zero: read as XML, which does not parse.
        TestBlob blob;
        // The tag is the right one here, so only the "!" in fifth place leads to the refusal.
        EXPECT_EQ(blob.loadFromFile(dir.write("nonzero.bin", "TBLB!body"), nullptr), ResourceState::Refused);
    }
    {
        // Counts beyond what the file holds.
        std::string bytes = tq::test::blobFile({1, 2}, "n");
        // Index 5 is the first byte after the four tag bytes and the zero byte. The file keeps its
        // size while the count it states becomes huge, and no values may be left behind by the
        // refused read.
        bytes[5] = '\xff';
        bytes[8] = '\x7f';
        TestBlob blob;
        EXPECT_EQ(blob.loadFromFile(dir.write("huge.bin", bytes), nullptr), ResourceState::Refused);
        EXPECT_TRUE(blob.values.empty());
    }
    {
        // Truncated body.
        const std::string bytes = tq::test::blobFile({1, 2, 3}, "name");
        TestBlob blob;
        EXPECT_EQ(blob.loadFromFile(dir.write("cut.bin", bytes.substr(0, bytes.size() - 2)), nullptr),
                  ResourceState::Refused);
    }
    {
        // XML whose rid names another class, and XML that does not parse.
        TestWidget widget;
        EXPECT_EQ(widget.loadFromFile(dir.write("part.xml", "<p rid=\"TestPart\"/>"), nullptr),
                  ResourceState::Refused);
        // The rid is right this time; the element is never closed, so parsing fails before the
        // class matters.
        EXPECT_EQ(widget.loadFromFile(dir.write("bad.xml", "<w rid=\"TestWidget\">"), nullptr),
                  ResourceState::Refused);
    }
}

// Loads directly from elements, without a file. The alias and the full class name must both lead
// to TestWidget, while a missing rid or a null element is refused.
TEST(ResourceTest, RidMapsAliasesAndTagPrefixes) {
    tinyxml2::XMLDocument doc;
    doc.Parse("<r><a rid=\"TWGT\"/><b rid=\"TestWidget\"/><c rid=\"TBLBmore\"/><d/></r>");
    const auto* a = doc.RootElement()->FirstChildElement("a");
    TestWidget widget;
    EXPECT_EQ(widget.loadFromXml(a, nullptr), ResourceState::Loaded);
    EXPECT_EQ(widget.loadFromXml(a->NextSiblingElement("b"), nullptr), ResourceState::Loaded);
    // An unregistered rid that starts with a tag gets the tag's literal id.
    TestBlob blob;
    // NothingRead rather than Refused shows that "TBLBmore" was matched to the blob's own id by
    // its first four characters, and that the element then gave the blob nothing to read.
    EXPECT_EQ(blob.loadFromXml(doc.RootElement()->FirstChildElement("c"), nullptr), ResourceState::NothingRead);
    EXPECT_EQ(widget.loadFromXml(doc.RootElement()->FirstChildElement("d"), nullptr), ResourceState::Refused);
    EXPECT_EQ(widget.loadFromXml(nullptr, nullptr), ResourceState::Refused);
}

TEST(ResourceTest, BinarySaveLoadsAgain) {
    tq::test::TempDir dir;
    TestBlob blob;
    blob.values = {7, 8, 9};
    blob.name = "saved";
    // The second argument picks the format, false for binary and true for XML. The result is 0 on
    // success; below, a target in a folder that does not exist gives 2.
    ASSERT_EQ(blob.saveToFile(dir.file("saved.bin"), false, nullptr), 0);
    TestBlob loaded;
    EXPECT_EQ(loaded.loadFromFile(dir.file("saved.bin"), nullptr), ResourceState::Loaded);
    EXPECT_EQ(loaded.values, blob.values);
    EXPECT_EQ(loaded.name, "saved");
    EXPECT_EQ(blob.saveToFile(dir.file("missing/folder/x.bin"), false, nullptr), 2);
}

TEST(ResourceTest, XmlSaveLoadsAgain) {
    tq::test::TempDir dir;
    TestWidget widget;
    widget.value = 41;
    ASSERT_EQ(widget.saveToFile(dir.file("saved.xml"), true, nullptr), 0);
    TestWidget loaded;
    EXPECT_EQ(loaded.loadFromFile(dir.file("saved.xml"), nullptr), ResourceState::Loaded);
    EXPECT_EQ(loaded.value, 41);
}

TEST(ResourceTest, RequestedStatesSurviveUnloadAndAreSeenByReaders) {
    tq::test::TempDir dir;
    const std::string path = dir.write("w.xml", "<w rid=\"TestWidget\" value=\"1\"/>");
    TestWidget widget;
    ASSERT_EQ(widget.loadFromFile(path, nullptr), ResourceState::Loaded);
    // Each pass sets a pending state, unloads and reloads from the path kept since the first load.
    // Unloading must not reset a pending state to NotLoaded, and the reader must see it while
    // reading. The plain unload after the loop starts from Loaded and does reset it.
    for (const ResourceState requested : {ResourceState::LoadRequested, ResourceState::LoadDeferred}) {
        widget.setState(requested);
        widget.unload();
        EXPECT_EQ(widget.state(), requested);
        EXPECT_EQ(widget.reload(requested, nullptr), ResourceState::Loaded);
        EXPECT_EQ(widget.stateWhileReading, requested);
    }
    widget.unload();
    EXPECT_EQ(widget.state(), ResourceState::NotLoaded);
    EXPECT_EQ(widget.value, 0);
}

// The live count includes the parent. With the manager's part, the parent and three other parts it
// peaks at before + 5; unloading frees two, leaving before + 3, and destroying the parent with the
// caller-owned part leaves before + 1. The null dependent is ignored, so four are listed, not
// five.
TEST(ResourceTest, DependentsAreDeletedByOwnership) {
    const int before = tq::test::liveTestResources;
    auto* manager = new TestPart;  // stands for a manager-owned resource
    {
        TestWidget parent;
        parent.addDependent(new TestPart, ResourceOwnership::Caller);
        parent.addDependent(new TestPart, ResourceOwnership::Transient);
        parent.addDependent(new TestPart, ResourceOwnership::Parent);
        parent.addDependent(manager, ResourceOwnership::Manager);
        parent.addDependent(nullptr, ResourceOwnership::Parent);
        EXPECT_EQ(parent.dependents().size(), 4u);
        // Unload frees the transient and parent-owned ones only.
        parent.unload();
        EXPECT_EQ(parent.dependents().size(), 2u);
        EXPECT_EQ(tq::test::liveTestResources, before + 3);
    }
    // Destruction frees the caller-owned one too, never the manager's.
    EXPECT_EQ(tq::test::liveTestResources, before + 1);
    // The parent left this part alone, so the test must free it itself.
    delete manager;
}

TEST(ResourceTest, RemoveDependent) {
    TestWidget parent;
    auto* kept = new TestPart;
    auto* dropped = new TestPart;
    parent.addDependent(kept, ResourceOwnership::Caller);
    parent.addDependent(dropped, ResourceOwnership::Caller);
    const int before = tq::test::liveTestResources;
    // The flag decides whether the removed dependent is also deleted. With false it is only
    // detached, which is why the test deletes the kept part at the end.
    parent.removeDependent(dropped, true);
    EXPECT_EQ(tq::test::liveTestResources, before - 1);
    parent.removeDependent(kept, false);
    parent.removeDependent(kept, false);  // absent: nothing happens
    EXPECT_TRUE(parent.dependents().empty());
    delete kept;
}

// A clone takes over path, state and values, but gets its own dependents. Of the two added here
// only the blob can be cloned, so the copy has one.
TEST(ResourceTest, CopyClonesDependents) {
    TestBlob source;
    source.setPath("p.bin");
    source.setState(ResourceState::Loaded);
    source.values = {4};
    source.addDependent(new TestBlob, ResourceOwnership::Parent);
    source.addDependent(new TestPart, ResourceOwnership::Parent);  // not cloneable: left out
    std::unique_ptr<Resource> copy(source.clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->getPath(), "p.bin");
    EXPECT_EQ(copy->state(), ResourceState::Loaded);
    EXPECT_EQ(static_cast<TestBlob&>(*copy).values, source.values);
    ASSERT_EQ(copy->dependents().size(), 1u);
    // The pointers must differ: both parents free their parent-owned dependents, so a shared one
    // would be deleted twice.
    EXPECT_NE(copy->dependents()[0], source.dependents()[0]);
    EXPECT_EQ(copy->dependents()[0]->ownership(), ResourceOwnership::Parent);
}

// A cast to another class gives null instead of a wrongly typed pointer, and a null input stays
// null.
TEST(ResourceTest, ResourceCast) {
    TestBlob blob;
    Resource* resource = &blob;
    EXPECT_EQ(tq::resourceCast<TestBlob>(resource), &blob);
    EXPECT_EQ(tq::resourceCast<TestWidget>(resource), nullptr);
    EXPECT_EQ(tq::resourceCast<TestBlob>(static_cast<Resource*>(nullptr)), nullptr);
}

TEST(ResourceTest, FilesReferringToThemselvesAreRefusedWhenTheyComeRound) {
    tq::test::TempDir dir;
    // Two references each, so that anything but an early refusal would take exponential time.
    const std::string copied = dir.file("copied.xml");
    // Each file refers to itself twice, so following the references without a stop would double
    // the work per level: 1024 reads at depth ten.
    const std::string copy = "<c rid=\"file://" + copied + "\" instance=\"1\"/>";
    dir.write("copied.xml", "<w rid=\"TestWidget\">" + copy + copy + "</w>");
    const std::string shared = dir.file("sub/shared.xml");
    // This pair has no instance attribute and reaches its own file by a detour, up one folder and
    // down again.
    const std::string share = "<c rid=\"file://../sub/./shared.xml\"/>";
    dir.write("sub/shared.xml", "<w rid=\"TestWidget\">" + share + share + "</w>");
    tq::ResourceManager manager;
    auto* top = static_cast<TestWidget*>(manager.get(copied));
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->state(), ResourceState::Loaded);
    ASSERT_EQ(top->refs.size(), 2u);
    // The outer load succeeds even though the reference back to the file is refused. Having no
    // dependents shows that the refused one did not descend another level.
    EXPECT_EQ(top->refs[0]->state(), ResourceState::Refused);
    EXPECT_EQ(top->refs[0]->dependents().size(), 0u);
    // Spelled another way, the shared file is still the same file.
    Resource* first = manager.get(shared);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.get(shared), first);
}

} // namespace
