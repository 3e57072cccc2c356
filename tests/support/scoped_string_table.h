#pragma once

#include "engine/core/string_table.h"

namespace tq::test {

// Makes a table (or, with null, none) the process's current string table for a scope; the
// table current before comes back at its end.
class ScopedStringTable {
public:
    explicit ScopedStringTable(StringTable* table) : previous_(StringTable::current.exchange(table)) {}
    ~ScopedStringTable() { StringTable::current = previous_; }
    ScopedStringTable(const ScopedStringTable&) = delete;
    ScopedStringTable& operator=(const ScopedStringTable&) = delete;

private:
    StringTable* previous_;
};

} // namespace tq::test
