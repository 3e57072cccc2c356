/*
 * Drives tq::HidrawInput over a temporary folder of empty node files, whose descriptors, reports
 * and errors come from FakeHidrawCalls. A test adds or removes node files and sends reports
 * through the fake, then services the window's message sources and compares the messages with what
 * deviceList(), deviceInfo() and readInput() say. The order matters: reports are watched for only
 * after registerDevices(), and each report has to be fetched with its message's lparam before the
 * next service round. The last test leaves the fake aside and tries the native calls on ordinary
 * files.
 */
#include "engine/platform/hidraw_input.h"

#include "engine/platform/message_source.h"
#include "tests/engine/platform/fake_hidraw_calls.h"
#include "tests/engine/platform/hid_pad_fixtures.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using tq::WindowMessage;
using tq::test::FakeHidrawCalls;

constexpr tq::WindowHandle kWindow = 7;
constexpr uint16_t kPadUsages[] = {4, 5};

// A keyboard's descriptor: reports of its node are not a pad's.
const std::vector<uint8_t> kKeyboard = {0x05, 0x01, 0x09, 0x06, 0xA1, 0x01, 0x05, 0x07, 0x19, 0xE0, 0x29, 0xE7,
                                        0x15, 0x00, 0x25, 0x01, 0x75, 0x01, 0x95, 0x08, 0x81, 0x02, 0xC0};

class HidrawInputTest : public ::testing::Test {
protected:
    // A node file in the folder, described to the fake calls.
    std::string addNode(const std::string& name, FakeHidrawCalls::Node node) {
        // The path that the write returns is also the key under which the fake knows the node, so
        // tests use it later for send(), node() and hangUp().
        const std::string path = dir.write(name, "");
        calls.describe(path, std::move(node));
        return path;
    }
    // With the default flag, nodes that come and go give HidDeviceChange messages; a test that
    // passes 0 can count report messages alone.
    void registerPads(uint32_t flags = tq::kHidDeviceNotify) { ASSERT_TRUE(layer.registerDevices(kWindow, kPadUsages, flags)); }

    // The messages of everything the layer has to say, waiting a while for the first; the
    // reports of each round are read before the next, as the window handles them.
    std::vector<tq::WindowMsg> messages() {
        std::vector<tq::WindowMsg> out;
        reports.clear();
        // Service rounds append to the same vector, so this index carries over from round to round
        // and each report is read exactly once.
        size_t seen = 0;
        // The first round may wait 5000 ms, later ones take only what is already there, and a
        // round that adds no message ends the loop.
        for (int timeout = 5000; tq::serviceMessageSources(kWindow, timeout, out) > 0; timeout = 0)
            for (; seen < out.size(); ++seen)
                if (out[seen].message == WindowMessage::HidInput)
                    reports.push_back(readReport(out[seen]));
        return out;
    }
    static std::vector<tq::WParam> changes(const std::vector<tq::WindowMsg>& messages) {
        std::vector<tq::WParam> out;
        for (const tq::WindowMsg& m : messages)
            if (m.message == WindowMessage::HidDeviceChange)
                out.push_back(m.wparam);
        return out;
    }
    // The lparam of a HidInput message is the key to its report. A failed check does not stop the
    // test here, and the caller then gets whatever the input holds.
    tq::HidInput readReport(const tq::WindowMsg& message) {
        tq::HidInput input;
        EXPECT_EQ(message.window, kWindow);
        EXPECT_TRUE(layer.readInput(message.lparam, input));
        return input;
    }

    // The layer is built from the two members above it and works through the fake calls, so it is
    // declared after them and destroyed before them.
    tq::test::TempDir dir;
    FakeHidrawCalls calls;
    tq::HidrawInput layer{calls, dir.path().string()};
    // The reports of the last messages(), in order.
    std::vector<tq::HidInput> reports;
};

TEST_F(HidrawInputTest, ListsNodesAndReadsOneReportPerMessage) {
    const std::string ds4 = addNode("hidraw0", {tq::test::kDualShock4Product, tq::test::kDualShock4});
    const std::string xbox = addNode("hidraw1", {tq::test::kXbox360Product, tq::test::kXbox360});
    const std::string keyboard = addNode("hidraw5", {"Board", kKeyboard});
    // Four files are in the folder but three handles come back: the list takes nodes by name, and
    // this one is not a hidraw node.
    dir.write("event3", "");
    const std::vector<tq::HidDeviceHandle> handles = layer.deviceList();
    ASSERT_EQ(handles.size(), 3u);
    // Listing again keeps the handles of known nodes, so a handle stays valid as a device's
    // identity across calls.
    EXPECT_EQ(layer.deviceList(), handles);

    tq::HidDeviceInfo info;
    ASSERT_TRUE(layer.deviceInfo(handles[1], info));
    EXPECT_EQ(info.path, xbox);
    EXPECT_EQ(info.product, tq::test::kXbox360Product);
    EXPECT_EQ(info.reportDescriptor, tq::test::kXbox360);
    EXPECT_FALSE(layer.deviceInfo(99, info));

    // Nothing is read before a window registers.
    std::vector<int> watched;
    layer.watchedDescriptors(watched);
    EXPECT_TRUE(watched.empty());
    // Without the notify flag, the three messages counted below can only be reports.
    registerPads(0);

    // Reports keep their ID byte; a device without IDs gets a 0 before its report.
    const std::vector<uint8_t> first = tq::test::dualShock4Report({.lx = 1});
    const std::vector<uint8_t> second = tq::test::dualShock4Report({.lx = 2});
    std::vector<uint8_t> xboxReport = tq::test::xbox360Report({.x = 7});
    ASSERT_TRUE(calls.send(ds4, first));
    ASSERT_TRUE(calls.send(ds4, second));
    // The fixture's report already starts with the 0 byte that the layer is expected to add, so it
    // is sent without that byte and compared whole.
    ASSERT_TRUE(calls.send(xbox, {xboxReport.begin() + 1, xboxReport.end()}));
    ASSERT_TRUE(calls.send(keyboard, {0, 0, 4}));
    // Four reports were sent; the keyboard's gives no message, because its usage was not
    // registered.
    ASSERT_EQ(messages().size(), 3u);
    ASSERT_EQ(reports.size(), 3u);
    // Each round takes one report per node, so the Xbox report arrives between the two DualShock 4
    // reports although it was sent after both.
    EXPECT_EQ(reports[0].report, first);
    EXPECT_EQ(reports[1].report, xboxReport);
    EXPECT_EQ(reports[1].device, handles[1]);
    EXPECT_EQ(reports[2].report, second);
    // A report is readable while its message is handled, not after the next round.
    tq::HidInput stale;
    EXPECT_FALSE(layer.readInput(1, stale));
}

TEST_F(HidrawInputTest, UnreadableNodesAreLoggedOnceEach) {
    addNode("hidraw0", {.openError = EACCES});
    // This node opens, and only the ioctl on it fails, which leads to a different log line than a
    // refused open.
    addNode("hidraw1", {.descriptor = tq::test::kGenericPad, .ioctlError = ENOTTY});
    tq::test::LogCapture log;
    EXPECT_TRUE(layer.deviceList().empty());
    const std::string text = log.take();
    EXPECT_NE(text.find("hidraw0 cannot be read (Permission denied); a udev rule"), std::string::npos) << text;
    EXPECT_NE(text.find("hidraw1 is not a hidraw device"), std::string::npos) << text;
    // Two line breaks stand for two log entries, one for each node.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
    EXPECT_TRUE(layer.deviceList().empty());
    // The earlier take() emptied the capture, so this shows that the second listing logged nothing
    // about the same two nodes.
    EXPECT_EQ(log.take(), "");
}

TEST_F(HidrawInputTest, FolderChangesAnnounceArrivalsAndRemovals) {
    registerPads();
    // The arrival is announced although the node cannot be opened yet; the refusal only shows when
    // the devices are listed.
    const std::string path = addNode("hidraw2", {.descriptor = tq::test::kGenericPad, .openError = EACCES});
    EXPECT_EQ(changes(messages()), std::vector<tq::WParam>{tq::kHidDeviceArrival});
    tq::test::LogCapture log;
    EXPECT_TRUE(layer.deviceList().empty());
    EXPECT_NE(log.take(), "");

    // A rule's new permissions announce the node again, and now it opens.
    calls.node(path).openError = 0;
    // The fake decides whether the open succeeds, but the layer notices the change through the
    // real file, so both have to change, the fake first.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read, std::filesystem::perm_options::replace);
    EXPECT_EQ(changes(messages()), std::vector<tq::WParam>{tq::kHidDeviceArrival});
    const std::vector<tq::HidDeviceHandle> first = layer.deviceList();
    ASSERT_EQ(first.size(), 1u);

    std::filesystem::remove(path);
    const std::vector<tq::WindowMsg> removed = messages();
    EXPECT_EQ(changes(removed), std::vector<tq::WParam>{tq::kHidDeviceRemoval});
    // A removal carries the handle that the list gave out, so the window can tell which device
    // went.
    EXPECT_EQ(static_cast<tq::HidDeviceHandle>(removed.at(0).lparam), first[0]);
    tq::HidDeviceInfo info;
    EXPECT_FALSE(layer.deviceInfo(first[0], info));

    // The same name again is another device.
    addNode("hidraw2", {.descriptor = tq::test::kGenericPad});
    EXPECT_EQ(changes(messages()), std::vector<tq::WParam>{tq::kHidDeviceArrival});
    const std::vector<tq::HidDeviceHandle> second = layer.deviceList();
    ASSERT_EQ(second.size(), 1u);
    // A fresh handle keeps one held from before the removal from reaching the new device.
    EXPECT_NE(second[0], first[0]);
    // The log was last taken after the refused open, so the reopening, the removal and the return
    // of the name all passed silently.
    EXPECT_EQ(log.take(), "");
}

TEST_F(HidrawInputTest, ANodeThatFailsOrHangsUpIsRemoved) {
    const struct {
        const char* name;
        int readError;  // 0: the other end hangs up
    } cases[] = {{"EIO", EIO}, {"ENODEV", ENODEV}, {"hang-up", 0}};
    registerPads();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = addNode("hidraw9", {.descriptor = tq::test::kDualShock4});
        // Unless the arrival is taken here, it would turn up beside the removal and break the
        // exact comparison below.
        messages();  // the arrival
        const std::vector<tq::HidDeviceHandle> handles = layer.deviceList();
        ASSERT_EQ(handles.size(), 1u);
        if (c.readError) {
            calls.node(path).readError = c.readError;
            // The error is set first and a report sent after it, because the layer has to attempt
            // a read before it can meet the error.
            ASSERT_TRUE(calls.send(path, tq::test::dualShock4Report({})));
        } else {
            calls.hangUp(path);
        }
        const std::vector<tq::WindowMsg> got = messages();
        ASSERT_EQ(changes(got), std::vector<tq::WParam>{tq::kHidDeviceRemoval});
        EXPECT_EQ(static_cast<tq::HidDeviceHandle>(got[0].lparam), handles[0]);
        tq::HidDeviceInfo info;
        EXPECT_FALSE(layer.deviceInfo(handles[0], info));
        std::filesystem::remove(path);
        messages();  // the deletion, of a node already closed: nothing to say
    }
}

TEST(HidrawCallsTest, NativeCallsNeverCreateANodeAndKnowAFileIsNone) {
    tq::test::TempDir dir;
    tq::HidrawCalls& calls = tq::HidrawCalls::native();
    // Cleared so that the ENOENT checked below cannot be left over from an earlier call.
    errno = 0;
    EXPECT_EQ(calls.open(dir.file("hidraw0")), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_FALSE(dir.exists("hidraw0"));

    // An ordinary file opens without trouble; it is the descriptor size ioctl that tells it from a
    // device, with the same ENOTTY that the fake returns above.
    const int fd = calls.open(dir.write("hidraw1", "not a device"));
    ASSERT_GE(fd, 0);
    int size = 0;
    EXPECT_EQ(calls.ioctl(fd, HIDIOCGRDESCSIZE, &size), -1);
    EXPECT_EQ(errno, ENOTTY);
    EXPECT_EQ(calls.close(fd), 0);
}

} // namespace
