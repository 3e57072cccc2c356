#pragma once

// The contacts a pass made against those of an oracle walking every pair, for the simulation's
// and the rules' tests.

#include "engine/physics/contact.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tq::test {

inline void expectSameContacts(const ContactList& made, const ContactList& oracle, const std::string& name) {
    ASSERT_EQ(made.size(), oracle.size()) << name;
    for (size_t i = 0; i < made.size(); ++i) {
        const Contact& m = made[i];
        const Contact& o = oracle[i];
        EXPECT_EQ(m.itemA, o.itemA) << name << ", contact " << i;
        EXPECT_EQ(m.itemB, o.itemB) << name << ", contact " << i;
        EXPECT_EQ(m.pointCount, o.pointCount) << name << ", contact " << i;
        // Bit for bit, the points past the count too: a NaN point or normal is the same NaN.
        EXPECT_EQ(std::memcmp(m.points, o.points, sizeof(m.points)), 0) << name << ", contact " << i;
        EXPECT_EQ(std::memcmp(&m.normal, &o.normal, sizeof(m.normal)), 0) << name << ", contact " << i;
        const float madeValues[] = {m.firstTime, m.lastTime, m.restitution, m.staticFriction, m.dynamicFriction};
        const float oracleValues[] = {o.firstTime, o.lastTime, o.restitution, o.staticFriction, o.dynamicFriction};
        EXPECT_EQ(std::memcmp(madeValues, oracleValues, sizeof(madeValues)), 0) << name << ", contact " << i;
        EXPECT_EQ(m.flag, o.flag) << name << ", contact " << i;
    }
}

} // namespace tq::test
