#include "engine/core/regular_file.h"

#include "engine/core/keyed_xml.h"
#include "engine/core/resource_manager.h"
#include "engine/core/xml_resource.h"
#include "tests/engine/core/test_resource_kinds.h"
#include "tests/support/hostile_paths.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

using tq::FileContents;
using tq::FileReadStatus;

const char kKey[] = "FILEKEY1";

// Every file reader of the engine core refuses what is no regular file with its own refusal, one
// log line naming the path and what is there, and at once: the FIFO has no writer, so a reader
// that opened it blocking would never return.
TEST(RegularFileTest, EveryCoreReaderRefusesWhatIsNoRegularFile) {
    const tq::test::HostilePaths hostile;
    const struct {
        const char* reader;
        std::function<bool(const std::string&)> refuses;
    } readers[] = {
        {"readRegularFile",
         [](const std::string& path) {
             FileContents contents;
             return readRegularFile(path, contents) != FileReadStatus::Read && contents.bytes.empty();
         }},
        {"LoadFile",
         [](const std::string& path) {
             tinyxml2::XMLDocument doc;
             return tq::LoadFile(doc, path.c_str(), kKey, sizeof kKey) == tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED;
         }},
        {"ToggleFileScramble",
         [](const std::string& path) {
             return tq::ToggleFileScramble(path.c_str(), kKey, sizeof kKey) ==
                    tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED;
         }},
        {"XMLResource::loadFromFile",
         [](const std::string& path) {
             tq::XMLResource xml;
             return xml.loadFromFile(path, nullptr) == tq::ResourceState::Refused;
         }},
        {"Resource::loadFromFile",
         [](const std::string& path) {
             tq::test::TestBlob blob;
             return blob.loadFromFile(path, nullptr) == tq::ResourceState::FileMissing;
         }},
        {"ResourceManager::get",
         [](const std::string& path) {
             tq::ResourceManager manager;
             manager.setXmlKey(kKey, sizeof kKey);
             return manager.get(path) == nullptr;
         }},
        {"ResourceManager::getXmlDocument",
         [](const std::string& path) {
             tq::ResourceManager manager;
             return manager.getXmlDocument(path, kKey, sizeof kKey, false, false) == nullptr;
         }},
    };
    for (const auto& reader : readers) {
        for (const tq::test::HostilePath& hostile : hostile.all()) {
            tq::test::LogCapture capture;
            EXPECT_TRUE(reader.refuses(hostile.path)) << reader.reader << ", " << hostile.what;
            const std::string log = capture.take();
            EXPECT_EQ(tq::test::linesNaming(log, hostile.path), 1) << reader.reader << ", " << hostile.what << log;
            EXPECT_NE(log.find(hostile.logged), std::string::npos) << reader.reader << ", " << hostile.what << log;
        }
    }
}

TEST(RegularFileTest, ReadsRegularFilesWholeFromTheirStart) {
    tq::test::TempDir dir;
    tq::test::LogCapture capture;
    FileContents contents;
    {
        // A file, read whole; its identity is its device and inode.
        const std::string path = dir.write("a.txt", std::string_view("abc\0def", 7));
        ASSERT_EQ(readRegularFile(path, contents), FileReadStatus::Read);
        EXPECT_EQ(contents.bytes, std::string("abc\0def", 7));
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(contents.device, static_cast<uint64_t>(info.st_dev));
        EXPECT_EQ(contents.inode, static_cast<uint64_t>(info.st_ino));
    }
    {
        // An empty file is read, and is empty.
        EXPECT_EQ(readRegularFile(dir.write("empty", ""), contents), FileReadStatus::Read);
        EXPECT_TRUE(contents.bytes.empty());
    }
    {
        // A missing file is left to the caller, which may try another path: no line.
        EXPECT_EQ(readRegularFile(dir.file("none"), contents), FileReadStatus::Missing);
        EXPECT_EQ(readRegularFile(dir.file("none/deeper"), contents), FileReadStatus::Missing);
        EXPECT_EQ(capture.text(), "");
    }
    {
        // Removed between its open and its read: the reader reads the file it opened, whole,
        // from its start whatever the descriptor's position.
        const std::string path = dir.write("gone.xml", "<gone/>");
        std::FILE* file = std::fopen(path.c_str(), "rb");
        ASSERT_NE(file, nullptr);
        std::fgetc(file);
        std::filesystem::remove(path);
        EXPECT_EQ(readRegularFile(fileno(file), path, contents), FileReadStatus::Read);
        EXPECT_EQ(contents.bytes, "<gone/>");
        std::rewind(file);
        tinyxml2::XMLDocument doc;
        EXPECT_EQ(tq::LoadFile(doc, file, nullptr, 0), tinyxml2::XML_SUCCESS);
        std::fclose(file);
    }
}

// A file read once is handed to the next reader of its path on the same thread, innermost
// hand-off first, without the file being opened again (here there is no such file at all).
TEST(RegularFileTest, HandedOffFilesAreReadWithoutOpening) {
    tq::test::TempDir dir;
    const std::string path = dir.file("absent.xml");
    FileContents outer, inner, read;
    outer.bytes = "<outer/>";
    inner.bytes = "<inner/>";
    {
        const tq::FileHandOff first(path, outer);
        {
            const tq::FileHandOff second(path, inner);
            ASSERT_EQ(readRegularFile(path, read), FileReadStatus::Read);
            EXPECT_EQ(read.bytes, "<inner/>");
            tinyxml2::XMLDocument doc;
            EXPECT_EQ(tq::LoadFile(doc, path.c_str(), nullptr, 0), tinyxml2::XML_SUCCESS);
        }
        ASSERT_EQ(readRegularFile(path, read), FileReadStatus::Read);
        EXPECT_EQ(read.bytes, "<outer/>");
        EXPECT_EQ(readRegularFile(dir.file("other.xml"), read), FileReadStatus::Missing);
    }
    EXPECT_EQ(readRegularFile(path, read), FileReadStatus::Missing);
}

// A file larger than any the game reads (here a sparse one, which takes no disk) is refused
// before anything is allocated for it.
TEST(RegularFileTest, RefusesHugeFilesBeforeAllocating) {
    tq::test::TempDir dir;
    const std::string path = dir.file("huge");
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(tq::kMaxFileBytes + 1)), 0);
    ::close(fd);
    tq::test::LogCapture capture;
    FileContents contents;
    EXPECT_EQ(readRegularFile(path, contents), FileReadStatus::TooLarge);
    EXPECT_EQ(contents.bytes.capacity(), FileContents{}.bytes.capacity());
    EXPECT_EQ(tq::test::linesNaming(capture.text(), path), 1);
    EXPECT_EQ(tq::describeFileProblem(path), "larger than 1073741824 bytes");

    // A reader's own cap: a file of the cap's size is read, one byte more is refused.
    const std::string small = dir.file("small");
    dir.write("small", std::string(100, 'x'));
    EXPECT_EQ(readRegularFile(small, contents, 100), FileReadStatus::Read);
    EXPECT_EQ(readRegularFile(small, contents, 99), FileReadStatus::TooLarge);
    EXPECT_TRUE(contents.bytes.empty());
    EXPECT_EQ(tq::describeFileProblem(small, 99), "larger than 99 bytes");
}

} // namespace
