// localStorage: the storage area (quota, its file written whole and read back, damaged files, file names
// per folder of pages) and what pages see of it (the Storage interface, items kept across reloads and page
// hosts, the quota error, separate folders, stores in memory for pages without a file).
#include "PageHarness.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "os/browser/StorageArea.h"
#include "os/kernel/LastError.h"
#include "support/TempDir.h"

using namespace browsertest;
using os::browser::StorageArea;

namespace {

void WriteAll(const std::filesystem::path& file, const std::string& text)
{
    std::ofstream(file, std::ios::binary) << text;
}

TEST(StorageAreaTest, TheQuotaCountsKeysValuesAndEachItem)
{
    StorageArea area;
    const std::size_t room = StorageArea::kQuotaBytes - StorageArea::kItemBytes;
    // One item may fill the whole quota, and not a byte more.
    EXPECT_FALSE(area.Set("k", std::string(room, 'v')));
    EXPECT_EQ(area.Length(), 0u);
    EXPECT_TRUE(area.Set("k", std::string(room - 1, 'v')));
    EXPECT_EQ(area.UsedBytes(), StorageArea::kQuotaBytes);
    // Full: a new empty item does not fit, but replacing the one there by something smaller does.
    EXPECT_FALSE(area.Set("", ""));
    EXPECT_TRUE(area.Set("k", "small"));
    EXPECT_EQ(area.UsedBytes(), 1 + 5 + StorageArea::kItemBytes);
    // A refused write leaves the item as it was.
    EXPECT_FALSE(area.Set("k", std::string(room, 'v')));
    EXPECT_EQ(area.Get("k"), "small");
    // Items of empty text still count, so a page cannot hold millions of them.
    StorageArea many;
    std::size_t stored = 0;
    while (many.Set(std::to_string(stored), ""))
        ++stored;
    EXPECT_LE(stored, StorageArea::kQuotaBytes / StorageArea::kItemBytes);
    EXPECT_GT(stored, StorageArea::kQuotaBytes / (StorageArea::kItemBytes + 8));
    many.Remove("0");
    EXPECT_TRUE(many.Set("0", ""));
    many.Clear();
    EXPECT_EQ(many.UsedBytes(), 0u);
}

TEST(StorageAreaTest, ItemsOfAnyBytesComeBackFromTheFile)
{
    testsupport::TempDir dir;
    const auto file = dir.path() / "folder" / "area.localstorage";
    const std::vector<std::pair<std::string, std::string>> items = {
        {"", "empty key"},
        {"empty value", ""},
        {"../../etc/passwd", "a key that looks like a path"},
        {"12 34\n", "lengths\n12 34\nin the text"},
        {std::string("nul\0byte", 8), std::string("\0\xff\xfe", 3)},
        {"\xed\xa0\x80 lone surrogate", "\xf0\x9f\x98\x80"},
    };
    {
        StorageArea area(file);
        EXPECT_EQ(area.Length(), 0u); // no file yet
        for (const auto& [key, value] : items)
            ASSERT_TRUE(area.Set(key, value));
        ASSERT_EQ(area.Flush(), ERROR_SUCCESS);
    }
    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    StorageArea again(file);
    EXPECT_EQ(again.Length(), items.size());
    for (const auto& [key, value] : items)
        EXPECT_EQ(again.Get(key), value) << key;
    // Keys come in one order, whatever order they were set in.
    EXPECT_EQ(again.Key(0), "");
    EXPECT_EQ(again.Key(items.size()), std::nullopt);
    // Nothing changed: nothing is written.
    std::filesystem::remove(file);
    EXPECT_EQ(again.Flush(), ERROR_SUCCESS);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(StorageAreaTest, DamagedFilesGiveTheItemsBeforeTheDamage)
{
    testsupport::TempDir dir;
    const std::string header = "paneHost localStorage 1\n";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {"whole", header + "1 2\nabc\n2 0\nde\n", {"a", "de"}},
        {"another format", "{\"a\": \"bc\"}", {}},
        {"cut inside an item", header + "1 2\nabc\n2 5\nde12", {"a"}},
        {"lengths past the end", header + "1 2\nabc\n9999999 1\nx\n", {"a"}},
        {"lengths too long to read", header + "1 2\nabc\n123456789012 1\nx\n", {"a"}},
        {"no end of line after an item", header + "1 2\nabcX2 0\nde\n", {}},
        {"a key twice", header + "1 1\nab\n1 1\nac\n", {"a"}},
        {"signs in lengths", header + "-1 2\nabc\n", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        auto file = dir.path() / (std::string(c.name) + ".localstorage");
        WriteAll(file, c.text);
        StorageArea area(file);
        EXPECT_EQ(area.Keys(), c.keys) << c.name;
    }
    // Something that is not a regular file is not read (and is not waited on).
    ASSERT_EQ(mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    EXPECT_EQ(StorageArea(dir.path() / "fifo").Length(), 0u);
    EXPECT_EQ(StorageArea(dir.path()).Length(), 0u);
}

TEST(StorageAreaTest, AFailedWriteKeepsTheChangesForTheNextOne)
{
    testsupport::TempDir dir;
    const auto blocker = dir.path() / "blocker";
    WriteAll(blocker, "a file where the area's folder should be");
    StorageArea area(blocker / "area.localstorage");
    ASSERT_TRUE(area.Set("k", "v"));
    EXPECT_NE(area.Flush(), ERROR_SUCCESS);
    std::filesystem::remove(blocker);
    EXPECT_EQ(area.Flush(), ERROR_SUCCESS);
    EXPECT_EQ(StorageArea(blocker / "area.localstorage").Get("k"), "v");
}

TEST(StorageAreaTest, EachFolderOfPagesHasAFileOfItsOwn)
{
    const std::filesystem::path storage = "/root/storage";
    struct Case {
        std::string first;
        std::string second;
        bool same;
    };
    const Case cases[] = {
        {"/srv/ui/www", "/srv/ui/www/", true},
        {"/srv/ui/www", "/srv/ui/./www", true},
        {"/srv/ui/www", "/srv/other/www", false},
        {"/srv/ui/www", "/srv/ui/www2", false},
        {"/srv/ui/www", "/srv/ui/WWW", false},
    };
    for (const Case& c : cases) {
        auto first = StorageArea::FileFor(storage, c.first);
        auto second = StorageArea::FileFor(storage, c.second);
        EXPECT_EQ(first == second, c.same) << c.first << " " << c.second;
        EXPECT_EQ(first.parent_path(), storage);
    }
    // Whatever the folder is called, the name stays a plain one inside the storage folder.
    for (const char* folder : {"/srv/../../..", "/srv/a b/\xc3\xa9t\xc3\xa9 ..", "/", "/srv/x\\..\\y"}) {
        auto file = StorageArea::FileFor(storage, folder);
        EXPECT_EQ(file.parent_path(), storage) << folder;
        EXPECT_EQ(file.filename().string().find_first_not_of(
                      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_."),
                  std::string::npos)
            << file;
    }
    EXPECT_EQ(StorageArea::Shared("/nowhere/a/../shared.localstorage"), StorageArea::Shared("/nowhere/shared.localstorage"));
}

// A page host whose documents keep their items in `file` (none: in memory).
void UseStorage(PageHarness& page, const std::filesystem::path& file)
{
    page.host.SetStorage([file](const std::string&) { return file; });
}

TEST(LocalStorageTest, PagesUseItAsTheStorageInterface)
{
    testsupport::TempDir dir;
    PageHarness page;
    UseStorage(page, dir.path() / "interface.localstorage");
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    ExpectEvals(page, {
        {"localStorage.setItem('b', 2); localStorage.setItem('a', {}); localStorage.getItem('b') + typeof localStorage.getItem('b')",
         "2string"},
        {"localStorage.getItem('a') + ' ' + localStorage.length + ' ' + localStorage.key(0) + localStorage.key(1) + localStorage.key(2)",
         "[object Object] 2 abnull"},
        {"localStorage.getItem('missing') === null && localStorage.missing === undefined && !('missing' in localStorage)", "true"},
        {"localStorage.c = 3; localStorage['d'] = 'four'; localStorage.getItem('c') + localStorage.d + ('c' in localStorage)", "3fourtrue"},
        {"delete localStorage.c; localStorage.removeItem('d'); localStorage.removeItem('never'); localStorage.length", "2"},
        {"Object.keys(localStorage).sort().join()", "a,b"},
        // Names of the interface's own members still reach them; as items they are only reached through getItem.
        {"localStorage.setItem('getItem', 'x'); typeof localStorage.getItem + localStorage.getItem('getItem')", "functionx"},
        {"localStorage.key(-1) === null && localStorage.key(99) === null", "true"},
        {"localStorage.clear(); localStorage.length + ' ' + String(localStorage)", "0 [object Storage]"},
    });
}

TEST(LocalStorageTest, ItemsOutliveTheDocumentAndThePageHostAndReachTheFile)
{
    testsupport::TempDir dir;
    const auto file = dir.path() / "storage" / "ui.localstorage";
    {
        PageHarness page;
        UseStorage(page, file);
        ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
        page.Eval("localStorage.setItem('theme', 'dark'); localStorage.setItem('../escape', 'still an item');"
                  "localStorage.count = 1;");
        // Reloading keeps them; the page goes on counting.
        page.Eval("location.reload()");
        ASSERT_TRUE(PumpUntil([&] { return page.events.completed == 2; }));
        EXPECT_EQ(page.Eval("localStorage.count = Number(localStorage.count) + 1; localStorage.theme + localStorage.count"), "dark2");
    }
    // Written by the end of the task that changed them, into the one file.
    StorageArea fromDisk(file);
    EXPECT_EQ(fromDisk.Get("theme"), "dark");
    EXPECT_EQ(fromDisk.Get("count"), "2");
    EXPECT_EQ(fromDisk.Get("../escape"), "still an item");
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
        names.push_back(entry.path().lexically_relative(dir.path()).string());
    EXPECT_EQ(names, (std::vector<std::string>{"storage", "storage/ui.localstorage"}));

    PageHarness later;
    UseStorage(later, file);
    ASSERT_TRUE(later.Load(FixtureUrl("events.html")));
    EXPECT_EQ(later.Eval("localStorage.getItem('theme') + ' ' + localStorage.length"), "dark 3");
}

TEST(LocalStorageTest, FoldersAreSeparateAndPagesWithoutAFileKeepItemsInMemory)
{
    testsupport::TempDir dir;
    PageHarness first, second, bare;
    UseStorage(first, dir.path() / "first.localstorage");
    UseStorage(second, dir.path() / "second.localstorage");
    ASSERT_TRUE(first.Load(FixtureUrl("dom.html")));
    ASSERT_TRUE(second.Load(FixtureUrl("dom.html")));
    ASSERT_TRUE(bare.Load(FixtureUrl("dom.html")));
    first.Eval("localStorage.setItem('who', 'first')");
    bare.Eval("localStorage.setItem('who', 'bare')");
    EXPECT_EQ(second.Eval("String(localStorage.getItem('who'))"), "null");
    EXPECT_EQ(bare.Eval("localStorage.getItem('who')"), "bare");

    // Two windows on one folder see each other's items at once.
    PageHarness twin;
    UseStorage(twin, dir.path() / "first.localstorage");
    ASSERT_TRUE(twin.Load(FixtureUrl("events.html")));
    EXPECT_EQ(twin.Eval("localStorage.getItem('who')"), "first");
    twin.Eval("localStorage.setItem('who', 'twin')");
    EXPECT_EQ(first.Eval("localStorage.getItem('who')"), "twin");

    // A store in memory goes with its document and is written nowhere.
    ASSERT_TRUE(bare.Load(FixtureUrl("events.html")));
    EXPECT_EQ(bare.Eval("localStorage.length"), "0");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "second.localstorage"));
}

TEST(LocalStorageTest, AWritePastTheQuotaThrowsAndChangesNothing)
{
    testsupport::TempDir dir;
    PageHarness page;
    UseStorage(page, dir.path() / "quota.localstorage");
    ASSERT_TRUE(page.Load(FixtureUrl("dom.html")));
    EXPECT_EQ(page.Eval("localStorage.setItem('keep', 'kept');"
                        "var big = 'x'.repeat(6 * 1024 * 1024); var caught = 'nothing';"
                        "try { localStorage.setItem('big', big); } catch (e) { caught = e.name + ' ' + e.code + ' ' + (e instanceof DOMException); }"
                        "caught + ' ' + localStorage.length + ' ' + localStorage.getItem('big')"),
              "QuotaExceededError 22 true 1 null");
    // Filling it item by item stops at the quota the same way.
    EXPECT_EQ(page.Eval("var chunk = 'y'.repeat(1024 * 1024), n = 0;"
                        "try { for (; n < 10; n++) localStorage['chunk' + n] = chunk; } catch (e) { caught = e.name; }"
                        "n + ' ' + caught"),
              "4 QuotaExceededError");
    EXPECT_EQ(page.Eval("localStorage.getItem('keep')"), "kept");
    EXPECT_EQ(StorageArea(dir.path() / "quota.localstorage").Length(), 5u);
}

} // namespace
