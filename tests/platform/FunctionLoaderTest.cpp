/*
 * Tests the function loader, which loads a library by name and looks up one function in it. Mapped
 * reads the process's memory map to tell whether a library file is loaded. The checks are that
 * null or empty names load nothing, that a new library or even a failed load lets the previous
 * library go, and that the loader frees its library when destroyed. The .dll names passed in are
 * checked against .so files in the map.
 */
#include "platform/FunctionLoader.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

bool Mapped(const std::string& fileName)
{
    std::ifstream maps("/proc/self/maps");
    std::stringstream text;
    text << maps.rdbuf();
    // The slash before the name stops a longer file name that merely ends with this one from
    // counting as a match.
    return text.str().find("/" + fileName) != std::string::npos;
}

} // namespace

TEST(FunctionLoaderTest, LooksUpFunctionsAndHoldsOneLibrary)
{
    testsupport::TempDir logs;
    testsupport::LogCapture log(logs.path(), "paCoreProductAdaptor=2");
    ASSERT_TRUE(log.Ready());
    {
        CorvaneUtility::FunctionLoader loader;
        // Each null or empty library or function name gives null without loading anything.
        EXPECT_EQ(loader.getFunctionPtr(nullptr, "GetInstalledFolder"), nullptr);
        EXPECT_EQ(loader.getFunctionPtr(L"", "GetInstalledFolder"), nullptr);
        EXPECT_EQ(loader.getFunctionPtr(L"setupinfo.dll", nullptr), nullptr);
        EXPECT_EQ(loader.getFunctionPtr(L"setupinfo.dll", ""), nullptr);
        EXPECT_FALSE(Mapped("setupinfo.so")) << "empty names load nothing";

        EXPECT_NE(loader.getFunctionPtr(L"setupinfo.dll", "GetInstalledFolder"), nullptr);
        EXPECT_TRUE(Mapped("setupinfo.so"));
        // An unknown function name gives null.
        EXPECT_EQ(loader.getFunctionPtr(L"setupinfo.dll", "NoSuchFunction"), nullptr);

        // A new library replaces the one the holder had.
        EXPECT_NE(loader.getFunctionPtr(L"setupcore.dll", "ORSA_INST_IsPreviousOrsaExist"), nullptr);
        EXPECT_FALSE(Mapped("setupinfo.so"));
        EXPECT_TRUE(Mapped("setupcore.so"));

        EXPECT_EQ(loader.getFunctionPtr(L"nosuchlibrary.dll", "Anything"), nullptr);
        // The failed load is logged at level 5, and the name is printed as it was passed in.
        EXPECT_TRUE(log.Contains("load dll fail, file name=nosuchlibrary.dll", 5));
        EXPECT_FALSE(Mapped("setupcore.so")) << "a failed load still lets the previous library go";
        EXPECT_NE(loader.getFunctionPtr(L"setupcore.dll", "ORSA_INST_IsPreviousOrsaExist"), nullptr);
    }
    EXPECT_FALSE(Mapped("setupcore.so")) << "the holder frees its library when it goes";
}
