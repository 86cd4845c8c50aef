#include "kit/Texture.h"
#include <gtest/gtest.h>

TEST(Texture, NullImageIsEmpty) {
    EXPECT_TRUE(kit::Texture::fromImage(QImage())->isEmpty());
}
