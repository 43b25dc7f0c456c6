/*
 * Works out which shared libraries loading one ELF file would newly map, following the dynamic
 * loader's search. Walk starts from the libraries already mapped, the program's search path and
 * the LD_LIBRARY_PATH the process started with. It then goes breadth first through each new file's
 * needed and filter entries and resolves each one: a path is taken as given, and a bare name is
 * searched through RPATH, LD_LIBRARY_PATH, RUNPATH and the system folders. The Result lists each
 * file found with its entry and its requester, the entries found nowhere, and the first error met.
 */
#include "os/kernel/LibraryDependencies.h"

#include "os/kernel/ElfDynamicInfo.h"

#include <algorithm>
#include <deque>
#include <fstream>
#include <glob.h>
#include <link.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <utility>

namespace fs = std::filesystem;

namespace os::kernel {

namespace {

using FileId = std::pair<dev_t, ino_t>;

// A file is identified by device and inode, so one file reached through different paths or links
// counts once. The result is empty when stat fails.
std::optional<FileId> IdOf(const fs::path& file)
{
    struct stat status {};
    if (stat(file.c_str(), &status) != 0)
        return std::nullopt;
    return FileId{status.st_dev, status.st_ino};
}

// An empty path when the link cannot be read.
fs::path ProgramFile()
{
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec);
}

std::string Machine()
{
    struct utsname name {};
    // An empty string when uname fails.
    return uname(&name) == 0 ? std::string(name.machine) : std::string();
}

// "/etc/ld.so.conf" and the files it includes: one folder per line, "#" comments, "include <pattern>" lines.
void ReadLoaderConfiguration(const fs::path& file, int nesting, std::vector<fs::path>& folders)
{
    std::ifstream in(file);
    std::string line;
    // Nesting stops at 8 levels, which also ends include loops; a file at that depth is opened but
    // none of its lines are read.
    while (nesting < 8 && std::getline(in, line)) {
        // The comment is cut off before trimming, so "/opt/lib # extra" leaves "/opt/lib".
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos)
            continue;
        line.erase(0, first);
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (line.rfind("include", 0) == 0 && line.size() > 7 && (line[7] == ' ' || line[7] == '\t')) {
            std::string pattern = line.substr(line.find_first_not_of(" \t", 7));
            if (!pattern.empty() && pattern.front() != '/')
                pattern = (file.parent_path() / pattern).string();
            glob_t matches{};
            if (glob(pattern.c_str(), 0, nullptr, &matches) == 0) {
                for (size_t i = 0; i < matches.gl_pathc; ++i)
                    ReadLoaderConfiguration(matches.gl_pathv[i], nesting + 1, folders);
            }
            globfree(&matches);
            continue;
        }
        // Only absolute folders are kept; any other line is ignored.
        if (line.front() == '/')
            folders.emplace_back(line);
    }
}

// The folders of the loader's cache (as the configuration lists them), then its default folders.
const std::vector<fs::path>& SystemFolders()
{
    // Built on first use and kept for the life of the process.
    static const std::vector<fs::path> folders = [] {
        std::vector<fs::path> list;
        ReadLoaderConfiguration("/etc/ld.so.conf", 0, list);
        std::string machine = Machine();
        // On x86_64 this adds /lib/x86_64-linux-gnu and /usr/lib/x86_64-linux-gnu; i686 and i586
        // map to i386-linux-gnu.
        std::string triple = (machine == "i686" || machine == "i586" ? std::string("i386") : machine) + "-linux-gnu";
        for (const char* folder : {"/lib/", "/usr/lib/"})
            list.emplace_back(folder + triple);
        for (const char* folder : {"/lib", "/usr/lib", "/lib64", "/usr/lib64"})
            list.emplace_back(folder);
        return list;
    }();
    return folders;
}

const std::vector<fs::path>& CanonicalSystemFolders()
{
    // Folders that do not exist fail canonical() and are left out.
    static const std::vector<fs::path> folders = [] {
        std::vector<fs::path> list;
        for (const auto& folder : SystemFolders()) {
            std::error_code ec;
            fs::path canonical = fs::canonical(folder, ec);
            if (!ec)
                list.push_back(canonical);
        }
        return list;
    }();
    return folders;
}

// The variants of a name the loader may take from hardware-capability subfolders of a folder.
std::vector<fs::path> CapabilityVariants(const fs::path& folder, const std::string& name)
{
    std::vector<fs::path> variants;
    std::error_code ec;
    // Every entry of a glibc-hwcaps subfolder is tried, in directory order. A missing subfolder
    // sets `ec` and adds nothing.
    for (fs::directory_iterator it(folder / "glibc-hwcaps", ec), end; !ec && it != end; it.increment(ec))
        variants.push_back(it->path() / name);
    // Legacy subfolders: "tls", then a platform, then a capability, each optional.
    static const std::vector<std::string> platforms = [] {
        // On x86_64 the platforms are x86_64, haswell, xeon_phi and none; when uname fails, the
        // empty machine name is dropped.
        std::vector<std::string> list{Machine(), "haswell", "xeon_phi", ""};
        if (list.front().empty())
            list.erase(list.begin());
        return list;
    }();
    static const std::vector<std::string> tlsParts{"tls", ""};
    static const std::vector<std::string> capabilities{"x86_64", "avx512_1", ""};
    for (const std::string& tls : tlsParts) {
        for (const std::string& platform : platforms) {
            for (const std::string& capability : capabilities) {
                fs::path sub;
                for (const std::string* part : {&tls, &platform, &capability}) {
                    if (!part->empty())
                        sub /= *part;
                }
                // Combinations such as tls/haswell/avx512_1 or x86_64 alone; the all-empty one is
                // skipped because it is the folder itself.
                if (!sub.empty())
                    variants.push_back(folder / sub / name);
            }
        }
    }
    // Only variants that exist as regular files remain.
    variants.erase(std::remove_if(variants.begin(), variants.end(),
                                  [](const fs::path& path) {
                                      std::error_code e;
                                      return !fs::is_regular_file(path, e);
                                  }),
                   variants.end());
    return variants;
}

// The environment the process started with; the loader read its search path from there once.
std::optional<std::string> InitialEnvironment(const std::string& name)
{
    // /proc/self/environ holds the environment as it was at start, NUL-separated, so later setenv
    // calls do not change the answer.
    std::ifstream in("/proc/self/environ", std::ios::binary);
    std::string entry;
    while (std::getline(in, entry, '\0')) {
        // The name must be followed directly by '=', so a longer variable that starts with the
        // same name does not match; "NAME=" gives an empty string.
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
    }
    return std::nullopt;
}

bool Contains(const std::string& text, const std::string& token)
{
    return text.find(token) != std::string::npos;
}

// One library of the load being worked out: the one asked for, then each one found for it.
struct Node {
    // The library's absolute path.
    fs::path file;
    ElfDynamicInfo info;
    // An index into the walk's nodes; following it upward gives the chain whose RPATHs are
    // searched.
    int loader = -1; // the node whose entry caused it to load; -1: the program
    // False for a capability variant: it is listed, but finding it does not end the search.
    bool certain = true;
};

// One walk per Resolve call; every set below starts empty.
class Walk {
public:
    LibraryDependencies::Result Run(const fs::path& library);

private:
    void NoteLoaded();
    void Remember(const Node& node, const std::string& entry);
    bool IsLoaded(const std::string& entry) const { return m_loadedNames.count(entry) != 0; }
    // Expands "$ORIGIN" for an entry of `origin`'s; false for a token not expanded here.
    bool Expand(std::string text, const fs::path& origin, std::string& expanded);
    bool SplitInto(const std::string& list, const fs::path& origin, std::vector<fs::path>& folders, char separators);
    bool SearchFolders(int requester, std::vector<fs::path>& folders, size_t& firstSystem);
    void Resolve(int requester, const std::string& entry);
    // Adds a found file; true when the loader would take it (so the search stops there).
    bool Found(int requester, const std::string& entry, const fs::path& file, bool certain);
    // Only the first error and its file are kept; later ones are dropped.
    void Fail(DWORD error, const fs::path& problem)
    {
        if (m_result.error == ERROR_SUCCESS) {
            m_result.error = error;
            m_result.problem = problem;
        }
    }

    // Empty when the variable was not set at start.
    std::optional<std::string> m_libraryPath; // LD_LIBRARY_PATH as the process started
    // Entries, paths and sonames that the loader would match to a library it already has.
    std::set<std::string> m_loadedNames;
    // Identities of files already mapped, or certain to be mapped by this load.
    std::set<FileId> m_loadedIds;
    // Identities of files already listed, so each is listed and walked once.
    std::set<FileId> m_queuedIds;
    std::vector<Node> m_nodes;
    fs::path m_programFolder;
    ElfDynamicInfo m_program;
    LibraryDependencies::Result m_result;
};

void Walk::NoteLoaded()
{
    // Each mapped object's name and soname are recorded. The entry with an empty name is skipped;
    // the program is then added through its executable link.
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* self = static_cast<Walk*>(data);
            std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.empty())
                return 0;
            self->m_loadedNames.insert(name);
            ElfDynamicInfo dynamic;
            if (ElfDynamicInfo::Read(name, dynamic) == ElfDynamicInfo::Verdict::Read && !dynamic.soname.empty())
                self->m_loadedNames.insert(dynamic.soname);
            if (auto id = IdOf(name))
                self->m_loadedIds.insert(*id);
            return 0;
        },
        this);
    m_libraryPath = InitialEnvironment("LD_LIBRARY_PATH");
    fs::path program = ProgramFile();
    m_programFolder = program.parent_path();
    if (auto id = IdOf(program))
        m_loadedIds.insert(*id);
    (void)ElfDynamicInfo::Read(program, m_program); // a program that cannot be read has no search path to add
}

// The file is recorded under every name a later entry might use for it: the entry text, the full
// path and the soname.
void Walk::Remember(const Node& node, const std::string& entry)
{
    m_loadedNames.insert(entry);
    m_loadedNames.insert(node.file.string());
    if (!node.info.soname.empty())
        m_loadedNames.insert(node.info.soname);
    if (auto id = IdOf(node.file))
        m_loadedIds.insert(*id);
}

bool Walk::Expand(std::string text, const fs::path& origin, std::string& expanded)
{
    // $LIB and $PLATFORM are not expanded, so text containing them makes the caller fail with
    // ERROR_BAD_PATHNAME instead of guessing.
    for (const char* token : {"$LIB", "${LIB}", "$PLATFORM", "${PLATFORM}"}) {
        if (Contains(text, token))
            return false;
    }
    // Each occurrence is replaced: "$ORIGIN/../lib" with origin /opt/app/bin becomes
    // "/opt/app/bin/../lib".
    for (const std::string token : {"${ORIGIN}", "$ORIGIN"}) {
        for (size_t at; (at = text.find(token)) != std::string::npos;)
            text.replace(at, token.size(), origin.string());
    }
    expanded = std::move(text);
    return true;
}

bool Walk::SplitInto(const std::string& list, const fs::path& origin, std::vector<fs::path>& folders, char separators)
{
    size_t start = 0;
    // Using <= lets a trailing separator give a last, empty part, and an empty part means ".". So
    // "a::b" gives a, . and b. Only LD_LIBRARY_PATH also splits on ';'.
    while (start <= list.size()) {
        size_t end = list.find_first_of(separators == ';' ? ":;" : ":", start);
        if (end == std::string::npos)
            end = list.size();
        std::string part = list.substr(start, end - start);
        std::string expanded;
        if (!Expand(part.empty() ? "." : part, origin, expanded)) {
            Fail(ERROR_BAD_PATHNAME, part);
            return false;
        }
        folders.emplace_back(expanded);
        start = end + 1;
    }
    return true;
}

bool Walk::SearchFolders(int requester, std::vector<fs::path>& folders, size_t& firstSystem)
{
    const Node& needing = m_nodes[static_cast<size_t>(requester)];
    // Folders come in the loader's order. RPATH counts only when the requester has no RUNPATH:
    // first the requester's, then each loader's up to the top node (whose loader is -1), then the
    // program's.
    if (!needing.info.runpath) {
        for (int l = requester; l >= 0; l = m_nodes[static_cast<size_t>(l)].loader) {
            const Node& node = m_nodes[static_cast<size_t>(l)];
            if (node.info.rpath && !SplitInto(*node.info.rpath, node.file.parent_path(), folders, ':'))
                return false;
        }
        if (m_program.rpath && !SplitInto(*m_program.rpath, m_programFolder, folders, ':'))
            return false;
    }
    // LD_LIBRARY_PATH expands $ORIGIN to the program's folder.
    if (m_libraryPath && !m_libraryPath->empty()) {
        if (!SplitInto(*m_libraryPath, m_programFolder, folders, ';'))
            return false;
    }
    if (needing.info.runpath && !SplitInto(*needing.info.runpath, needing.file.parent_path(), folders, ':'))
        return false;
    // Folders before this index come from paths; Resolve tries capability variants only in those.
    firstSystem = folders.size();
    // A library flagged to skip default libraries is not searched in the system folders.
    if (!needing.info.noDefaultLibraries)
        folders.insert(folders.end(), SystemFolders().begin(), SystemFolders().end());
    return true;
}

bool Walk::Found(int requester, const std::string& entry, const fs::path& file, bool certain)
{
    Node node;
    node.file = file;
    node.loader = requester;
    node.certain = certain;
    // A file the loader would not load makes the search go on to the next folder. A malformed one
    // records ERROR_INVALID_DATA and returns true, which ends the search.
    switch (ElfDynamicInfo::Read(file, node.info)) {
    case ElfDynamicInfo::Verdict::NotLoadable:
        return false;
    case ElfDynamicInfo::Verdict::Malformed:
        Fail(ERROR_INVALID_DATA, file);
        return true;
    case ElfDynamicInfo::Verdict::Read:
        break;
    }
    auto id = IdOf(file);
    // Returning `certain` means a variant never ends the search, while a certain match ends it
    // without listing the file again.
    if (id && m_loadedIds.count(*id))
        return certain; // already loaded under another name: the loader takes that one
    // Only a certain match is remembered, so a later entry with the same name is not resolved
    // again; a variant is only listed.
    if (certain)
        Remember(node, entry);
    // A file met twice (a variant, then the same file again) is listed and followed once.
    if (id && !m_queuedIds.insert(*id).second)
        return certain;
    // The requester's file is recorded as the library that asked for this one.
    m_result.libraries.push_back({file, entry, m_nodes[static_cast<size_t>(requester)].file,
                                  LibraryDependencies::InSystemFolder(file)});
    // The node joins the queue that Run walks, so its own entries get resolved later.
    m_nodes.push_back(std::move(node));
    return certain;
}

void Walk::Resolve(int requester, const std::string& entry)
{
    // A name already known as loaded, such as a mapped library's soname, needs no search.
    if (IsLoaded(entry))
        return;
    const fs::path origin = m_nodes[static_cast<size_t>(requester)].file.parent_path();
    // An entry containing '/' is used as a path without searching; a relative one is made absolute
    // from the current working directory.
    if (entry.find('/') != std::string::npos) {
        std::string expanded;
        if (!Expand(entry, origin, expanded)) {
            Fail(ERROR_BAD_PATHNAME, entry);
            return;
        }
        // A file that cannot be loaded, or does not exist, counts as missing.
        if (!IsLoaded(expanded) && !Found(requester, entry, fs::absolute(expanded), true))
            m_result.missing.push_back(entry);
        return;
    }
    std::vector<fs::path> folders;
    size_t firstSystem = 0;
    if (!SearchFolders(requester, folders, firstSystem))
        return;
    // The loop stops at the first error.
    for (size_t i = 0; i < folders.size() && m_result.error == ERROR_SUCCESS; ++i) {
        const fs::path folder = fs::absolute(folders[i]);
        // The system folders' own variants are system libraries too; only the plain name decides there.
        if (i < firstSystem && !LibraryDependencies::InSystemFolder(folder / entry)) {
            for (const fs::path& variant : CapabilityVariants(folder, entry))
                (void)Found(requester, entry, variant, false);
        }
        std::error_code ec;
        // The plain name is taken from the first folder where it is a loadable file; an unloadable
        // file makes the search continue with the next folder.
        if (fs::is_regular_file(folder / entry, ec) && Found(requester, entry, folder / entry, true))
            return;
    }
    // Reached when no folder gave a loadable file, and also when an error ended the loop early.
    m_result.missing.push_back(entry);
}

LibraryDependencies::Result Walk::Run(const fs::path& library)
{
    NoteLoaded();
    Node top;
    top.file = fs::absolute(library);
    // A top file that cannot be read ends the walk with ERROR_BAD_EXE_FORMAT, and a malformed one
    // with ERROR_INVALID_DATA; nothing is listed in either case.
    switch (ElfDynamicInfo::Read(top.file, top.info)) {
    case ElfDynamicInfo::Verdict::NotLoadable:
        Fail(ERROR_BAD_EXE_FORMAT, top.file);
        return m_result;
    case ElfDynamicInfo::Verdict::Malformed:
        Fail(ERROR_INVALID_DATA, top.file);
        return m_result;
    case ElfDynamicInfo::Verdict::Read:
        break;
    }
    // A file that is already loaded yields an empty result.
    if (auto id = IdOf(top.file); id && m_loadedIds.count(*id))
        return m_result; // loaded already: a load only counts one more reference
    Remember(top, library.string());
    m_nodes.push_back(std::move(top));
    // Breadth first, as the loader maps them; m_nodes grows while it is walked.
    for (size_t i = 0; i < m_nodes.size() && m_result.error == ERROR_SUCCESS; ++i) {
        // The entries are copied because Resolve adds nodes, which can move the vector and leave a
        // reference into it dangling.
        std::vector<std::string> entries = m_nodes[i].info.needed;
        // Filter entries are resolved after the needed ones.
        entries.insert(entries.end(), m_nodes[i].info.filters.begin(), m_nodes[i].info.filters.end());
        for (const std::string& entry : entries)
            Resolve(static_cast<int>(i), entry);
    }
    return m_result;
}

} // namespace

LibraryDependencies::Result LibraryDependencies::Resolve(const fs::path& library)
{
    // A fresh walk each call. The system folder lists are cached, so they stay the same across
    // calls.
    return Walk().Run(library);
}

bool LibraryDependencies::InSystemFolder(const fs::path& file)
{
    std::error_code ec;
    // weakly_canonical resolves links in the part that exists, so a file under a linked folder
    // matches its real folder.
    fs::path canonical = fs::weakly_canonical(file, ec);
    if (ec)
        return false;
    for (const fs::path& folder : CanonicalSystemFolders()) {
        // Matching goes by whole path components, and the file needs at least one more component
        // than the folder. /usr/lib/libc.so.6 lies in /usr/lib; /usr/lib64/x does not, because
        // "lib64" differs from "lib"; /usr/lib itself does not count.
        auto [folderEnd, fileIt] = std::mismatch(folder.begin(), folder.end(), canonical.begin(), canonical.end());
        if (folderEnd == folder.end() && fileIt != canonical.end())
            return true;
    }
    return false;
}

} // namespace os::kernel
