/*
 * Builds three tables that pair names with ids, for devices, key states and keys, and answers
 * lookups in both directions. Each table is filled on its first use and is const afterwards, so
 * lookups need no lock. Stored names and looked-up text go through the same normalisation, which
 * is what makes a match ignore case. Several names may share an id, and the one added first is the
 * one given back, so the order of the lists matters.
 */
#include "engine/input/input_names.h"

#include <initializer_list>
#include <unordered_map>
#include <vector>

namespace tq {
namespace {

// One name table: normalised name -> id, and id -> the first name given for it.
class NameTable {
public:
    explicit NameTable(int idCount) : names_(static_cast<size_t>(idCount)) {}

    // The id indexes names_ unchecked, so it must be below the table's idCount. A name added twice
    // keeps its first id, as emplace leaves an existing entry alone, and an id keeps its first
    // name: Key_Control and Key_Ctrl both find 48, but 48 gives back Key_Control.
    void add(const std::string& name, int32_t id) {
        ids_.emplace(normalizeInputName(name.c_str()), id);
        if (names_[static_cast<size_t>(id)].empty())
            names_[static_cast<size_t>(id)] = name;
    }

    // prefix + suffix for each suffix, with consecutive ids from firstId.
    void addEach(const std::string& prefix, std::initializer_list<const char*> suffixes, int32_t firstId) {
        for (const char* suffix : suffixes)
            add(prefix + suffix, firstId++);
    }

    // prefix + 0 .. prefix + (count - 1), with consecutive ids from firstId.
    void addNumbered(const std::string& prefix, int first, int count, int32_t firstId) {
        // The number in the name counts from first and the id from firstId: Key_F with first 1,
        // count 12 and firstId 80 runs from Key_F1 at 80 to Key_F12 at 91.
        for (int i = 0; i < count; ++i)
            add(prefix + std::to_string(first + i), firstId + i);
    }

    int32_t find(const char* name) const {
        const auto it = ids_.find(normalizeInputName(name));
        return it == ids_.end() ? 0 : it->second;
    }

    std::string_view name(int32_t id) const {
        if (id < 0 || static_cast<size_t>(id) >= names_.size())
            id = 0;
        // The view points into names_, so it lives as long as the table; the lookups below use
        // static tables that do not change once built.
        return names_[static_cast<size_t>(id)];
    }

private:
    std::unordered_map<std::string, int32_t> ids_;
    std::vector<std::string> names_;
};

NameTable makeDeviceTable() {
    NameTable table(kInputDeviceCount);
    table.add("Device_None", kDeviceNone);
    const std::pair<const char*, uint16_t> kinds[] = {
        {"Device_Mouse", kDeviceMouse}, {"Device_Keyboard", kDeviceKeyboard}, {"Device_Gamepad", kDeviceGamepad}};
    // The bare kind name shares the id of number 0 and goes in first: Device_Mouse and
    // Device_Mouse0 both find 1, 1 gives back Device_Mouse, and Device_Mouse15 finds 16.
    for (const auto& [prefix, first] : kinds) {
        table.add(prefix, first);
        table.addNumbered(prefix, 0, kDevicesPerKind, first);
    }
    return table;
}

NameTable makeStateTable() {
    NameTable table(4);
    table.addEach("State_", {"Up", "Down", "Hold", "Double"}, kStateUp);
    return table;
}

void addAxisKeys(NameTable& table) {
    table.addEach("Key_", {"None", "Cursor", "Lstick"}, 0);
    table.add("Key_Stick0", 2);
    table.add("Key_Rstick", 3);
    table.add("Key_Stick1", 3);
    table.add("Key_Zaxis", 4);
    table.add("Key_PS_L2Trigger", 4);
    table.add("Key_PS_R2Trigger", 5);
    table.add("Key_Wheel", kKeyWheel);
    table.add("Click_Wheel", kKeyWheel);
    for (const char* stick : {"Key_Lstick_", "Key_Stick0_"})
        table.addEach(stick, {"North", "East", "South", "West"}, 7);
    for (const char* stick : {"Key_Rstick_", "Key_Stick1_"})
        table.addEach(stick, {"North", "East", "South", "West"}, 11);
}

// The families are aliases for the same ids: Key_Button1, Key_PS_Cross and Key_X360_A all find 16,
// which gives back Key_Button1. A name's place in its list is its offset from 15 or 35, so the
// lists must not be reordered.
void addPadKeys(NameTable& table) {
    table.addNumbered("Key_Button", 0, 20, 15);
    table.addEach("Key_", {"North", "Northeast", "East", "Southeast", "South", "Southwest", "West", "Northwest"},
                  35);
    table.addEach("Key_PS_", {"Square", "Cross", "Circle", "Triangle", "L1", "R1", "L2", "R2", "TrackpadKey",
                              "Options", "L3", "R3", "System", "Share"},
                  15);
    table.addEach("Key_X360_", {"X", "A", "B", "Y", "LB", "RB", "LT", "RT", "Back", "Start", "L3", "R3"}, 15);
    for (const char* family : {"Key_PS_", "Key_X360_"})
        table.addEach(family, {"Up", "UpRight", "Right", "DownRight", "Down", "DownLeft", "Left", "UpLeft"}, 35);
}

// The extra mouse buttons X1 and X2 have ids of their own; there are no X3 to X5 buttons.
void addMouseButtons(NameTable& table) {
    table.addEach("Key_", {"Leftclick", "Rightclick", "Middleclick", "X1click", "X2click"}, 43);
    table.addEach("Click_", {"Left", "Right", "Middle", "X1", "X2"}, 43);
}

// The blocks follow one another without a gap from 48 to Key_Rcontrol at 156, the last id
// kInputKeyCount allows. A name inserted into a list pushes the later ones onto the next block's
// ids or past the end of the table.
void addKeyboardKeys(NameTable& table) {
    table.add("Key_Control", 48);
    table.addEach("Key_", {"Ctrl", "Alt", "Altgr", "Shift", "Tab", "Enter"}, 48);
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        table.add(std::string("Key_") + letter, 54 + (letter - 'A'));
    table.addNumbered("Key_F", 1, 12, 80);
    table.addNumbered("Key_", 0, 10, 92);
    table.addEach("Key_", {"Plus", "Minus", "Period", "Comma"}, 102);
    table.addNumbered("Key_Vary", 1, 8, 106);
    table.add("Key_Vary102", 114);
    table.addNumbered("Key_Numpad", 0, 10, 115);
    table.addEach("Key_", {"Multiply", "Add", "Separator", "Subtract", "Decimal", "Divide", "Backspace",
                           "Capslock", "Esc", "Space", "Pageup", "Pagedown", "End", "Home", "Left", "Right", "Up",
                           "Down", "Select", "Printscreen", "Insert", "Delete", "Numlock", "Scroll", "Winapps",
                           "Lwin", "Rwin", "Clear", "Lshift", "Rshift", "Lcontrol", "Rcontrol"},
                  125);
}

NameTable makeKeyTable() {
    NameTable table(kInputKeyCount);
    addAxisKeys(table);
    addPadKeys(table);
    addMouseButtons(table);
    addKeyboardKeys(table);
    return table;
}

const NameTable& deviceTable() {
    static const NameTable table = makeDeviceTable();
    return table;
}

const NameTable& stateTable() {
    static const NameTable table = makeStateTable();
    return table;
}

const NameTable& keyTable() {
    static const NameTable table = makeKeyTable();
    return table;
}

} // namespace

// A comma is replaced, not removed, so "Key_Space," becomes "key_space" with a trailing blank and
// finds nothing. The "none" of a null text is in no table either, so its lookup gives 0.
std::string normalizeInputName(const char* text) {
    if (!text)
        return "none";
    std::string out(text);
    for (char& c : out) {
        if (c == ',')
            c = ' ';
        else if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

uint16_t deviceFromName(const char* name) { return static_cast<uint16_t>(deviceTable().find(name)); }
int32_t stateFromName(const char* name) { return stateTable().find(name); }
int32_t keyFromName(const char* name) { return keyTable().find(name); }

std::string_view deviceName(int32_t device) { return deviceTable().name(device); }
std::string_view stateName(int32_t state) { return stateTable().name(state); }
std::string_view keyName(int32_t key) { return keyTable().name(key); }

} // namespace tq
