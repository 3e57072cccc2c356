/*
 * Checks the ways an XMLResource gets its document: through a resource manager, straight from a
 * file with or without the manager's key, from an element of another document, and by cloning.
 * Each test writes a file to a temporary directory or parses XML from a string, then reads names
 * and attributes back to see what arrived.
 */
#include "engine/core/xml_resource.h"

#include "engine/core/keyed_xml.h"
#include "engine/core/resource_manager.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using tq::ResourceState;
using tq::Resource;
using tq::XMLResource;

TEST(XMLResourceTest, PlainFilesBecomeXmlResources) {
    tq::test::TempDir dir;
    tq::ResourceManager manager;
    auto* config = tq::resourceCast<XMLResource>(manager.get(dir.write("c.xml", "<config gain=\"0.5\"/>")));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->state(), ResourceState::Loaded);
    EXPECT_STREQ(config->document.FirstChildElement()->Name(), "config");
}

TEST(XMLResourceTest, LoadsWithTheManagersKey) {
    tq::test::TempDir dir;
    const char key[] = "K";
    tinyxml2::XMLDocument doc;
    doc.Parse("<config a=\"1\"/>");
    const std::string path = dir.file("s.xml");
    ASSERT_EQ(tq::SaveFile(doc, path.c_str(), true, key, 1), tinyxml2::XML_SUCCESS);
    tq::ResourceManager manager;
    manager.setXmlKey(key, 1);
    XMLResource resource;
    EXPECT_EQ(resource.loadFromFile(path, &manager), ResourceState::Loaded);
    EXPECT_EQ(resource.document.RootElement()->IntAttribute("a"), 1);
    // With no manager there is no key to read the keyed file with, so the load is refused. The
    // document of the successful load before it is emptied, not left in place.
    EXPECT_EQ(resource.loadFromFile(path, nullptr), ResourceState::Refused);
    EXPECT_EQ(resource.document.RootElement(), nullptr);
    EXPECT_EQ(resource.loadFromFile(dir.file("none.xml"), nullptr), ResourceState::Refused);
}

TEST(XMLResourceTest, InlineDefinitionKeepsACopyOfTheElement) {
    tinyxml2::XMLDocument doc;
    doc.Parse("<r><settings rid=\"XML\"><item v=\"1\"/></settings></r>");
    tq::ResourceManager manager;
    XMLResource parent;
    Resource* made = manager.resolveReference(doc.RootElement()->FirstChildElement(), "p", &parent, false);
    auto* inlineXml = tq::resourceCast<XMLResource>(made);
    ASSERT_NE(inlineXml, nullptr);
    // Empties the source first, so that the checks below read the resource's own copy and not
    // nodes of the source.
    doc.Clear();
    const tinyxml2::XMLElement* copy = inlineXml->document.FirstChildElement("settings");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->FirstChildElement("item")->IntAttribute("v"), 1);
}

TEST(XMLResourceTest, CloneReadsThePathAgainWithoutAKey) {
    tq::test::TempDir dir;
    XMLResource source;
    ASSERT_EQ(source.loadFromFile(dir.write("c.xml", "<config a=\"2\"/>"), nullptr), ResourceState::Loaded);
    std::unique_ptr<tq::Resource> copy(source.clone());
    auto* xml = tq::resourceCast<XMLResource>(copy.get());
    ASSERT_NE(xml, nullptr);
    // The state still says NotLoaded although the document is already filled. The clone belongs to
    // the caller, hence the unique_ptr that holds it.
    EXPECT_EQ(xml->state(), ResourceState::NotLoaded);
    EXPECT_EQ(xml->ownership(), tq::ResourceOwnership::Caller);
    EXPECT_EQ(xml->document.RootElement()->IntAttribute("a"), 2);
}

} // namespace
