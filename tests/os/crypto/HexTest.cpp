#include "os/crypto/Hex.h"

#include <gtest/gtest.h>

TEST(HexTest, TextAndBytes)
{
    const BYTE bytes[] = {0x00, 0x7f, 0x80, 0xff, 0x1a};
    EXPECT_EQ(os::crypto::ToHex(bytes, sizeof bytes), "007f80ff1a");
    EXPECT_EQ(os::crypto::FromHex("007F80ff1A"), (std::vector<BYTE>(bytes, bytes + sizeof bytes)));
    EXPECT_EQ(os::crypto::FromHex(""), std::vector<BYTE>());

    for (const char* bad : {"0", "abc", "0g", "zz", " 00", "00 "})
        EXPECT_FALSE(os::crypto::FromHex(bad)) << bad;
}
