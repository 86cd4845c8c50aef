#include <gtest/gtest.h>
#include "kit/Texture.h"

TEST(Texture, NullImageIsEmpty) { EXPECT_TRUE(kit::Texture::fromImage(QImage())->isEmpty()); }
