/*
 * Tests the resource manager on small files written to a temporary folder: choosing a class from a
 * file's content, caching documents, sharing by id and alias, resolving references inside files,
 * and deleting according to ownership. The fixture gives its manager a key, so plain and scrambled
 * files go through the same calls. The directory stack belongs to the thread and not to a manager,
 * so a test that pushes has to pop again. Live object counts are compared with a value taken at
 * the start of the test.
 */
#include "engine/core/resource_manager.h"

#include "engine/core/keyed_xml.h"
#include "engine/core/xml_resource.h"
#include "tests/engine/core/test_resource_kinds.h"
#include "tests/support/temp_dir.h"
#include "tests/support/working_directory.h"

#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using tq::Resource;
using tq::ResourceManager;
using tq::ResourceOwnership;
using tq::ResourceState;
using tq::test::TestBlob;
using tq::test::TestPart;
using tq::test::TestWidget;

const char kKey[] = "TESTKEY1";  // with its zero byte: 9 bytes

// Gives an address in the form the manager uses inside ids: lower case hex without a prefix. A
// 64-bit address needs 16 digits, so the buffer has room to spare.
std::string hexOf(const void* object) {
    char text[32];
    std::snprintf(text, sizeof text, "%" PRIxPTR, reinterpret_cast<uintptr_t>(object));
    return text;
}

class ResourceManagerTest : public ::testing::Test {
protected:
    // The key is set before any test body runs. Tests that need a manager without one make their
    // own.
    ResourceManagerTest() { manager.setXmlKey(kKey, sizeof kKey); }

    std::string write(const std::string& name, const std::string& bytes) { return dir.write(name, bytes); }

    // Writes the text scrambled with the manager's key.
    std::string writeScrambled(const std::string& name, const char* text) {
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(doc.Parse(text), tinyxml2::XML_SUCCESS);
        const std::string path = dir.file(name);
        EXPECT_EQ(tq::SaveFile(doc, path.c_str(), true, kKey, sizeof kKey), tinyxml2::XML_SUCCESS);
        return path;
    }

    // Members are destroyed in reverse order, so the manager goes before the folder. Locals of a
    // test body go before both, so a part on the stack that is still registered takes its names
    // out of a living manager.
    tq::test::TempDir dir;
    ResourceManager manager;
};

TEST_F(ResourceManagerTest, CreateFromFileFindsTheClass) {
    // The comment is 1107 characters long with its marks, which puts the root element past the
    // 1000 characters that are scanned.
    const std::string farComment = "<!--" + std::string(1100, 'c') + "-->";
    const struct {
        const char* name;
        std::string bytes;
        tq::TypeId type;  // 0: no resource
    } cases[] = {
        {"blob.bin", tq::test::blobFile({1}, "b"), TestBlob::kTypeId},
        {"decl.xml", "<?xml version=\"1.0\"?>\n<w rid=\"TestWidget\"/>", TestWidget::kTypeId},
        {"spaced.xml", "<?xml version=\"1.0\"?><w   rid  =  \"TWGT\"/>", TestWidget::kTypeId},
        {"nodecl.xml", "<p rid=\"TestPart\"/>", TestPart::kTypeId},
        {"plain.xml", "<?xml version=\"1.0\"?><config a=\"1\"/>", tq::XMLResource::kTypeId},
        // Neither declaration nor rid: the document itself is read for it.
        {"bare.xml", "<config a=\"1\"/>", tq::XMLResource::kTypeId},
        // The scan stops after 1000 characters: with a declaration that makes it plain XML...
        {"fardecl.xml", "<?xml version=\"1.0\"?>" + farComment + "<w rid=\"TestWidget\"/>", tq::XMLResource::kTypeId},
        // ...without one the document is read and its root's rid found.
        {"far.xml", farComment + "<w rid=\"TestWidget\"/>", TestWidget::kTypeId},
        {"tiny.bin", "abc", 0},
        {"unknown.xml", "<u rid=\"NoSuchClass\"/>", 0},
        {"garbage.bin", "\x01\x02\x03\x04\x05 not xml", 0},
    };
    for (const auto& c : cases) {
        // The caller owns what createFromFile returns, so each object is deleted at the end of its
        // round.
        std::unique_ptr<Resource> made(manager.createFromFile(write(c.name, c.bytes), false));
        if (c.type == 0) {
            EXPECT_EQ(made, nullptr) << c.name;
            continue;
        }
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_EQ(made->typeId(), c.type) << c.name;
        EXPECT_EQ(made->state(), ResourceState::Loaded) << c.name;
        EXPECT_EQ(made->getPath(), dir.file(c.name));
    }
    EXPECT_EQ(manager.createFromFile(dir.file("missing.xml"), false), nullptr);
    // A folder is refused in the same way as a missing file.
    EXPECT_EQ(manager.createFromFile(dir.path().string(), false), nullptr);
}

TEST_F(ResourceManagerTest, ScrambledFilesLoadThroughTheKey) {
    const std::string path = writeScrambled("s.xml", "<w rid=\"TestPart\" label=\"secret\"/>");
    // The text was scrambled with the key the fixture gave the manager, so the class name and the
    // label are readable only after the key is applied.
    auto* part = tq::resourceCast<TestPart>(manager.get(path));
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->state(), ResourceState::Loaded);
    EXPECT_EQ(part->label, "secret");
    // Without the key the file is no known class.
    ResourceManager keyless;
    EXPECT_EQ(keyless.get(path), nullptr);
}

TEST_F(ResourceManagerTest, XmlDocumentsAreCachedAndRetriedWithoutTheKey) {
    const std::string plain = write("plain.xml", "<config a=\"1\"/>");
    const std::string scrambled = writeScrambled("s.xml", "<config a=\"2\"/>");
    // The last two arguments are separate switches: the first forces the key onto the text, the
    // second reads the file again even if a document is cached.
    const tinyxml2::XMLDocument* doc = manager.getXmlDocument(plain, kKey, sizeof kKey, false, false);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->RootElement()->IntAttribute("a"), 1);
    // The same pointer shows that the second call was answered from the cache.
    EXPECT_EQ(manager.getXmlDocument(plain, kKey, sizeof kKey, false, false), doc);
    // Forced, the key turns the plain text into nonsense; the retry without it reads it.
    const tinyxml2::XMLDocument* forced = manager.getXmlDocument(plain, kKey, sizeof kKey, true, true);
    ASSERT_NE(forced, nullptr);
    EXPECT_EQ(forced->RootElement()->IntAttribute("a"), 1);
    const tinyxml2::XMLDocument* secret = manager.getXmlDocument(scrambled, kKey, sizeof kKey, false, false);
    ASSERT_NE(secret, nullptr);
    EXPECT_EQ(secret->RootElement()->IntAttribute("a"), 2);
    EXPECT_EQ(manager.getXmlDocument(dir.file("none.xml"), kKey, sizeof kKey, false, false), nullptr);
    // A reload that fails drops the cached document.
    write("plain.xml", "<broken");
    EXPECT_EQ(manager.getXmlDocument(plain, nullptr, 0, false, true), nullptr);
    write("plain.xml", "<config a=\"3\"/>");
    // No reload is asked for here. The new text is seen because the failed reload left nothing in
    // the cache for this path.
    doc = manager.getXmlDocument(plain, nullptr, 0, false, false);
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->RootElement()->IntAttribute("a"), 3);
}

TEST_F(ResourceManagerTest, ReloadedDocumentsLeaveTheOldOnesReadable) {
    const std::string path = write("config.xml", "<config a=\"1\"/>");
    const tinyxml2::XMLDocument* first = manager.getXmlDocument(path, nullptr, 0, false, false);
    ASSERT_NE(first, nullptr);
    write("config.xml", "<config a=\"2\"/>");
    const tinyxml2::XMLDocument* second = manager.getXmlDocument(path, nullptr, 0, false, true);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->RootElement()->IntAttribute("a"), 2);
    // The cache now answers with the replacement, not with the document handed out first.
    EXPECT_EQ(manager.getXmlDocument(path, nullptr, 0, false, false), second);
    // A failed reload forgets the cached document; neither earlier one is freed under its holder.
    write("config.xml", "<broken");
    EXPECT_EQ(manager.getXmlDocument(path, nullptr, 0, false, true), nullptr);
    EXPECT_EQ(first->RootElement()->IntAttribute("a"), 1);
    EXPECT_EQ(second->RootElement()->IntAttribute("a"), 2);
    // One document was retired by the successful reload and one by the failed reload. Both stay
    // alive because they were given out as plain pointers, whose use the manager cannot follow.
    EXPECT_EQ(manager.retiredXmlDocumentCount(), 2u);
    // This frees the retired documents, so neither first nor second may be read from here on.
    manager.clearXmlDocuments();
    EXPECT_EQ(manager.retiredXmlDocumentCount(), 0u);
}

// A file read again and again through shared documents keeps one document in the cache and none
// retired: each replaced one goes with its last holder, and not before.
TEST_F(ResourceManagerTest, SharedDocumentsGoWithTheirLastHolder) {
    const std::string path = write("copy.xml", "<copy n=\"0\"/>");
    // Shared ownership tells the manager when a document is no longer in use, so a replaced one
    // need not be retired.
    std::shared_ptr<const tinyxml2::XMLDocument> held = manager.shareXmlDocument(path, nullptr, 0, false, true);
    ASSERT_NE(held, nullptr);
    // A weak pointer shows when the document dies without keeping it alive.
    const std::weak_ptr<const tinyxml2::XMLDocument> watched = held;
    // Each round writes a new number and reloads. The document of the round before has lost its
    // holder by then, so the replacement leaves nothing behind.
    for (int n = 1; n <= 200; ++n) {
        write("copy.xml", "<copy n=\"" + std::to_string(n) + "\"/>");
        const auto doc = manager.shareXmlDocument(path, nullptr, 0, false, true);
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->RootElement()->IntAttribute("n"), n);
    }
    EXPECT_EQ(manager.xmlDocumentCount(), 1u);
    EXPECT_EQ(manager.retiredXmlDocumentCount(), 0u);
    // The first one is still the holder's to read; it goes when the holder lets it go.
    EXPECT_EQ(held->RootElement()->IntAttribute("n"), 0);
    // The cache has long moved on to the document with n=200, so this was the last reference to
    // the one with n=0.
    held.reset();
    EXPECT_TRUE(watched.expired());

    // Once handed out by pointer, the cached document outlives a reload for that pointer's sake.
    const tinyxml2::XMLDocument* pointer = manager.getXmlDocument(path, nullptr, 0, false, false);
    ASSERT_NE(pointer, nullptr);
    ASSERT_NE(manager.shareXmlDocument(path, nullptr, 0, false, true), nullptr);
    EXPECT_EQ(manager.retiredXmlDocumentCount(), 1u);
    // The reload replaced the document in the cache, but the retired one can still be read through
    // the old pointer.
    EXPECT_EQ(pointer->RootElement()->IntAttribute("n"), 200);
}

TEST_F(ResourceManagerTest, GetSharesByPathAndReloadsWhatIsNotReady) {
    const std::string good = write("good.xml", "<w rid=\"TestWidget\" value=\"5\"/>");
    Resource* first = manager.get(good);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(manager.get(good), first);
    EXPECT_EQ(first->state(), ResourceState::Loaded);
    EXPECT_EQ(first->ownership(), ResourceOwnership::Manager);
    // Two calls to get, one read: a loaded resource is returned as it is.
    EXPECT_EQ(static_cast<TestWidget*>(first)->reads, 1);
    EXPECT_EQ(manager.get(dir.file("none.xml")), nullptr);

    // A failed load stays registered and is read again, as a requested load, on every get.
    auto* failing = static_cast<TestWidget*>(manager.get(write("fail.xml", "<w rid=\"TestWidget\" fail=\"1\"/>")));
    ASSERT_NE(failing, nullptr);
    EXPECT_EQ(failing->state(), ResourceState::Refused);
    EXPECT_EQ(manager.get(dir.file("fail.xml")), failing);
    EXPECT_EQ(failing->reads, 2);
    EXPECT_EQ(failing->stateWhileReading, ResourceState::LoadRequested);
    // With the delayed flag a registered resource is returned without another attempt to load it,
    // so the read count stays at 2.
    EXPECT_EQ(manager.get(dir.file("fail.xml"), {}, true), failing);
    EXPECT_EQ(failing->reads, 2);

    // Created delayed: registered, not loaded until asked for without the flag.
    auto* delayed = static_cast<TestWidget*>(manager.get(write("later.xml", "<w rid=\"TestWidget\"/>"), {}, true));
    ASSERT_NE(delayed, nullptr);
    EXPECT_EQ(delayed->state(), ResourceState::NotLoaded);
    EXPECT_EQ(delayed->reads, 0);
    // The path is already registered, so the same object comes back, and this time it is loaded.
    EXPECT_EQ(manager.get(dir.file("later.xml")), delayed);
    EXPECT_EQ(delayed->state(), ResourceState::Loaded);
}

TEST_F(ResourceManagerTest, DeferredReloadIsSeenByReaders) {
    auto* widget = static_cast<TestWidget*>(manager.get(write("w.xml", "<w rid=\"TestWidget\"/>")));
    ASSERT_NE(widget, nullptr);
    // The state passed to reload is what the object sees while it reads. The result is Loaded, as
    // after a requested load.
    EXPECT_EQ(widget->reload(ResourceState::LoadDeferred, nullptr), ResourceState::Loaded);
    EXPECT_EQ(widget->stateWhileReading, ResourceState::LoadDeferred);
}

TEST_F(ResourceManagerTest, LookupOrderAndAliases) {
    write("ui/x.xml", "<w rid=\"TestWidget\" value=\"2\"/>");
    // The second argument is an alias, registered along with the path.
    Resource* inFolder = manager.get(dir.file("ui/x.xml"), "theWidget");
    ASSERT_NE(inFolder, nullptr);
    EXPECT_EQ(manager.find("theWidget"), inFolder);
    // No such file exists. The alias alone finds the resource.
    EXPECT_EQ(manager.get("nothing-here.xml", "theWidget"), inFolder);
    // x.xml from inside the folder: the folder's file, unless something is registered as x.xml.
    ResourceManager::pushDirectory(dir.file("ui/a.xml"));
    EXPECT_EQ(manager.get("x.xml"), inFolder);
    TestPart bare;
    // The part lives on the stack, so it is registered as the caller's and the manager will not
    // delete it.
    ASSERT_TRUE(manager.registerResource(&bare, "x.xml", ResourceOwnership::Caller));
    // An id registered exactly as asked for comes before the one made from the current folder.
    EXPECT_EQ(manager.get("x.xml"), &bare);
    // The stack outlives this test, so the pushed folder has to go before the test ends.
    ResourceManager::popDirectory();
    EXPECT_TRUE(manager.release(&bare));
    // Normalised: the same file through "..".
    EXPECT_EQ(manager.get(dir.file("ui/../ui/x.xml")), inFolder);
}

TEST_F(ResourceManagerTest, DirectoryStack) {
    EXPECT_EQ(ResourceManager::currentDirectory(), "");
    // The file name is cut off and ".." is resolved, so "data/ui/../fonts/f.xml" becomes
    // "data/fonts/".
    ResourceManager::pushDirectory("data/ui/../fonts/f.xml");
    EXPECT_EQ(ResourceManager::currentDirectory(), "data/fonts/");
    // A bare file name has no folder, but it is still pushed as an empty entry and needs its own
    // pop.
    ResourceManager::pushDirectory("file.xml");
    EXPECT_EQ(ResourceManager::currentDirectory(), "");
    // Each pop returns the entry it removes: first the empty one, then the folder below it.
    EXPECT_EQ(ResourceManager::popDirectory(), "");
    EXPECT_EQ(ResourceManager::popDirectory(), "data/fonts/");
    // The bottom entry is never popped.
    EXPECT_EQ(ResourceManager::popDirectory(), "");
    EXPECT_EQ(ResourceManager::currentDirectory(), "");
}

TEST_F(ResourceManagerTest, ReferencesInsideAFileResolveAgainstItsFolder) {
    write("data/ui/child.xml", "<p rid=\"TestPart\" label=\"near\"/>");
    // The child is named without a folder, so it can only be found through the folder of the file
    // being loaded.
    const std::string parent = write("data/ui/parent.xml", "<w rid=\"TestWidget\"><c rid=\"file://child.xml\"/></w>");
    auto* widget = static_cast<TestWidget*>(manager.get(parent));
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(widget->refs.size(), 1u);
    auto* child = tq::resourceCast<TestPart>(widget->refs[0]);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->label, "near");
    // The child is registered under its full path, not under the short name in the reference.
    EXPECT_EQ(manager.find(dir.file("data/ui/child.xml")), child);
    // Loading pushes the parent's folder for its references, and the stack is level again
    // afterwards.
    EXPECT_EQ(ResourceManager::currentDirectory(), "");
}

// While a file loads, a reference that names both a file beside it and one of the working
// folder is the one beside it; outside any load, the working folder's.
TEST_F(ResourceManagerTest, AReferenceTriesThePathAsGivenBeforeTheFileBesideItsFile) {
    // The paths below are relative to the temporary folder, so it has to be the working folder
    // while they are loaded.
    const tq::test::WorkingDirectory cwd(dir.path());
    write("data/ui/child.xml", "<p rid=\"TestPart\" label=\"beside\"/>");
    write("data/ui/parent.xml", "<w rid=\"TestWidget\"><c rid=\"file://child.xml\"/></w>");
    write("data/ui/other.xml", "<w rid=\"TestWidget\"><c rid=\"file://sibling.xml\"/></w>");
    write("data/ui/sibling.xml", "<p rid=\"TestPart\" label=\"beside\"/>");
    write("sibling.xml", "<p rid=\"TestPart\" label=\"working folder\"/>");
    // child.xml exists only beside its parent, so that file is found second. sibling.xml exists in
    // both places, and the path as given, which means the working folder, is tried first.
    const struct {
        const char* parent;
        const char* label;
    } cases[] = {{"data/ui/parent.xml", "beside"}, {"data/ui/other.xml", "working folder"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parent);
        auto* widget = static_cast<TestWidget*>(manager.get(c.parent));
        ASSERT_NE(widget, nullptr);
        ASSERT_EQ(widget->refs.size(), 1u);
        ASSERT_NE(tq::resourceCast<TestPart>(widget->refs[0]), nullptr);
        EXPECT_EQ(tq::resourceCast<TestPart>(widget->refs[0])->label, c.label);
    }
}

TEST_F(ResourceManagerTest, InlineDefinitionsBelongToTheirParent) {
    const std::string path =
        write("w.xml", "<w rid=\"TestWidget\"><part rid=\"TestPart\" label=\"a\"/><!--c--><part rid=\"TestPart\" label=\"b\"/></w>");
    auto* widget = static_cast<TestWidget*>(manager.get(path));
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(widget->refs.size(), 2u);
    auto* a = tq::resourceCast<TestPart>(widget->refs[0]);
    auto* b = tq::resourceCast<TestPart>(widget->refs[1]);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->label, "a");
    EXPECT_EQ(b->label, "b");
    EXPECT_EQ(a->ownership(), ResourceOwnership::Parent);
    EXPECT_EQ(a->getPath(), "");
    // Each inline part is recorded with the widget, which is how it goes when the widget goes.
    EXPECT_EQ(widget->dependents().size(), 2u);
    // The id names the parent's path, the element, its place in the document, the rid and the
    // parent object; the comment counts as a node.
    std::string id;
    ASSERT_TRUE(manager.findId(b, id));
    // Places count from 1 under the root: the first part is 1, the comment 2 and the second part
    // 3. The address at the end keeps two parents read from the same path apart.
    EXPECT_EQ(id, path + "@part#3@TestPart@" + hexOf(widget));

    // Resolving the same element again gives the same object, read again.
    const tinyxml2::XMLDocument* doc = manager.getXmlDocument(path, nullptr, 0, false, false);
    const tinyxml2::XMLElement* element = doc->RootElement()->FirstChildElement("part");
    // The same path, place, rid and parent make the same id, so the registered part is found and
    // reads its element again in place.
    EXPECT_EQ(manager.resolveReference(element, path, widget, false), a);
    EXPECT_EQ(a->reads, 2);
    // Still two: resolving an element again does not add the part to the widget a second time.
    EXPECT_EQ(widget->dependents().size(), 2u);

    // Without a parent every resolution makes a new object that the manager owns.
    Resource* loose = manager.resolveReference(element, path, nullptr, false);
    ASSERT_NE(loose, nullptr);
    EXPECT_NE(loose, a);
    EXPECT_EQ(loose->ownership(), ResourceOwnership::Manager);
    EXPECT_NE(manager.resolveReference(element, path, nullptr, false), loose);
}

TEST_F(ResourceManagerTest, DelayedInlineDefinitionReloadsFromItsElement) {
    const std::string path = write("w.xml", "<w rid=\"TestWidget\"><part rid=\"TestPart\" label=\"x\" delayed=\"true\"/></w>");
    auto* widget = static_cast<TestWidget*>(manager.get(path));
    ASSERT_NE(widget, nullptr);
    ASSERT_EQ(widget->refs.size(), 1u);
    auto* part = static_cast<TestPart*>(widget->refs[0]);
    // The delayed flag in the element registers the part with its parent but leaves it unread.
    EXPECT_EQ(part->state(), ResourceState::NotLoaded);
    EXPECT_EQ(part->reads, 0);
    EXPECT_EQ(part->getPath(), "");
    // The element is read from the kept copy: the widget's document is gone by then.
    manager.clearXmlDocuments();
    EXPECT_EQ(part->reload(ResourceState::LoadRequested, nullptr), ResourceState::Loaded);
    EXPECT_EQ(part->reads, 1);
    EXPECT_EQ(part->label, "x");
    // Unloaded and reloaded again, as a world area does with its items.
    part->unload();
    EXPECT_EQ(part->label, "");
    // The kept element survives an unload, so the part can be filled from it again, whichever load
    // state is passed.
    EXPECT_EQ(part->reload(ResourceState::LoadDeferred, nullptr), ResourceState::Loaded);
    EXPECT_EQ(part->label, "x");
}

TEST_F(ResourceManagerTest, InstanceCopiesArePrivateToEachParent) {
    const std::string shared = write("shared.xml", "<p rid=\"TestPart\" label=\"s\"/>");
    // Each body holds two references to the same file: a plain one, which is shared, and one
    // marked as an instance, which is copied.
    const std::string body = "<c rid=\"file://" + shared + "\"/><c rid=\"file://" + shared + "\" instance=\"true\"/>";
    auto* one = static_cast<TestWidget*>(manager.get(write("one.xml", "<w rid=\"TestWidget\">" + body + "</w>")));
    auto* two = static_cast<TestWidget*>(manager.get(write("two.xml", "<w rid=\"TestWidget\">" + body + "</w>")));
    ASSERT_TRUE(one && two);
    ASSERT_EQ(one->refs.size(), 2u);
    ASSERT_EQ(two->refs.size(), 2u);
    Resource* common = manager.get(shared);
    EXPECT_EQ(one->refs[0], common);
    EXPECT_EQ(two->refs[0], common);
    EXPECT_NE(one->refs[1], common);
    // The copies of the two widgets differ as well, because the parent is part of a copy's id.
    EXPECT_NE(one->refs[1], two->refs[1]);
    EXPECT_EQ(static_cast<TestPart*>(one->refs[1])->label, "s");
    EXPECT_EQ(one->refs[1]->ownership(), ResourceOwnership::Parent);
    std::string id;
    ASSERT_TRUE(manager.findId(one->refs[1], id));
    EXPECT_EQ(id, dir.file("one.xml") + "@c#2@file://" + shared + "@" + hexOf(one));

    // Resolving the instance element again reads its file again into the same copy.
    const tinyxml2::XMLDocument* doc = manager.getXmlDocument(dir.file("one.xml"), nullptr, 0, false, false);
    // The last c element is the one marked as an instance.
    const tinyxml2::XMLElement* element = doc->RootElement()->LastChildElement("c");
    EXPECT_EQ(manager.resolveReference(element, one->getPath(), one, false), one->refs[1]);
    EXPECT_EQ(static_cast<TestPart*>(one->refs[1])->reads, 2);
}

TEST_F(ResourceManagerTest, CreateInstanceNeverShares) {
    const std::string path = write("p.xml", "<p rid=\"TestPart\"/>");
    Resource* shared = manager.get(path);
    // The path is already registered, but createInstance does not look it up and reads the file
    // into a new object.
    Resource* copy = manager.createInstance(path, false, ResourceOwnership::Manager);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, shared);
    EXPECT_EQ(copy->state(), ResourceState::Loaded);
    std::string id;
    ASSERT_TRUE(manager.findId(copy, id));
    // The address comes first, so copies of the same file have different ids and none takes the
    // plain path.
    EXPECT_EQ(id, hexOf(copy) + "@" + path);
    Resource* delayed = manager.createInstance(path, true, ResourceOwnership::Manager);
    ASSERT_NE(delayed, nullptr);
    EXPECT_EQ(delayed->state(), ResourceState::NotLoaded);
}

TEST_F(ResourceManagerTest, DeletionFollowsOwnership) {
    const int before = tq::test::liveTestResources;
    const std::string path = write("w.xml", "<w rid=\"TestWidget\"><part rid=\"TestPart\"/></w>");
    const std::string callers = write("c.xml", "<p rid=\"TestPart\"/>");
    {
        // A manager of its own, so that clearing and destroying it can be watched inside this
        // block.
        ResourceManager local;
        ASSERT_NE(local.get(path), nullptr);
        Resource* kept = local.get(callers, {}, false, ResourceOwnership::Caller);
        ASSERT_NE(kept, nullptr);
        // Three are alive: the widget, its inline part and the caller's part.
        EXPECT_EQ(tq::test::liveTestResources, before + 3);
        local.clear();
        // The widget and its inline part are gone; the caller's object stays, unmanaged.
        EXPECT_EQ(tq::test::liveTestResources, before + 1);
        // The part no longer refers to the manager, so it can be deleted below like any ordinary
        // object.
        EXPECT_FALSE(kept->isManaged());
        EXPECT_EQ(local.find(callers), nullptr);
        delete kept;
    }
    EXPECT_EQ(tq::test::liveTestResources, before);
}

TEST_F(ResourceManagerTest, ADeletedResourceLeavesNoneOfItsNames) {
    auto* part = new TestPart;
    // One object may be registered under several ids. The call is refused only when the id is
    // taken, not when the object is known.
    ASSERT_TRUE(manager.registerResource(part, "first", ResourceOwnership::Caller));
    ASSERT_TRUE(manager.registerResource(part, "second", ResourceOwnership::Caller));
    ASSERT_TRUE(manager.addAlias(part, "alias"));
    // The part is the caller's, so the test deletes it. The destructor takes both ids and the
    // alias out of the manager, and no lookup can return the dead object.
    delete part;
    for (const char* id : {"first", "second", "alias"})
        EXPECT_FALSE(manager.contains(id)) << id;
}

TEST_F(ResourceManagerTest, TransientGetMakesAFreshObjectEachTime) {
    const std::string path = write("p.xml", "<p rid=\"TestPart\"/>");
    // A transient resource is not registered, so the caller is its only owner and must delete it.
    std::unique_ptr<Resource> a(manager.get(path, {}, false, ResourceOwnership::Transient));
    std::unique_ptr<Resource> b(manager.get(path, {}, false, ResourceOwnership::Transient));
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    EXPECT_FALSE(a->isManaged());
    EXPECT_FALSE(manager.contains(path));
}

TEST_F(ResourceManagerTest, DeletingAParentReleasesItsInlineParts) {
    auto* widget = static_cast<TestWidget*>(manager.get(write("w.xml", "<w rid=\"TestWidget\"><part rid=\"TestPart\"/></w>")));
    ASSERT_NE(widget, nullptr);
    std::string partId;
    // The id is taken while the part still exists. After the delete there is no object left to ask
    // about.
    ASSERT_TRUE(manager.findId(widget->refs[0], partId));
    // The manager owns the widget, but deleting it directly is allowed: the widget and its parts
    // remove their own entries.
    delete widget;
    EXPECT_FALSE(manager.contains(partId));
    EXPECT_FALSE(manager.contains(dir.file("w.xml")));
}

TEST_F(ResourceManagerTest, RegistrationRules) {
    // Both parts live on the stack and are destroyed before the fixture's manager.
    TestPart a;
    TestPart b;
    {
        // Null, transient, and ids already taken by entries or aliases are refused.
        EXPECT_FALSE(manager.registerResource(nullptr, "n", ResourceOwnership::Caller));
        EXPECT_FALSE(manager.registerResource(&a, "t", ResourceOwnership::Transient));
        ASSERT_TRUE(manager.registerResource(&a, "a", ResourceOwnership::Caller));
        EXPECT_FALSE(manager.registerResource(&b, "a", ResourceOwnership::Caller));
        ASSERT_TRUE(manager.addAlias(&a, "alpha"));
        EXPECT_FALSE(manager.registerResource(&b, "alpha", ResourceOwnership::Caller));
    }
    {
        // Aliases need a known resource, a name, and a free one.
        EXPECT_FALSE(manager.addAlias(&b, "beta"));
        EXPECT_FALSE(manager.addAlias(&a, ""));
        EXPECT_FALSE(manager.addAlias(&a, "a"));
        EXPECT_FALSE(manager.addAlias(&a, "alpha"));
    }
    EXPECT_TRUE(a.isManaged());
    EXPECT_TRUE(manager.isKnown(&a));
    EXPECT_FALSE(manager.isKnown(&b));
    // The old id is free at once, and the object is found under the new one.
    EXPECT_TRUE(manager.rename(&a, "a2"));
    EXPECT_FALSE(manager.contains("a"));
    EXPECT_EQ(manager.find("a2"), &a);
    // Only a registered resource can be renamed, and b has not been registered yet.
    EXPECT_FALSE(manager.rename(&b, "b2"));
    // Manager ownership of an object on the stack holds only until the release below. Were it
    // still registered when the manager is destroyed, the manager would delete it.
    ASSERT_TRUE(manager.registerResource(&b, "b", ResourceOwnership::Manager));
    EXPECT_FALSE(manager.rename(&a, "b"));
    // Release hands a manager-owned object back to the caller and forgets its aliases.
    ASSERT_TRUE(manager.addAlias(&b, "beta"));
    EXPECT_TRUE(manager.release(&b));
    EXPECT_EQ(b.ownership(), ResourceOwnership::Caller);
    EXPECT_FALSE(b.isManaged());
    EXPECT_FALSE(manager.contains("beta"));
    // The only entry of b is gone, so a second release finds nothing and says so.
    EXPECT_FALSE(manager.release(&b));
    // The resource can also be released from its own side, and its alias goes with it.
    a.release();
    EXPECT_FALSE(manager.contains("alpha"));
}

TEST_F(ResourceManagerTest, ImportedEntriesAreVisibleButNotOwned) {
    const int before = tq::test::liveTestResources;
    // The part gets an alias, so that the import can be checked for both kinds of name.
    Resource* shared = manager.get(write("p.xml", "<p rid=\"TestPart\"/>"), "part");
    ASSERT_NE(shared, nullptr);
    {
        ResourceManager area;
        // The names are linked, not copied: the objects still belong to the manager they came
        // from.
        area.importEntries(manager);
        EXPECT_EQ(area.find(dir.file("p.xml")), shared);
        EXPECT_EQ(area.find("part"), shared);
        EXPECT_TRUE(area.isKnown(shared));
        std::string id;
        // findId looks only at a manager's own entries, so a linked resource is known here but has
        // no id.
        EXPECT_FALSE(area.findId(shared, id));
        EXPECT_EQ(area.get(dir.file("p.xml")), shared);
    }
    // Destroying the importing manager deletes nothing, because it owned nothing.
    EXPECT_EQ(tq::test::liveTestResources, before + 1);
    EXPECT_EQ(shared->manager(), &manager);
}

// Two managers and three parts (a and b given names here, o in the other manager), whose names
// are read back after a sequence of calls.
struct NamesScene {
    // Declared before the parts, so the parts are destroyed first, while both managers still
    // exist.
    ResourceManager here;
    ResourceManager other;
    TestPart a;
    TestPart b;
    TestPart o;

    // "id=part" for every id of a fixed list that here finds, in that order.
    std::string visible() {
        // The text follows the order of the list below, not the order of registration, so expected
        // strings can be compared directly.
        std::string text;
        for (const char* id : {"a1", "a2", "al", "r", "x", "y", "ox"}) {
            const Resource* found = here.find(id);
            if (!found)
                continue;
            // What is neither a nor b is written as o, the only other part in the scene.
            text += std::string(text.empty() ? "" : " ") + id + "=" + (found == &a ? "a" : found == &b ? "b" : "o");
        }
        return text;
    }
    // Gives the first id that this manager itself has for the part, or "-" when it has none, as
    // for a linked part.
    std::string idOf(const Resource& resource) {
        std::string id;
        return here.findId(&resource, id) ? id : "-";
    }
    // Lists the parts that have at least one name here, own or linked, in the order a, b, o.
    std::string known() {
        std::string text;
        for (const auto& [part, label] : {std::pair{&a, "a"}, std::pair{&b, "b"}, std::pair{&o, "o"}})
            if (here.isKnown(part))
                text += label;
        return text;
    }
    // The names and the alias "ox" must be in the other manager before the import, which links
    // what it finds there at that moment.
    void shareO(std::initializer_list<const char*> ids) {
        for (const char* id : ids)
            ASSERT_TRUE(other.registerResource(&o, id, ResourceOwnership::Caller));
        ASSERT_TRUE(other.addAlias(&o, "ox"));
        here.importEntries(other);
    }
};

// The calls run on a fresh scene, and the three strings give what must be left afterwards.
struct NamesCase {
    const char* what;
    std::function<void(NamesScene&)> calls;
    std::string visible;
    std::string idOfA;
    std::string known;
};

TEST(ResourceManagerNamesTest, EveryCallKeepsTheNamesOfEachResource) {
    // Registers the ids in the order given. The order matters, because release, rename and findId
    // work on the first entry.
    const auto give = [](NamesScene& s, TestPart& part, std::initializer_list<const char*> ids) {
        for (const char* id : ids)
            ASSERT_TRUE(s.here.registerResource(&part, id, ResourceOwnership::Caller));
    };
    const std::vector<NamesCase> cases = {
        {"release drops the first entry given and every alias",
         [&](NamesScene& s) {
             // The entry a1 and the alias go, and a2 stays. The part is still found and known,
             // although it no longer counts as managed.
             give(s, s.a, {"a1", "a2"});
             ASSERT_TRUE(s.here.addAlias(&s.a, "al"));
             EXPECT_TRUE(s.here.release(&s.a));
             EXPECT_FALSE(s.a.isManaged());
         },
         "a2=a", "a2", "a"},
        {"each release drops one entry, until none is left",
         [&](NamesScene& s) {
             // Two entries allow two releases. The third finds nothing, and a part without entries
             // cannot be given an alias.
             give(s, s.a, {"a1", "a2"});
             EXPECT_TRUE(s.here.release(&s.a));
             EXPECT_TRUE(s.here.release(&s.a));
             EXPECT_FALSE(s.here.release(&s.a));
             EXPECT_FALSE(s.here.addAlias(&s.a, "al"));
         },
         "", "-", ""},
        {"a renamed entry keeps its place and the aliases stay",
         [&](NamesScene& s) {
             // The first entry, a1, becomes r and stays first, so r is the id reported for the
             // part.
             give(s, s.a, {"a1", "a2"});
             ASSERT_TRUE(s.here.addAlias(&s.a, "al"));
             EXPECT_TRUE(s.here.rename(&s.a, "r"));
             EXPECT_FALSE(s.here.rename(&s.b, "y"));
         },
         "a2=a al=a r=a", "r", "a"},
        {"a renamed entry is the one released",
         [&](NamesScene& s) {
             // After the rename the first entry is r, so the release takes that one and leaves a2.
             give(s, s.a, {"a1", "a2"});
             EXPECT_TRUE(s.here.rename(&s.a, "r"));
             EXPECT_TRUE(s.here.release(&s.a));
         },
         "a2=a", "a2", "a"},
        {"an own entry hides a linked one, which shows again when it goes",
         [&](NamesScene& s) {
             // A linked name does not block registration as an own one would. The linked x stays
             // underneath and is found again after the release.
             s.shareO({"x"});
             give(s, s.b, {"x"});
             EXPECT_EQ(s.here.find("x"), &s.b);
             EXPECT_TRUE(s.here.release(&s.b));
         },
         "x=o ox=o", "-", "o"},
        {"a linked resource released here keeps its names in its own manager",
         [&](NamesScene& s) {
             // The release drops the first link, x, and the alias ox, but only in this manager.
             // The link y stays.
             s.shareO({"x", "y"});
             EXPECT_TRUE(s.here.release(&s.o));
             EXPECT_EQ(s.other.find("x"), &s.o);
             EXPECT_EQ(s.other.find("ox"), &s.o);
         },
         "y=o", "-", "o"},
        {"ids taken here are not linked, and with none linked no alias comes along",
         [&](NamesScene& s) {
             // x is taken before the import, so o gets no link here. Its alias ox is then left out
             // too, as it would name an unknown part.
             give(s, s.a, {"x"});
             s.shareO({"x"});
         },
         "x=a", "x", "a"},
        {"an alias may be given to a linked resource and goes with its link",
         [&](NamesScene& s) {
             // With x taken, y is the only link to o. Releasing it therefore leaves o unknown
             // here, and both of its aliases go.
             give(s, s.a, {"x"});
             s.shareO({"x", "y"});
             EXPECT_TRUE(s.here.addAlias(&s.o, "al"));
             EXPECT_TRUE(s.here.release(&s.o));
         },
         "x=a", "x", "a"},
        {"an entry renamed onto a linked name hides it until released",
         [&](NamesScene& s) {
             // Renaming follows the same rule as registering: a linked name may be covered, an own
             // one may not.
             s.shareO({"x"});
             give(s, s.a, {"a1"});
             EXPECT_TRUE(s.here.rename(&s.a, "x"));
             EXPECT_EQ(s.here.find("x"), &s.a);
             EXPECT_TRUE(s.here.release(&s.a));
         },
         "x=o ox=o", "-", "o"},
        {"clear forgets every name, which can then be given again",
         [&](NamesScene& s) {
             // Clearing drops own entries, aliases and links alike. That is why releasing o fails
             // afterwards and a2 can be registered again.
             give(s, s.a, {"a1", "a2"});
             ASSERT_TRUE(s.here.addAlias(&s.a, "al"));
             s.shareO({"x"});
             s.here.clear();
             EXPECT_FALSE(s.here.release(&s.o));
             give(s, s.a, {"a2"});
         },
         "a2=a", "a2", "a"},
    };
    // Each case gets its own scene, so no names carry over, and the trace puts the case's
    // description into a failure message.
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(c.what);
        NamesScene scene;
        c.calls(scene);
        EXPECT_EQ(scene.visible(), c.visible);
        EXPECT_EQ(scene.idOf(scene.a), c.idOfA);
        EXPECT_EQ(scene.known(), c.known);
    }
}

TEST_F(ResourceManagerTest, ResolveReferenceNeedsARid) {
    tinyxml2::XMLDocument doc;
    // The elements cover a missing rid, an empty one and a class that is not registered.
    doc.Parse("<r><none/><empty rid=\"\"/><odd rid=\"NoSuchClass\"/></r>");
    TestWidget parent;
    for (const auto* e = doc.RootElement()->FirstChildElement(); e; e = e->NextSiblingElement())
        EXPECT_EQ(manager.resolveReference(e, "p", &parent, false), nullptr) << e->Name();
    EXPECT_EQ(manager.resolveReference(nullptr, "p", &parent, false), nullptr);
    // A failed resolution leaves no trace in the parent.
    EXPECT_TRUE(parent.dependents().empty());
}

TEST_F(ResourceManagerTest, TypedResolution) {
    tinyxml2::XMLDocument doc;
    doc.Parse("<r><part rid=\"TestPart\"/></r>");
    TestWidget parent;
    const auto* element = doc.RootElement()->FirstChildElement();
    // The element makes a TestPart, so asking for a widget gives null. The same element can still
    // be resolved as its real class afterwards.
    EXPECT_EQ(manager.resolveReferenceAs<TestWidget>(element, "p", &parent), nullptr);
    EXPECT_NE(manager.resolveReferenceAs<TestPart>(element, "p", &parent), nullptr);
}

// Several threads ask for the same unloaded file at once. Each may start its own object, but all
// must receive the same one and no extra object may survive.
TEST(ResourceManagerThreadsTest, ConcurrentGetEndsWithOneSharedObject) {
    tq::test::TempDir dir;
    const std::string path = dir.write("w.xml", "<w rid=\"TestWidget\"><part rid=\"TestPart\"/></w>");
    const int before = tq::test::liveTestResources;
    // A race need not show in a single round, so the test repeats it with a new manager each time.
    for (int round = 0; round < 20; ++round) {
        ResourceManager manager;
        constexpr int kThreads = 6;
        std::vector<Resource*> got(kThreads, nullptr);
        // Counts the threads that have started. Each spins until all six are there, so the calls
        // to get begin as close together as possible.
        std::atomic<int> ready{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                ++ready;
                while (ready < kThreads) {
                }
                // Each thread writes only its own slot, and the slots are read after the joins, so
                // the vector needs no lock.
                got[t] = manager.get(path);
            });
        for (std::thread& thread : threads)
            thread.join();
        for (Resource* resource : got)
            EXPECT_EQ(resource, got[0]);
        ASSERT_NE(got[0], nullptr);
        EXPECT_EQ(got[0]->state(), ResourceState::Loaded);
        // Only the shared widget and its part are left alive.
        EXPECT_EQ(tq::test::liveTestResources, before + 2);
    }
    // The manager of each round is destroyed at the end of that round, taking its widget and part
    // along.
    EXPECT_EQ(tq::test::liveTestResources, before);
}

TEST(ResourceManagerThreadsTest, DirectoryStacksBelongToTheirThread) {
    ResourceManager::pushDirectory("main/thread/file.xml");
    // Starts with a value the stack does not give, so the check below fails if the thread never
    // writes its result.
    std::string seen = "unset";
    std::thread other([&seen] {
        seen = ResourceManager::currentDirectory();
        // Left on the other thread's stack on purpose: it must not show up on this thread's stack.
        ResourceManager::pushDirectory("other/file.xml");
    });
    other.join();
    EXPECT_EQ(seen, "");
    // The entry pushed at the start is still on top. Popping it also leaves this thread's stack as
    // the test found it.
    EXPECT_EQ(ResourceManager::popDirectory(), "main/thread/");
}

} // namespace
