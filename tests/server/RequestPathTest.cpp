/*
 * Tests RequestPath, which guards the paths requests name. Normalize percent-decodes a URI path
 * and collapses its segments, refusing a path that climbs above the root with 403 and a malformed
 * one with 400. NamesPasswordFile spots a password file by its last segment. StaysBelow checks on
 * disk, through symbolic links, that a path stays under a root resolved by Canonical.
 */
#include "server/RequestPath.h"

#include "support/TempDir.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

using server::RequestPath;

namespace {

// Empty and "." segments are dropped, and ".." removes the segment before it. A path ending in "."
// or ".." keeps its trailing slash. Decoding happens before the checks, so encoded dots, slashes
// and backslashes are caught too. Climbing above the root or decoding a NUL byte gives 403. A bad
// escape, or a path that does not start with '/', gives 400.
TEST(RequestPathTest, NormalizesOrRefuses)
{
    struct Case {
        std::string encoded;
        int status;
        std::string normalized;
    } cases[] = {
        {"/", 0, "/"},
        {"/a/b.txt", 0, "/a/b.txt"},
        {"/a/", 0, "/a/"},
        {"//a///b", 0, "/a/b"},
        {"/a/./b", 0, "/a/b"},
        {"/a/../b", 0, "/b"},
        {"/a/b/..", 0, "/a/"},
        {"/a/.", 0, "/a/"},
        {"/%61%62c", 0, "/abc"},
        {"/a%20b", 0, "/a b"},
        {"/..", 403, ""},
        {"/../etc/passwd", 403, ""},
        {"/a/../../etc/passwd", 403, ""},
        {"/%2e%2e/etc/passwd", 403, ""},
        {"/%2E%2E/%2E%2E/etc/passwd", 403, ""},
        {"/.%2e/x", 403, ""},
        {"/a%2f..%2f..%2fetc", 403, ""},
        {"/a%2F..", 403, ""},
        {"/a\\..\\..\\etc", 403, ""},
        {"/a%5c..%5cetc", 403, ""},
        {"/a%00.html", 403, ""},
        {"/a%zz", 400, ""},
        {"/a%4", 400, ""},
        {"a/b", 400, ""},
        {"http://host/a", 400, ""},
    };
    for (const auto& c : cases) {
        std::string normalized;
        auto error = RequestPath::Normalize(c.encoded, normalized);
        EXPECT_EQ(error.status, c.status) << c.encoded;
        // The output is compared only when the path was accepted.
        if (c.status == 0) {
            EXPECT_EQ(normalized, c.normalized) << c.encoded;
        }
    }
}

// Only the last segment is matched, whatever its case, and only when it is exactly that name.
TEST(RequestPathTest, PasswordFileIsRecognisedWhateverItsCase)
{
    EXPECT_TRUE(RequestPath::NamesPasswordFile("/a/.htpasswd"));
    EXPECT_TRUE(RequestPath::NamesPasswordFile("/.HTPasswd"));
    EXPECT_FALSE(RequestPath::NamesPasswordFile("/a/.htpasswd.txt"));
    EXPECT_FALSE(RequestPath::NamesPasswordFile("/.htpasswd/x"));
}

// Links that stay inside pass, as do files that do not exist yet under a real folder and the root
// itself. A link to an outside folder fails, and so does anything reached through it, even a file
// that does not exist yet. A link to an outside file also fails, as does any path when the root is
// empty.
TEST(RequestPathTest, SymbolicLinksLeadingOutAreCaught)
{
    testsupport::TempDir dir;
    auto root = dir.path() / "root";
    std::filesystem::create_directories(root / "sub");
    std::filesystem::create_directories(dir.path() / "outside");
    std::ofstream(dir.path() / "outside" / "secret.txt") << "secret";
    std::ofstream(root / "sub" / "inside.txt") << "inside";
    std::filesystem::create_symlink(dir.path() / "outside", root / "escape");
    std::filesystem::create_symlink(dir.path() / "outside" / "secret.txt", root / "secret.txt");
    std::filesystem::create_symlink(root / "sub" / "inside.txt", root / "alias.txt");
    // The root is resolved once, and each check below compares against this resolved form.
    std::string canonical = RequestPath::Canonical(root.string());

    EXPECT_TRUE(RequestPath::StaysBelow(canonical, (root / "sub" / "inside.txt").string()));
    EXPECT_TRUE(RequestPath::StaysBelow(canonical, (root / "alias.txt").string()));
    EXPECT_TRUE(RequestPath::StaysBelow(canonical, (root / "sub" / "missing.txt").string()));
    EXPECT_TRUE(RequestPath::StaysBelow(canonical, root.string()));
    EXPECT_FALSE(RequestPath::StaysBelow(canonical, (root / "escape").string()));
    EXPECT_FALSE(RequestPath::StaysBelow(canonical, (root / "escape" / "secret.txt").string()));
    EXPECT_FALSE(RequestPath::StaysBelow(canonical, (root / "escape" / "new.txt").string()));
    EXPECT_FALSE(RequestPath::StaysBelow(canonical, (root / "secret.txt").string()));
    EXPECT_FALSE(RequestPath::StaysBelow("", (root / "sub").string()));
}

} // namespace
