/*
 * Loads renderables from XML files written to a temporary folder, then checks the levels, effects,
 * materials and arrays they hold and the pixels they draw. Most draws go to a strip of four quads,
 * six indices each, whose expected colours are listed from quad 0 to quad 3. Effects are looked up
 * by level index and hashed name, with key 0 for the level's default. The first fixture needs only
 * a folder and a manager, while the second draws through GL and takes its folder, manager and
 * materials from a shared base.
 */
#include "engine/render/renderable.h"

#include "engine/core/transform.h"
#include "engine/render/gl_vertex_array.h"
#include "engine/render/mesh_culling_record.h"
#include "engine/render/mesh_surface.h"
#include "tests/engine/render/draw_test_support.h"

#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using tq::GLMaterial;
using tq::GLVertexArray;
using tq::hashString;
using tq::MeshData;
using tq::MeshDrawGroup;
using tq::Renderable;
using tq::RenderEffect;
using tq::ResourceOwnership;
using tq::ResourceState;
using tq::test::kBlue;
using tq::test::kGreen;
using tq::test::kRed;

using tq::test::DrawCase;
using tq::test::kOff;
using tq::test::quadGroup;
using Colours = tq::test::QuadColours;
constexpr tq::RenderEffectKey kLit = hashString("lit");

// The strip's section over quad i, drawn with the material of the slot.
std::string quadSection(int quad, int slot) {
    // Each quad takes six indices, so quadSection(3, 0) covers indices 18 to 23 with slot 0.
    return "<section label=\"" + std::to_string(quad) + "\" start=\"" + std::to_string(6 * quad) +
           "\" count=\"6\" material=\"" + std::to_string(slot) + "\"/>";
}

std::string inlineStrip(const std::string& sections) {
    return "<meshdata rid=\"GLVertexArray\">" + tq::test::stripMeshXml(sections) + "</meshdata>";
}

// Quads 0 and 1 form the first range with slot 0, and quads 2 and 3 the second with slot 1.
const std::string kTwoRanges = "<section label=\"0\" start=\"0\" count=\"12\" material=\"0\"/>"
                               "<section label=\"1\" start=\"12\" count=\"12\" material=\"1\"/>";

Renderable* loadRenderable(tq::test::TempDir& dir, tq::ResourceManager& manager, const std::string& name,
                           const std::string& body, const std::string& attributes = {}) {
    const std::string path =
        dir.write("fx/" + name, "<renderable rid=\"Renderable\"" + attributes + ">" + body + "</renderable>");
    return tq::resourceCast<Renderable>(manager.get(path));
}

// Renderables read from files of a temporary folder through one manager.
class RenderableTest : public ::testing::Test {
protected:
    Renderable* load(const std::string& name, const std::string& body, const std::string& attributes = {}) {
        return loadRenderable(dir, manager, name, body, attributes);
    }

    // Declared before the manager and so destroyed after it: the files are still there while the
    // manager goes.
    tq::test::TempDir dir;
    tq::ResourceManager manager;
};

TEST_F(RenderableTest, LevelsSortByDistanceAndShareEqualOnes) {
    Renderable* renderable = load("levels.rend",
                                  "<lod distance=\"50\"><effect name=\"far\"/></lod>"
                                  "<lod distance=\"10\"><effect name=\"near\"/></lod>"
                                  "<lod distance=\"10\"><effect name=\"also\"/></lod>"
                                  "<lod distance=\"nan\"><effect name=\"unreadable\"/></lod>");
    ASSERT_NE(renderable, nullptr);
    EXPECT_EQ(renderable->state(), ResourceState::Loaded);
    std::vector<float> distances;
    for (const tq::RenderLod& level : renderable->levels())
        distances.push_back(level.distance);
    // A distance that is not a number reads as 0; the second lod of distance 10 stays empty.
    EXPECT_EQ(distances, (std::vector<float>{0, 10, 10, 50}));
    // File order was 50, 10, 10, nan, so each effect is looked for at its sorted index: the last
    // lod is now level 0 and the first is level 3.
    EXPECT_NE(renderable->findEffect(0, hashString("unreadable")), nullptr);
    EXPECT_NE(renderable->findEffect(1, hashString("near")), nullptr);
    EXPECT_NE(renderable->findEffect(1, hashString("also")), nullptr);
    EXPECT_TRUE(renderable->levels()[2].effects.empty());
    EXPECT_NE(renderable->findEffect(3, hashString("far")), nullptr);
    EXPECT_EQ(renderable->findEffect(0, hashString("far")), nullptr);
    EXPECT_EQ(renderable->currentLod(), 0u);

    // addLod returns the index after sorting, so an earlier index can go stale: 1 is inserted
    // ahead of 5 and moves it from 0 to 1. The second 5 is given the first equal level's index,
    // and NAN is placed as distance 0.
    Renderable built;
    EXPECT_EQ(built.addLod(5), 0u);
    EXPECT_EQ(built.addLod(1), 0u);
    EXPECT_EQ(built.addLod(5), 1u);
    EXPECT_EQ(built.addLod(NAN), 0u);
}

TEST_F(RenderableTest, ALevelAnswersKeyZeroWithACopyOfItsDefaultEffect) {
    const std::string material = "<material rid=\"GLMaterial\"/>";
    Renderable* renderable =
        load("defaults.rend", "<lod distance=\"0\">"
                              "<effect name=\"a\">" + material + "</effect>"
                              "<effect name=\"b\" default=\"true\">" + material + material + "</effect>"
                              "<effect name=\"a\">" + material + material + material + "</effect>"
                              "</lod>"
                              "<lod distance=\"1\"><effect name=\"c\">" + material + "</effect><effect name=\"d\"/></lod>"
                              "<lod distance=\"2\"><effect name=\"e\" default=\"1\"/><effect name=\"f\" default=\"1\"/>"
                              "</lod>");
    ASSERT_NE(renderable, nullptr);
    // A later effect of an earlier one's name is skipped whole.
    EXPECT_EQ(renderable->findEffect(0, hashString("a"))->materials.size(), 1u);
    // The effect marked default, else the first; a later default replaces an earlier one.
    const RenderEffect* b = renderable->findEffect(0, hashString("b"));
    // Key 0 finds a separate object that keeps the key of the effect it was copied from. Its
    // material list holds the same pointers, so the materials themselves are shared.
    const RenderEffect* copy = renderable->findEffect(0, 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, b);
    EXPECT_EQ(copy->key, hashString("b"));
    EXPECT_EQ(copy->materials, b->materials);
    EXPECT_EQ(renderable->findEffect(1, 0)->key, hashString("c"));
    EXPECT_EQ(renderable->findEffect(2, 0)->key, hashString("f"));

    // Both shortcuts look at level 0, whose default is "b", not at the defaults of levels 1 and 2.
    // Without levels there is no material to give and the answer is null.
    EXPECT_EQ(renderable->defaultEffect(), copy);
    EXPECT_EQ(renderable->defaultMaterial(), b->materials[0]);
    EXPECT_EQ(Renderable().defaultMaterial(), nullptr);
}

TEST_F(RenderableTest, MaterialsFillSlotsInOrderUnlessGivenOne) {
    dir.write("fx/plain.mat", "<m rid=\"GLMaterial\"/>");
    dir.write("fx/not_a_material.xml", "<m rid=\"MeshData\"/>");
    // Step by step: the inline material takes slot 0, the mesh data is passed over, plain.mat
    // takes slot 1 and then slot 4, which grows the list to five. The last material replaces
    // plain.mat in slot 1, leaving 2 and 3 empty.
    Renderable* renderable = load("slots.rend", "<lod><effect name=\"lit\">"
                                                "<material rid=\"GLMaterial\"/>"
                                                "<material rid=\"file://not_a_material.xml\"/>"
                                                "<material rid=\"file://plain.mat\"/>"
                                                "<material rid=\"file://plain.mat\" slot=\"4\"/>"
                                                "<material rid=\"GLMaterial\" slot=\"1\"/>"
                                                "</effect></lod>");
    ASSERT_NE(renderable, nullptr);
    const std::vector<GLMaterial*>& slots = renderable->findEffect(0, kLit)->materials;
    ASSERT_EQ(slots.size(), 5u);
    // The manager gives the object it already holds for this path, so comparing pointers shows
    // which slots have the shared file and which have an inline material.
    GLMaterial* plain = tq::resourceCast<GLMaterial>(manager.get(dir.file("fx/plain.mat")));
    // What does not resolve to a material takes no slot; a later material of a slot replaces.
    EXPECT_NE(slots[0], nullptr);
    EXPECT_NE(slots[1], plain);
    EXPECT_NE(slots[1], nullptr);
    EXPECT_EQ(slots[2], nullptr);
    EXPECT_EQ(slots[3], nullptr);
    EXPECT_EQ(slots[4], plain);
}

TEST_F(RenderableTest, SectionsAreKeptOnlyWhenTheyAreASurface) {
    dir.write("fx/plain.mat", "<m rid=\"GLMaterial\"/>");
    tq::MeshSurface surface;
    // An empty surface is enough, since only its class decides whether the reference is kept;
    // saveToFile gives 1 when it worked.
    ASSERT_EQ(surface.saveToFile(dir.file("fx/box.srfm"), false, nullptr), 1);
    Renderable* renderable = load("sections.rend", "<lod><effect name=\"lit\"><sections rid=\"file://box.srfm\"/></effect>"
                                                   "<effect name=\"other\"><sections rid=\"file://plain.mat\"/></effect>"
                                                   "</lod>");
    ASSERT_NE(renderable, nullptr);
    tq::MeshSurface* sections = renderable->effectSurface(0, kLit);
    ASSERT_NE(sections, nullptr);
    EXPECT_EQ(renderable->effectSurface(0, hashString("other")), nullptr);
    // A level past the end, like an unknown effect, answers null instead of indexing out of range.
    EXPECT_EQ(renderable->effectSurface(1, kLit), nullptr);
    EXPECT_EQ(renderable->effectSurface(0, hashString("missing")), nullptr);

    tq::Transform transform;
    // The surface keeps the address and not a copy, so the transform has to stay alive for as long
    // as the surface is used with it.
    renderable->setSurfaceParent(&transform);
    EXPECT_EQ(sections->transform(), &transform);
}

TEST_F(RenderableTest, FlagsComeFromTheAttributesAndAManagerIsNeeded) {
    // A renderable built in code starts with 0xC1, but reading an element starts from 0xC7, so the
    // bits 0x06 come with the load.
    EXPECT_EQ(Renderable().renderFlags, 0xC1u);
    Renderable* renderable = load("flags.rend", "", " shadowCast=\"false\" glow=\"true\"");
    ASSERT_NE(renderable, nullptr);
    // 0xC7 without the shadowCast bit is 0x47, and glow adds 0x20 to make 0x67.
    EXPECT_EQ(renderable->renderFlags, (0xC7u & ~0x80u) | 0x20u);
    EXPECT_TRUE(renderable->levels().empty());

    // Loaded without a manager, the element is refused and its lod is not kept.
    auto unmanaged = tq::test::loadFromXmlText<Renderable>("<renderable rid=\"REND\"><lod/></renderable>");
    EXPECT_EQ(unmanaged->state(), ResourceState::Refused);
    EXPECT_TRUE(unmanaged->levels().empty());
}

class RenderableGlTest : public tq::test::DrawGlTest {
protected:
    Renderable* load(const std::string& name, const std::string& body) {
        return loadRenderable(dir, manager, name, body);
    }
};

TEST_F(RenderableGlTest, ACubeWithAMaterialCoversItsProjectedArea) {
    // Turned an eighth about y, the unit cube's outline is sqrt(2) wide and 1 high.
    writeMaterial("cube.mat", "1, 0, 0, 1", "; float turn = 0.78539816");
    Renderable* cube = load("cube.rend", "<lod><effect name=\"lit\"><material rid=\"file://cube.mat\"/>"
                                         "<primitive type=\"CUBE\"/></effect></lod>");
    ASSERT_NE(cube, nullptr);
    useTarget(32, 32);
    cube->draw(0);
    glFinish();

    // The target spans -1 to 1, so a pixel is 2/32 = 0.0625 wide. Pixels within one pixel of the
    // outline are skipped, because rasterisation may put them on either side.
    const float halfWidth = std::sqrt(2.0f) / 2, halfHeight = 0.5f, pixel = 2.0f / 32;
    int inside = 0, outside = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            const float nx = std::abs((x + 0.5f) * pixel - 1), ny = std::abs((y + 0.5f) * pixel - 1);
            if (nx < halfWidth - pixel && ny < halfHeight - pixel) {
                EXPECT_EQ(this->pixel(x, y), kRed) << x << ", " << y;
                ++inside;
            } else if (nx > halfWidth + pixel || ny > halfHeight + pixel) {
                EXPECT_EQ(this->pixel(x, y), kOff) << x << ", " << y;
                ++outside;
            }
        }
    }
    // With this margin 20 columns by 14 rows, 280 pixels, are inside and 592 outside. The lower
    // bounds keep the loop from passing with nearly nothing checked.
    EXPECT_GT(inside, 250);
    EXPECT_GT(outside, 500);
}

TEST_F(RenderableGlTest, EachEntryDrawsTheEffectItNamesWithTheMaterialsOfItsRanges) {
    Renderable* renderable = load("strip.rend", "<lod><effect name=\"lit\"><material rid=\"file://red.mat\"/>"
                                                "<material rid=\"file://green.mat\"/>" +
                                                    inlineStrip(kTwoRanges) + "</effect></lod>");
    ASSERT_NE(renderable, nullptr);
    tq::MeshCullingRecord record;
    record.groups[0] = quadGroup(0, {1});
    record.groups[1] = quadGroup(1, {2});
    record.groups[2] = quadGroup(0, {3});
    // Only the first two groups count. The third would paint quad 3 red, so its staying off shows
    // that groupCount is obeyed and not the number of filled entries.
    record.groupCount = 2;

    // drawRange takes its start and count within each section: 6 and 6 give indices 6 to 11 of the
    // first and, from 12 + 6, 18 to 23 of the second, hence quads 1 and 3. A key that names no
    // effect draws nothing in drawSection.
    const DrawCase cases[] = {
        {"drawAll in the default mode", [&] { renderable->drawAll(kLit, 0); }, {kRed, kRed, kGreen, kGreen}},
        {"draw", [&] { renderable->draw(kLit); }, {kRed, kRed, kGreen, kGreen}},
        {"drawSection", [&] { renderable->drawSection(kLit, GL_TRIANGLES, 1); }, {kOff, kOff, kGreen, kGreen}},
        {"drawSection of the default copy", [&] { renderable->drawSection(0, GL_TRIANGLES, 0); },
         {kRed, kRed, kOff, kOff}},
        {"drawSection of an unknown effect", [&] { renderable->drawSection(hashString("x"), GL_TRIANGLES, 0); },
         {kOff, kOff, kOff, kOff}},
        {"drawRange", [&] { renderable->drawRange(kLit, GL_TRIANGLES, 6, 6); }, {kOff, kRed, kOff, kGreen}},
        {"drawGroup", [&] { renderable->drawGroup(kLit, GL_TRIANGLES, quadGroup(1, {0, 3})); },
         {kGreen, kOff, kOff, kGreen}},
        {"drawTriangleGroup", [&] { renderable->drawTriangleGroup(kLit, quadGroup(0, {2})); },
         {kOff, kOff, kRed, kOff}},
        {"drawGroups", [&] { renderable->drawGroups(kLit, GL_TRIANGLES, record); }, {kOff, kRed, kGreen, kOff}},
        {"drawTriangleGroups", [&] { renderable->drawTriangleGroups(kLit, record); }, {kOff, kRed, kGreen, kOff}},
        // Mode 0 is the array's own only for drawAll; to the others it is points.
        {"drawSection as points", [&] { renderable->drawSection(kLit, 0, 0); }, {kOff, kOff, kOff, kOff}},
    };
    expectDraws(cases);
}

TEST_F(RenderableGlTest, EachEntryFallsBackToItsOwnMaterial) {
    // Slots: red, none, green. The quads name slot 1 (empty), 3 (past the last), 2 and 0; the
    // material bound before the draw is blue.
    Renderable* renderable = load("fallback.rend", "<lod><effect name=\"lit\"><material rid=\"file://red.mat\"/>"
                                                   "<material rid=\"file://green.mat\" slot=\"2\"/>" +
                                                       inlineStrip(quadSection(0, 1) + quadSection(1, 3) +
                                                                   quadSection(2, 2) + quadSection(3, 0)) +
                                                       "</effect></lod>");
    ASSERT_NE(renderable, nullptr);
    // One group for each quad, with the slot its section names, so that group draws can be
    // compared with section draws over the same quads.
    tq::MeshCullingRecord record;
    record.groups = {quadGroup(1, {0}), quadGroup(3, {1}), quadGroup(2, {2}), quadGroup(0, {3})};
    record.groupCount = 4;
    // Order matters where no material is bound: quads 0 and 1 come before the ones that bind green
    // and red, so blue is still current when drawAll reaches them.
    const DrawCase cases[] = {
        // The slot's material or none, so the one bound before stays.
        {"drawAll", [&] { renderable->drawAll(kLit, GL_TRIANGLES); }, {kBlue, kBlue, kGreen, kRed}},
        // The slot's entry, even empty; slot 0 past the last slot.
        {"drawSection",
         [&] {
             // Quad 0 finds an empty entry and keeps blue, whereas quad 1 asks for slot 3 of a
             // list of three and gets slot 0, red.
             for (uint32_t section = 0; section < 4; ++section)
                 renderable->drawSection(kLit, GL_TRIANGLES, section);
         },
         {kBlue, kRed, kGreen, kRed}},
        {"drawRange", [&] { renderable->drawRange(kLit, GL_TRIANGLES, 0, 6); }, {kBlue, kRed, kGreen, kRed}},
        // The slot's material, else slot 0's.
        {"drawGroup", [&] { renderable->drawGroup(kLit, GL_TRIANGLES, quadGroup(1, {0})); },
         {kRed, kOff, kOff, kOff}},
        {"drawGroups", [&] { renderable->drawGroups(kLit, GL_TRIANGLES, record); }, {kRed, kRed, kGreen, kRed}},
    };
    expectDraws(cases);
}

TEST_F(RenderableGlTest, AnArrayWithoutIndicesIsDrawnWholeWithSlotZero) {
    // Declared before the renderable, which is given only its address, so the array is destroyed
    // last.
    GLVertexArray array;
    tq::test::fillUnindexedStrip(array, 3);

    Renderable renderable;
    ASSERT_EQ(renderable.addLod(0), 0u);
    ASSERT_TRUE(renderable.addEffect(0, 0));
    // A key can be taken once in a level, and a level has to exist before it gets effects; both
    // refusals leave the first effect usable.
    EXPECT_FALSE(renderable.addEffect(0, 0));
    EXPECT_FALSE(renderable.addEffect(1, kLit));
    EXPECT_TRUE(renderable.setDefaultVertexArray(&array));
    renderable.findEffect(0, 0)->materials = {material("green.mat")};

    // Mode 0 uses the array's own mode, and section 9 is ignored because an array without indices
    // is not split into sections. drawRange still applies, counting vertices: 6 to 11 are quad 1.
    EXPECT_EQ(drawn([&] { renderable.drawAll(0, 0); }), (Colours{kGreen, kGreen, kGreen, kGreen}));
    EXPECT_EQ(drawn([&] { renderable.drawSection(0, GL_TRIANGLES, 9); }), (Colours{kGreen, kGreen, kGreen, kGreen}));
    EXPECT_EQ(drawn([&] { renderable.drawRange(0, GL_TRIANGLES, 6, 6); }), (Colours{kOff, kGreen, kOff, kOff}));
}

TEST_F(RenderableGlTest, TheDefaultCopyAndTheFirstLevelAreWhatIsDrawn) {
    Renderable* renderable = load("levels.rend", "<lod distance=\"50\"><effect name=\"far\">"
                                                 "<material rid=\"file://green.mat\"/>" +
                                                     inlineStrip(kTwoRanges) +
                                                     "</effect></lod>"
                                                     "<lod distance=\"10\"><effect name=\"lit\">"
                                                     "<material rid=\"file://red.mat\"/>" +
                                                     inlineStrip(quadSection(0, 0) + quadSection(1, 0)) +
                                                     "</effect></lod>");
    ASSERT_NE(renderable, nullptr);
    // The level of distance 10 is the first; the named effect answers key 0 as well.
    EXPECT_EQ(drawn([&] { renderable->draw(0); }), (Colours{kRed, kRed, kOff, kOff}));
    // "far" exists only in level 1. drawAll falls back to the default effect of level 0, while
    // drawSection takes the name strictly and draws nothing.
    EXPECT_EQ(drawn([&] { renderable->drawAll(hashString("far"), 0); }), (Colours{kRed, kRed, kOff, kOff}));
    EXPECT_EQ(drawn([&] { renderable->drawSection(hashString("far"), GL_TRIANGLES, 0); }),
              (Colours{kOff, kOff, kOff, kOff}));
    EXPECT_EQ(drawn([&] { renderable->drawSection(kLit, GL_TRIANGLES, 1); }), (Colours{kOff, kRed, kOff, kOff}));

    // The default effect is a copy: replacing its array leaves the named effect's own.
    MeshData mesh;
    // One range over quad 3 alone, a quad that neither section of "lit" covers, so the two arrays
    // cannot be mistaken for each other.
    tq::test::loadStripMesh(mesh, quadSection(3, 0));
    GLVertexArray lastQuad;
    lastQuad.buildFromMeshData(mesh);
    EXPECT_TRUE(renderable->setDefaultVertexArray(&lastQuad));
    EXPECT_EQ(drawn([&] { renderable->draw(0); }), (Colours{kOff, kOff, kOff, kRed}));
    EXPECT_EQ(drawn([&] { renderable->drawSection(kLit, GL_TRIANGLES, 0); }), (Colours{kRed, kOff, kOff, kOff}));
    EXPECT_FALSE(Renderable().setDefaultVertexArray(&lastQuad));
}

TEST_F(RenderableGlTest, VertexArraysComeFromSharedFilesOrOwnedPrimitives) {
    MeshData mesh;
    tq::test::loadStripMesh(mesh, kTwoRanges);
    ASSERT_EQ(mesh.saveToFile(dir.write("fx/strip.lmva", ""), false, nullptr), 1);
    // Both kinds of file share their layout after a four-byte tag, so replacing the tag turns the
    // saved mesh into a vertex array file.
    dir.write("fx/strip.lgva", "LGVA" + dir.read("fx/strip.lmva").substr(4));

    Renderable* renderable =
        load("arrays.rend", "<lod>"
                            "<effect name=\"lit\"><material rid=\"file://red.mat\"/>"
                            "<meshdata rid=\"file://strip.lgva\" draw=\"points\"/></effect>"
                            "<effect name=\"fallback\"><meshdata rid=\"file://red.mat\"/>"
                            "<primitive type=\"plane\" draw=\"lines\"/></effect>"
                            "<effect name=\"none\"><meshdata rid=\"file://red.mat\"/></effect>"
                            "</lod>");
    ASSERT_NE(renderable, nullptr);
    // The "draw" attribute changes the shared array for all its users.
    GLVertexArray* shared = renderable->findEffect(0, kLit)->vertexArray;
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared, manager.get(dir.file("fx/strip.lgva")));
    EXPECT_EQ(shared->defaultMode(), static_cast<uint32_t>(GL_POINTS));
    EXPECT_EQ(drawn([&] { renderable->draw(0); }), (Colours{kOff, kOff, kOff, kOff}));
    // The explicit mode overrides the points set by the draw attribute. The second range names
    // slot 1, but the effect has one material, so slot 0 is used and the quads are red.
    EXPECT_EQ(drawn([&] { renderable->drawSection(kLit, GL_TRIANGLES, 1); }), (Colours{kOff, kOff, kRed, kRed}));

    // A reference of another class is no array; a primitive then makes one, owned by the
    // renderable and gone with its contents.
    GLVertexArray* primitive = renderable->findEffect(0, hashString("fallback"))->vertexArray;
    ASSERT_NE(primitive, nullptr);
    EXPECT_EQ(primitive->defaultMode(), static_cast<uint32_t>(GL_LINES));
    EXPECT_EQ(primitive->ranges().size(), 1u);
    EXPECT_EQ(primitive->ownership(), ResourceOwnership::Transient);
    const auto& dependents = renderable->dependents();
    EXPECT_NE(std::find(dependents.begin(), dependents.end(), primitive), dependents.end());
    EXPECT_EQ(renderable->findEffect(0, hashString("none"))->vertexArray, nullptr);
    EXPECT_EQ(drawn([&] { renderable->drawSection(hashString("none"), GL_TRIANGLES, 0); }),
              (Colours{kOff, kOff, kOff, kOff}));

    renderable->unload();
    EXPECT_TRUE(renderable->levels().empty());
    // The primitive is gone by now; its old address is only compared and must not be followed.
    EXPECT_EQ(std::find(dependents.begin(), dependents.end(), primitive), dependents.end());
}

TEST_F(RenderableGlTest, AMeshDataFileDrawsOneArraySharedByItsUsers) {
    MeshData mesh;
    tq::test::loadStripMesh(mesh, kTwoRanges);
    ASSERT_EQ(mesh.saveToFile(dir.write("fx/strip.lmva", ""), false, nullptr), 1);
    const std::string body = "<lod><effect name=\"lit\"><material rid=\"file://red.mat\"/>"
                             "<meshdata rid=\"file://strip.lmva\"/></effect></lod>";
    Renderable* first = load("first.rend", body);
    Renderable* second = load("second.rend", body);
    ASSERT_TRUE(first && second);
    GLVertexArray* array = first->findEffect(0, kLit)->vertexArray;
    ASSERT_NE(array, nullptr);
    // The second load finds the array the first one made, so the mesh is not turned into another
    // one. The manager knows the array too, though the file itself holds mesh data.
    EXPECT_EQ(second->findEffect(0, kLit)->vertexArray, array);
    EXPECT_TRUE(manager.isKnown(array));
    EXPECT_EQ(drawn([&] { second->drawSection(kLit, GL_TRIANGLES, 1); }), (Colours{kOff, kOff, kRed, kRed}));
}

// An area reads its renderables through a manager of its own that sees the match's resources as
// imported entries: a mesh file the match loaded first draws there too, through the one array.
TEST_F(RenderableGlTest, AMeshFileLoadedByAnotherManagerDrawsThroughAnImportingOne) {
    MeshData mesh;
    tq::test::loadStripMesh(mesh, kTwoRanges);
    ASSERT_EQ(mesh.saveToFile(dir.write("fx/strip.lmva", ""), false, nullptr), 1);
    const std::string body = "<lod><effect name=\"lit\"><material rid=\"file://red.mat\"/>"
                             "<meshdata rid=\"file://strip.lmva\"/></effect></lod>";
    Renderable* first = load("first.rend", body);
    ASSERT_NE(first, nullptr);
    GLVertexArray* array = first->findEffect(0, kLit)->vertexArray;
    ASSERT_NE(array, nullptr);

    tq::ResourceManager area;
    // The import has to come before the load, or the area would have no entry for the mesh and
    // could not find the existing array.
    area.importEntries(manager);
    Renderable* inArea = loadRenderable(dir, area, "area.rend", body);
    ASSERT_NE(inArea, nullptr);
    EXPECT_EQ(inArea->findEffect(0, kLit)->vertexArray, array);
    EXPECT_EQ(drawn([&] { inArea->drawSection(kLit, GL_TRIANGLES, 1); }), (Colours{kOff, kOff, kRed, kRed}));
    // Clearing the area drops its own resources but leaves the imported ones, so the first
    // renderable can still draw through the array.
    area.clear();
    EXPECT_TRUE(manager.isKnown(array));
    EXPECT_EQ(drawn([&] { first->drawSection(kLit, GL_TRIANGLES, 0); }), (Colours{kRed, kRed, kOff, kOff}));
}

} // namespace
