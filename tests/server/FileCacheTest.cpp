// The engine's file cache: an entry lives only while nothing on the way to its file changes, and only files
// reached through plain folders are kept.
#include "EngineHarness.h"
#include "server/FileCache.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace servertest;
using server::FileCache;

namespace {

class FileCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_root = m_dir.path() / "www";
        WriteFile(m_root / "a" / "b" / "page.html", "<p>page</p>");
        WriteFile(m_root / "top.txt", "top");
        WriteFile(m_dir.path() / "outside" / "secret.txt", "secret");
        ASSERT_EQ(m_rootFolder.OpenFolder(m_root.string()), 0u);
    }

    // A look-up for a request received just now.
    std::shared_ptr<FileCache::Entry> Find(const std::string& relative)
    {
        return m_cache.Find(m_rootFolder, relative, m_cache.ReadCount());
    }

    testsupport::TempDir m_dir;
    std::filesystem::path m_root;
    os::winsock::FileSource m_rootFolder;
    FileCache m_cache;
};

TEST_F(FileCacheTest, KeepsAFileWhileItIsOnlyRead)
{
    auto first = Find("a/b/page.html");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->file.Size(), 11u);
    auto body = m_cache.Body(*first);
    ASSERT_TRUE(body);
    EXPECT_EQ(*body, "<p>page</p>");
    // Reading the file, through the cache or by name, changes nothing the cache watches.
    char buffer[16];
    EXPECT_EQ(first->file.Read(buffer, sizeof buffer, 0), 11);
    std::ifstream(m_root / "a" / "b" / "page.html").read(buffer, sizeof buffer);
    EXPECT_EQ(Find("a/b/page.html"), first);
    EXPECT_EQ(m_cache.Size(), 1u);
}

TEST_F(FileCacheTest, AnyChangeOnTheWayToAFileDropsIt)
{
    auto page = m_root / "a" / "b" / "page.html";
    // A second name for the page in a folder no watch looks at.
    auto otherName = m_dir.path() / "outside" / "page-link";
    struct Case {
        const char* what;
        std::function<void()> change;
        const char* body; // what the path holds afterwards; null when it is no longer kept
    } cases[] = {
        // Same size and, most likely, the same second: only the watch can tell.
        {"contents rewritten at the same size", [&] { WriteFile(page, "<p>PAGE</p>"); }, "<p>PAGE</p>"},
        {"written through another name", [&] { std::ofstream(otherName, std::ios::app) << "more"; }, "<p>page</p>more"},
        {"attributes changed", [&] { std::filesystem::permissions(page, std::filesystem::perms::owner_read); }, "<p>page</p>"},
        {"replaced by a rename", [&] {
             WriteFile(m_root / "a" / "b" / "next.html", "next");
             std::filesystem::rename(m_root / "a" / "b" / "next.html", page);
         }, "next"},
        {"its folder renamed and another put in its place", [&] {
             std::filesystem::rename(m_root / "a" / "b", m_root / "a" / "old");
             WriteFile(page, "elsewhere");
         }, "elsewhere"},
        {"a folder above it replaced by a link", [&] {
             std::filesystem::rename(m_root / "a", m_root / "gone");
             std::filesystem::create_directory_symlink(m_root / "gone", m_root / "a");
         }, nullptr},
        {"a password file appearing next to it", [&] { WriteFile(m_root / "a" / "b" / ".htpasswd", "x:y:z\n"); }, "<p>page</p>"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(m_root / "a");
        std::filesystem::remove_all(m_root / "gone");
        std::filesystem::remove(otherName);
        WriteFile(page, "<p>page</p>");
        ASSERT_EQ(::link(page.c_str(), otherName.c_str()), 0);
        auto before = Find("a/b/page.html");
        ASSERT_TRUE(before) << c.what;
        ASSERT_EQ(Find("a/b/page.html"), before) << c.what;

        c.change();
        auto after = Find("a/b/page.html");
        EXPECT_NE(after, before) << c.what;
        if (!c.body) {
            EXPECT_FALSE(after) << c.what;
            continue;
        }
        ASSERT_TRUE(after) << c.what;
        auto body = m_cache.Body(*after);
        ASSERT_TRUE(body) << c.what;
        EXPECT_EQ(*body, c.body) << c.what;
    }
}

TEST_F(FileCacheTest, ReadingTheWatchOnceCoversRequestsReceivedBeforeIt)
{
    auto page = m_root / "a" / "b" / "page.html";
    auto before = Find("a/b/page.html");
    ASSERT_TRUE(before);
    // A request received, then the watch read, then a change: the request may still get what it asked for
    // before the change, but the reading after the next receive drops the entry.
    std::uint64_t received = m_cache.ReadCount();
    m_cache.Refresh();
    WriteFile(page, "<p>PAGE</p>");
    EXPECT_EQ(m_cache.Find(m_rootFolder, "a/b/page.html", received), before);
    std::uint64_t next = m_cache.ReadCount();
    m_cache.Refresh();
    auto after = m_cache.Find(m_rootFolder, "a/b/page.html", next);
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(*m_cache.Body(*after), "<p>PAGE</p>");
    // Without a reading since it was received, a request makes the look-up read the watch itself.
    WriteFile(page, "<p>Page</p>");
    auto last = m_cache.Find(m_rootFolder, "a/b/page.html", m_cache.ReadCount());
    ASSERT_TRUE(last);
    EXPECT_EQ(*m_cache.Body(*last), "<p>Page</p>");
}

TEST_F(FileCacheTest, OnlyPlainPathsToRegularFilesAreKept)
{
    std::filesystem::create_directory_symlink(m_root / "a", m_root / "alias");
    std::filesystem::create_symlink(m_root / "top.txt", m_root / "top-link.txt");
    std::filesystem::create_symlink(m_dir.path() / "outside" / "secret.txt", m_root / "secret.txt");
    struct Case {
        const char* relative;
        bool kept;
    } cases[] = {
        {"top.txt", true},
        {"a/b/page.html", true},
        {"alias/b/page.html", false}, // a link to a folder inside the root still names no watched folder
        {"top-link.txt", false},
        {"secret.txt", false},
        {"a/b", false},
        {"a/b/", false},
        {"", false},
        {"missing.txt", false},
        {"../outside/secret.txt", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Find(c.relative) != nullptr, c.kept) << c.relative;
}

TEST_F(FileCacheTest, HoldsSmallBodiesAndBoundedEntries)
{
    WriteFile(m_root / "big.bin", std::string(FileCache::kMaxBodyBytes + 1, 'x'));
    auto big = Find("big.bin");
    ASSERT_TRUE(big);
    EXPECT_FALSE(m_cache.Body(*big));
    EXPECT_EQ(big->file.Size(), FileCache::kMaxBodyBytes + 1);

    for (std::size_t i = 0; i < FileCache::kMaxEntries + 8; ++i) {
        std::string name = "many/" + std::to_string(i) + ".txt";
        WriteFile(m_root / name, std::to_string(i));
    }
    // Files written before the first look-up: each one is kept once looked up.
    m_cache.Clear();
    for (std::size_t i = 0; i < FileCache::kMaxEntries + 8; ++i) {
        auto entry = Find("many/" + std::to_string(i) + ".txt");
        ASSERT_TRUE(entry) << i;
        EXPECT_EQ(*m_cache.Body(*entry), std::to_string(i));
        EXPECT_LE(m_cache.Size(), FileCache::kMaxEntries);
    }
}

TEST_F(FileCacheTest, PasswordFileOfTheFolderIsFoundOnce)
{
    auto entry = Find("a/b/page.html");
    ASSERT_TRUE(entry);
    EXPECT_EQ(m_cache.PasswordFileOf(*entry, m_rootFolder, "a/b/page.html"), FileCache::PasswordFile::None);
    auto top = Find("top.txt");
    ASSERT_TRUE(top);
    std::filesystem::create_symlink(m_dir.path() / "outside" / "secret.txt", m_root / ".htpasswd");
    top = Find("top.txt");
    ASSERT_TRUE(top);
    // A link may lead anywhere, so it is judged on every request rather than remembered.
    EXPECT_EQ(m_cache.PasswordFileOf(*top, m_rootFolder, "top.txt"), FileCache::PasswordFile::Recheck);
    WriteFile(m_root / "a" / "b" / ".htpasswd", "x:y:z\n");
    entry = Find("a/b/page.html");
    ASSERT_TRUE(entry);
    EXPECT_EQ(m_cache.PasswordFileOf(*entry, m_rootFolder, "a/b/page.html"), FileCache::PasswordFile::Present);
}

} // namespace
