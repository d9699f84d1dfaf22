#include "options/option_model.h"

#include <gtest/gtest.h>

namespace sorvel {
namespace {

TEST(OptionModelTest, Placeholder) { COptionModel model; EXPECT_EQ(model.GetValue("x"), 0); }

}  // namespace
}  // namespace sorvel
