/*
 * Checks how names, aliases and tags lead to type ids, and how ids lead to new objects. Classes
 * enter the registry by static registration or by direct calls in a test; the provider is then
 * asked for objects by name or by the first four bytes of a file. Unknown names give id 0, and
 * unknown ids or bytes give null. Created objects belong to the caller.
 */
#include "engine/core/resource_type_registry.h"

#include "engine/core/resource.h"
#include "engine/core/resource_library.h"
#include "engine/core/xml_resource.h"
#include "tests/engine/core/test_resource_kinds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <memory>

namespace {

using tq::Resource;
using tq::ResourceTypeRegistry;

// Stands for the image reader, which registers under the literal tag "DDS ".
class FakeImageReader : public Resource {
    TQ_RESOURCE_CLASS_TAG(FakeImageReader, "DDS ")
    void clear() override {}
};

// A second kind, so that a cast can tell the replacing creator from the TestPart one. It is
// registered only inside the replacement test.
class Other : public Resource {
    TQ_RESOURCE_CLASS(Other)
    void clear() override {}
};

TQ_REGISTER_RESOURCE(FakeImageReader);

// Takes ownership of a newly created object so that it is freed after the check. Used as a
// temporary, it lives until the comparison is done, long enough for the cast inside it.
std::unique_ptr<Resource> made(Resource* resource) { return std::unique_ptr<Resource>(resource); }

TEST(ResourceTypeRegistryTest, NamesAndAliasesMapToTheClassId) {
    const ResourceTypeRegistry& registry = ResourceTypeRegistry::instance();
    EXPECT_EQ(registry.typeIdOf("ResourceLibrary"), tq::hashTypeName("ResourceLibrary"));
    EXPECT_EQ(registry.typeIdOf("RLIB"), tq::hashTypeName("ResourceLibrary"));
    EXPECT_EQ(registry.typeIdOf("XML"), tq::XMLResource::kTypeId);
    EXPECT_EQ(registry.typeIdOf("StringTable"), tq::hashTypeName("StringTable"));
    EXPECT_EQ(registry.typeIdOf("TWGT"), tq::test::TestWidget::kTypeId);
    // A literal tag is never hashed.
    EXPECT_EQ(registry.typeIdOf("TestBlob"), tq::makeTag("TBLB"));
    // Lookup is case-sensitive, and 0 means that no class has the name.
    EXPECT_EQ(registry.typeIdOf("resourcelibrary"), 0u);
    EXPECT_EQ(registry.typeIdOf(""), 0u);
    // Each class with a creator is listed once, in order.
    const std::vector<tq::TypeId> ids = registry.typeIds();
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), tq::makeTag("TBLB")), 1);
    // "RLIB" and "ResourceLibrary" both lead to this id, yet an alias must not list the class
    // twice.
    EXPECT_EQ(std::count(ids.begin(), ids.end(), tq::hashTypeName("ResourceLibrary")), 1);
}

TEST(ResourceTypeRegistryTest, LaterRegistrationsReplaceEarlierOnes) {
    ResourceTypeRegistry& registry = ResourceTypeRegistry::instance();
    // Nothing undoes these registrations, so the test uses a name and tags of its own instead of
    // replacing a class that other tests look up.
    constexpr tq::TypeId kId = tq::makeTag("RPL1");
    registry.registerType("ReplaceMe", kId, [] () -> Resource* { return new tq::test::TestPart; });
    EXPECT_NE(tq::resourceCast<tq::test::TestPart>(made(registry.createById(kId)).get()), nullptr);
    registry.registerType("ReplaceMe", kId, [] () -> Resource* { return new Other; });
    EXPECT_NE(tq::resourceCast<Other>(made(registry.createById(kId)).get()), nullptr);
    // Moving the name to a new id changes what the name lookup returns, not just the creator.
    registry.registerType("ReplaceMe", tq::makeTag("RPL2"), [] () -> Resource* { return new Other; });
    EXPECT_EQ(registry.typeIdOf("ReplaceMe"), tq::makeTag("RPL2"));
    EXPECT_EQ(registry.createById(tq::makeTag("NONE")), nullptr);
}

TEST(ResourceProviderTest, CreateByName) {
    tq::ResourceProvider provider;
    auto widget = made(provider.createByName("TWGT"));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->typeId(), tq::test::TestWidget::kTypeId);
    EXPECT_EQ(widget->state(), tq::ResourceState::NotLoaded);
    // A tag written as a rid creates its class.
    EXPECT_NE(tq::resourceCast<tq::test::TestBlob>(made(provider.createByName("TBLB")).get()), nullptr);
    EXPECT_NE(tq::resourceCast<FakeImageReader>(made(provider.createByName("DDS ")).get()), nullptr);
    // Four characters alone do not make a tag: no class is registered under this one.
    EXPECT_EQ(provider.createByName("QQQQ"), nullptr);
    EXPECT_EQ(provider.createByName("Unknown"), nullptr);
    EXPECT_EQ(provider.createByName(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_EQ(provider.typeIdOf("TestPart"), tq::test::TestPart::kTypeId);
}

TEST(ResourceProviderTest, CreateForMagic) {
    tq::ResourceProvider provider;
    // The length of 4 keeps zero bytes in the magic; a view built from the pointer alone would end
    // at the first zero. The argument must therefore have four readable bytes.
    const auto magicOf = [](const char* bytes) { return tq::makeTag(std::string_view(bytes, 4)); };
    EXPECT_EQ(provider.createForMagic(0), nullptr);
    EXPECT_NE(tq::resourceCast<tq::test::TestBlob>(made(provider.createForMagic(magicOf("TBLB"))).get()), nullptr);
    // The start of an XML declaration is no class: the manager goes on to its XML detection.
    EXPECT_EQ(provider.createForMagic(magicOf("<?xm")), nullptr);
    // Headers that only the image reader knows: the bitmap bits and true-colour TGAs.
    EXPECT_NE(made(provider.createForMagic(magicOf("\x66\x77\x01\x02"))), nullptr);
    EXPECT_NE(made(provider.createForMagic(magicOf(std::string("\0\0\x02\0", 4).c_str()))), nullptr);
    EXPECT_NE(made(provider.createForMagic(magicOf(std::string("\x10\0\x0a\0", 4).c_str()))), nullptr);
    // The third byte is the TGA image type: 2 and 10 are true-colour and accepted above, 3 is
    // greyscale and gives null. In the next case the type is 2, but the fourth byte is not zero,
    // so it gives null too.
    EXPECT_EQ(provider.createForMagic(magicOf(std::string("\0\0\x03\0", 4).c_str())), nullptr);
    EXPECT_EQ(provider.createForMagic(magicOf(std::string("\0\0\x02\x01", 4).c_str())), nullptr);
}

} // namespace
