#include "engine/core/keyed_xml.h"

#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>

namespace {

using tinyxml2::XMLDocument;
using tinyxml2::XML_SUCCESS;
using tq::XmlStatus;

const char kSample[] = "<config a=\"1\"><item name=\"x\">text</item></config>";
const char kKey9[] = "SysKey42";  // 8 characters and the trailing zero: 9 bytes.

std::string saveSample(const tq::test::TempDir& dir, const char* name, const void* key, size_t length) {
    XMLDocument doc;
    EXPECT_EQ(doc.Parse(kSample), XML_SUCCESS);
    const std::string path = dir.file(name);
    EXPECT_EQ(tq::SaveFile(doc, path.c_str(), true, key, length), XML_SUCCESS);
    return path;
}

TEST(KeyedXmlTest, OneByteKeyRoundTrip) {
    tq::test::TempDir dir;
    const char key = 0x5A;
    const std::string path = saveSample(dir, "one.xml", &key, 1);
    const std::string bytes = dir.read("one.xml");
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(bytes.substr(0, 4), std::string(4, '\0'));

    XMLDocument doc;
    ASSERT_EQ(tq::LoadFile(doc, path.c_str(), &key, 1), XML_SUCCESS);
    EXPECT_STREQ(doc.RootElement()->Attribute("a"), "1");
    EXPECT_STREQ(doc.RootElement()->FirstChildElement("item")->GetText(), "text");

    // Without the key the zero marker stays and the document reads as empty.
    EXPECT_EQ(tq::LoadFile(doc, path.c_str(), nullptr, 0), tinyxml2::XML_ERROR_EMPTY_DOCUMENT);
    EXPECT_EQ(doc.FirstChild(), nullptr);
}

TEST(KeyedXmlTest, ToggleAfterKeyedSaveGivesPlainText) {
    tq::test::TempDir dir;
    const std::string path = saveSample(dir, "t.xml", kKey9, sizeof kKey9);
    ASSERT_EQ(tq::ToggleFileScramble(path.c_str(), kKey9, sizeof kKey9), XML_SUCCESS);
    EXPECT_EQ(dir.read("t.xml"), kSample);
    // And back again: the same scrambled bytes as the keyed save.
    const std::string plain = dir.read("t.xml");
    ASSERT_EQ(tq::ToggleFileScramble(path.c_str(), kKey9, sizeof kKey9), XML_SUCCESS);
    const std::string again = dir.read("t.xml");
    EXPECT_EQ(again.size(), plain.size() + 4);
}

TEST(KeyedXmlTest, NineByteKeyLeavesEveryNinthByteUnchanged) {
    tq::test::TempDir dir;
    saveSample(dir, "k.xml", kKey9, sizeof kKey9);
    const std::string bytes = dir.read("k.xml");
    const std::string plain = kSample;
    ASSERT_EQ(bytes.size(), plain.size() + 4);
    for (size_t j = 0; j < plain.size(); ++j) {
        const char expected = static_cast<char>(plain[j] ^ kKey9[j % 9]);
        EXPECT_EQ(bytes[4 + j], expected) << j;
        if (j % 9 == 8) {
            EXPECT_EQ(bytes[4 + j], plain[j]) << j;
        }
    }
}

TEST(KeyedXmlTest, PlainFilesAndForce) {
    tq::test::TempDir dir;
    const std::string path = dir.write("plain.xml", kSample);
    XMLDocument doc;
    // A key without force is ignored on an unmarked file.
    EXPECT_EQ(tq::LoadFile(doc, path.c_str(), kKey9, sizeof kKey9, false), XML_SUCCESS);
    EXPECT_STREQ(doc.RootElement()->Name(), "config");
    // With force it is unscrambled into nonsense that does not parse.
    EXPECT_NE(tq::LoadFile(doc, path.c_str(), kKey9, sizeof kKey9, true), XML_SUCCESS);
    EXPECT_EQ(doc.FirstChild(), nullptr);
    // Force on a headerless scrambled body reads it.
    std::string body = kSample;
    for (size_t j = 0; j < body.size(); ++j)
        body[j] = static_cast<char>(body[j] ^ kKey9[j % 9]);
    const std::string bare = dir.write("bare.xml", body);
    EXPECT_EQ(tq::LoadFile(doc, bare.c_str(), kKey9, sizeof kKey9, true), XML_SUCCESS);
}

TEST(KeyedXmlTest, MarkerEdgeCases) {
    tq::test::TempDir dir;
    XMLDocument doc;
    // Exactly four zero bytes: marked, empty body, empty document with or without a key.
    const std::string four = dir.write("four.xml", std::string(4, '\0'));
    EXPECT_EQ(tq::LoadFile(doc, four.c_str(), nullptr, 0), tinyxml2::XML_ERROR_EMPTY_DOCUMENT);
    EXPECT_EQ(tq::LoadFile(doc, four.c_str(), kKey9, sizeof kKey9), tinyxml2::XML_ERROR_EMPTY_DOCUMENT);
    // Fewer than four bytes are never marked.
    EXPECT_FALSE(tq::isScrambled("\0\0\0", 3));
    EXPECT_TRUE(tq::isScrambled("\0\0\0\0", 4));
    const std::string three = dir.write("three.xml", std::string(3, '\0'));
    ASSERT_EQ(tq::ToggleFileScramble(three.c_str(), "k", 1), XML_SUCCESS);
    EXPECT_EQ(dir.read("three.xml"), std::string(4, '\0') + std::string(3, 'k'));
    // An empty file, a missing file, white space only.
    EXPECT_EQ(tq::LoadFile(doc, dir.write("empty.xml", "").c_str(), nullptr, 0),
              tinyxml2::XML_ERROR_EMPTY_DOCUMENT);
    EXPECT_EQ(tq::LoadFile(doc, dir.file("missing.xml").c_str(), nullptr, 0),
              tinyxml2::XML_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(tq::LoadFile(doc, dir.write("blank.xml", " \n\t ").c_str(), nullptr, 0),
              tinyxml2::XML_ERROR_EMPTY_DOCUMENT);
    // An empty document saved with a key: an empty file, no marker, and the empty-document error.
    EXPECT_EQ(tq::SaveFile(XMLDocument(), dir.file("nothing.xml").c_str(), true, "k", 1),
              tinyxml2::XML_ERROR_EMPTY_DOCUMENT);
    EXPECT_EQ(dir.read("nothing.xml"), "");
    // A toggle without a key changes nothing.
    EXPECT_NE(tq::ToggleFileScramble(three.c_str(), nullptr, 0), XML_SUCCESS);
    EXPECT_NE(tq::ToggleFileScramble(dir.file("missing.xml").c_str(), "k", 1), XML_SUCCESS);
}

TEST(KeyedXmlTest, ByteOrderMarkSurvivesARoundTrip) {
    tq::test::TempDir dir;
    const std::string path = dir.write("bom.xml", std::string("\xEF\xBB\xBF") + kSample);
    XMLDocument doc;
    ASSERT_EQ(tq::LoadFile(doc, path.c_str(), nullptr, 0), XML_SUCCESS);
    EXPECT_TRUE(doc.HasBOM());
    ASSERT_EQ(tq::SaveFile(doc, path.c_str(), true, nullptr, 0), XML_SUCCESS);
    EXPECT_EQ(dir.read("bom.xml").substr(0, 3), "\xEF\xBB\xBF");
}

// A save that fails half-way (here the file-size limit stops the write, as a full disk would)
// leaves the previous file as it was and no temporary file behind.
TEST(KeyedXmlTest, FailedSaveKeepsThePreviousFile) {
    tq::test::TempDir dir;
    const std::string path = dir.write("profile.xml", "<old/>");
    XMLDocument doc;
    auto* root = doc.NewElement("big");
    root->SetText(std::string(10000, 'x').c_str());
    doc.InsertEndChild(root);

    XmlStatus saveStatus = XML_SUCCESS, toggleStatus = XML_SUCCESS;
    {
        const tq::test::FileSizeLimit limit(512);
        ASSERT_TRUE(limit.active());
        saveStatus = tq::SaveFile(doc, path.c_str(), false, "k", 1);
        toggleStatus = tq::ToggleFileScramble(path.c_str(), "k", 1);
    }
    EXPECT_NE(saveStatus, XML_SUCCESS);
    EXPECT_EQ(toggleStatus, XML_SUCCESS);  // the small file still fits
    ASSERT_EQ(tq::ToggleFileScramble(path.c_str(), "k", 1), XML_SUCCESS);
    EXPECT_EQ(dir.read("profile.xml"), "<old/>");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

// The start-up message of a file that does not load says why.
TEST(KeyedXmlTest, LoadFailuresAreDescribed) {
    tq::test::TempDir dir;
    const struct {
        const char* what;
        std::string path;
        const char* reason;
    } cases[] = {
        {"missing", dir.file("none.xml"), "missing"},
        {"a folder", dir.path().string(), "not a regular file (a directory)"},
        {"empty", dir.write("empty.xml", ""), "empty"},
        {"garbage", dir.write("bad.xml", "<config>\n<a>\n</config>"),
         "not well-formed XML at line 2 (XML_ERROR_MISMATCHED_ELEMENT)"},
        {"scrambled, read without its key", saveSample(dir, "secret.xml", kKey9, sizeof kKey9), "empty"},
    };
    for (const auto& c : cases) {
        XMLDocument doc;
        const XmlStatus status = tq::LoadFile(doc, c.path.c_str(), nullptr, 0);
        EXPECT_NE(status, XML_SUCCESS) << c.what;
        EXPECT_EQ(doc.FirstChild(), nullptr) << c.what;
        EXPECT_EQ(tq::describeLoadFailure(c.path.c_str(), status, doc), c.reason) << c.what;
    }
}

// What a caller writes twice (a file and its copy) is what the save writes.
TEST(KeyedXmlTest, PrintedBytesAreTheSavedFile) {
    const tq::test::TempDir dir;
    XMLDocument doc;
    ASSERT_EQ(doc.Parse(kSample), XML_SUCCESS);
    saveSample(dir, "keyed.xml", kKey9, sizeof kKey9);
    EXPECT_EQ(tq::PrintBytes(doc, true, kKey9, sizeof kKey9), dir.read("keyed.xml"));
    for (const bool compact : {true, false}) {
        ASSERT_EQ(tq::SaveFile(doc, dir.file("plain.xml").c_str(), compact, nullptr, 0), XML_SUCCESS);
        EXPECT_EQ(tq::PrintBytes(doc, compact, nullptr, 0), dir.read("plain.xml")) << compact;
    }
    EXPECT_EQ(tq::PrintBytes(XMLDocument(), false, kKey9, sizeof kKey9), "");
}

} // namespace
