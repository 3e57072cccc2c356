/*
 * Checks the lookups between the names of input devices, key states and keys and their numeric
 * ids, in both directions. Upper and lower case count as the same, and several names may share an
 * id. A name that is not listed gives id 0, as null does, and an id out of range gives the name of
 * id 0, so a caller cannot tell a bad name from the entry that really has id 0.
 */
#include "engine/input/input_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(InputNamesTest, NormalizingLowersAndBlanksCommas) {
    EXPECT_EQ(tq::normalizeInputName("Down,HOLD"), "down hold");
    EXPECT_EQ(tq::normalizeInputName("Key_X360_Start"), "key_x360_start");
    EXPECT_EQ(tq::normalizeInputName(""), "");
    // Null becomes the word "none", while an empty string stays empty.
    EXPECT_EQ(tq::normalizeInputName(nullptr), "none");
}

TEST(InputNamesTest, DeviceNamesGiveTheirRows) {
    // Each kind has sixteen rows: mouse n is 1 + n, keyboard n is 17 + n and gamepad n is 33 + n,
    // so Device_keyboard3 gives 20. A name without a number means the first device of its kind.
    const struct {
        const char* name;
        int id;
    } cases[] = {
        {"Device_None", 0},      {"Device_Mouse", 1},      {"Device_Mouse0", 1},     {"Device_Mouse15", 16},
        {"Device_Keyboard", 17}, {"Device_Keyboard0", 17}, {"Device_keyboard3", 20}, {"Device_Keyboard15", 32},
        {"Device_Gamepad", 33},  {"DEVICE_GAMEPAD0", 33},  {"Device_Gamepad15", 48},
        // Not in the table.
        {"Device_Mouse16", 0},   {"Mouse0", 0},            {"", 0},                  {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tq::deviceFromName(c.name), c.id) << (c.name ? c.name : "(null)");
}

TEST(InputNamesTest, StateNamesGiveTheirIds) {
    EXPECT_EQ(tq::stateFromName("State_Up"), tq::kStateUp);
    EXPECT_EQ(tq::stateFromName("state_down"), tq::kStateDown);
    EXPECT_EQ(tq::stateFromName("State_HOLD"), tq::kStateHold);
    EXPECT_EQ(tq::stateFromName("State_Double"), tq::kStateDouble);
    // An unknown state reads as State_Up, the state with id 0.
    EXPECT_EQ(tq::stateFromName("State_Pressed"), tq::kStateUp);
    EXPECT_EQ(tq::stateFromName(nullptr), tq::kStateUp);
}

TEST(InputNamesTest, KeyNamesGiveTheirIds) {
    // Runs of keys are checked at their ends: buttons 0 to 19 fill ids 15 to 34, letters 54 to 79
    // and digits 92 to 101. Controller names are further names for the same ids, so Key_PS_Options
    // and Key_X360_Start both give 24.
    const struct {
        const char* name;
        int id;
    } cases[] = {
        {"Key_None", 0},          {"Key_Cursor", 1},         {"key_lstick", 2},          {"Key_Stick0", 2},
        {"Key_Stick1", 3},        {"Key_PS_L2Trigger", 4},   {"Key_PS_R2Trigger", 5},    {"Click_Wheel", 6},
        {"Key_Stick0_West", 10},  {"Key_Rstick_North", 11},  {"Key_Stick1_West", 14},    {"Key_Button0", 15},
        {"Key_Button19", 34},     {"Key_Northwest", 42},     {"Key_Leftclick", 43},      {"Click_Left", 43},
        {"Key_Middleclick", 45},  {"Key_Ctrl", 48},          {"Key_Enter", 53},          {"Key_A", 54},
        {"Key_Z", 79},            {"Key_F12", 91},           {"Key_0", 92},              {"Key_9", 101},
        {"Key_Comma", 105},       {"Key_Vary8", 113},        {"Key_Vary102", 114},       {"Key_Numpad9", 124},
        {"Key_Divide", 130},      {"Key_SPACE", 134},        {"key_space", 134},         {"Key_Down", 142},
        {"Key_Clear", 152},       {"Key_Rcontrol", 156},     {"Key_PS_Options", 24},     {"Key_X360_Start", 24},
        {"Key_PS_Share", 28},     {"Key_X360_LB", 19},       {"Key_PS_Up", 35},          {"Key_X360_DownLeft", 40},
        {"Key_PS_UpLeft", 42},
        // The extra mouse buttons X1 and X2 are not the left and right clicks.
        {"Key_X1click", 46},      {"Key_X2click", 47},       {"Click_X1", 46},           {"Click_X2", 47},
        {"Key_X3click", 0},       {"Key_X5click", 0},        {"Click_X4", 0},
        // A click name behind the "key_" prefix of context files is not a key.
        {"key_Click_Left", 0},    {"Key_Button20", 0},       {"", 0},                    {nullptr, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tq::keyFromName(c.name), c.id) << (c.name ? c.name : "(null)");
}

// Every id has a name, and that name leads back to the id.
TEST(InputNamesTest, EveryIdHasANameThatLeadsBack) {
    // The copy into a std::string gives the lookup its C string and lives until the comparison is
    // done.
    for (int id = 0; id < tq::kInputDeviceCount; ++id)
        EXPECT_EQ(tq::deviceFromName(std::string(tq::deviceName(id)).c_str()), id) << id;
    // kStateDouble is the last state itself, not a count, hence the inclusive bound.
    for (int id = 0; id <= tq::kStateDouble; ++id)
        EXPECT_EQ(tq::stateFromName(std::string(tq::stateName(id)).c_str()), id) << id;
    for (int id = 0; id < tq::kInputKeyCount; ++id)
        EXPECT_EQ(tq::keyFromName(std::string(tq::keyName(id)).c_str()), id) << id;
}

TEST(InputNamesTest, IdsGiveTheirFirstListedName) {
    // Device_Mouse and Device_Mouse0 share id 1, so the reverse lookup has to settle on one of
    // them.
    EXPECT_EQ(tq::deviceName(1), "Device_Mouse");
    EXPECT_EQ(tq::deviceName(48), "Device_Gamepad15");
    EXPECT_EQ(tq::stateName(2), "State_Hold");
    EXPECT_EQ(tq::keyName(2), "Key_Lstick");
    EXPECT_EQ(tq::keyName(46), "Key_X1click");
    EXPECT_EQ(tq::keyName(134), "Key_Space");
    // Out of range: the name of id 0.
    EXPECT_EQ(tq::deviceName(49), "Device_None");
    EXPECT_EQ(tq::stateName(-1), "State_Up");
    EXPECT_EQ(tq::keyName(157), "Key_None");
}

} // namespace
