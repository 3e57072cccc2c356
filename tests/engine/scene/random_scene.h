#pragma once

// Random scenes for the partition and culling tests (see scene_builders.h).

#include "tests/engine/scene/partition_elements.h"
#include "tests/engine/scene/scene_builders.h"

#include <gtest/gtest.h>

#include <memory>

namespace tq::test {

// The partition of kPartitionConfigurations' xml, failing the test when it does not read.
template <class T>
std::unique_ptr<SpacePartition<T>> configured(const char* xml) {
    std::unique_ptr<SpacePartition<T>> partition = partitionFromXml<T>(xml);
    EXPECT_NE(partition, nullptr) << xml;
    return partition;
}

} // namespace tq::test
