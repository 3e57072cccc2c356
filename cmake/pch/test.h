// What every test file includes besides the standard headers.
#include <gtest/gtest.h>
