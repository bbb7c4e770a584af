#include <gtest/gtest.h>

#include "windows/frmTobrel.h"

TEST(TobrelLayout, Loads) { EXPECT_EQ(frmTobrel().picScreen.Width(), 960); }
