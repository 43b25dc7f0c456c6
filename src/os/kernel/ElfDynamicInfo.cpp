/*
 * Reads a shared object's dynamic section straight from its file with pread, nothing mapped. Read
 * accepts only ELF of this build's class and byte order and of the machine named by
 * /proc/self/exe. It then reads the program headers, finds PT_DYNAMIC and reads its entries.
 * DT_STRTAB's address is turned into a file offset through the PT_LOAD segments, and the string
 * table is loaded. A second pass resolves each string-valued tag into `info`. Every bound is
 * tested by subtracting from the file size, never by adding to an offset, so large header values
 * cannot wrap.
 */
#include "os/kernel/ElfDynamicInfo.h"

#include "os/kernel/UniqueFd.h"

#include <cerrno>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os::kernel {

namespace {

// Bounds that no real object comes near; a file beyond them is taken as malformed rather than read at length.
constexpr std::size_t kMaxProgramHeaders = 4096;
constexpr std::size_t kMaxDynamicEntries = 65536;
// 64 MiB.
constexpr std::size_t kMaxStringTable = 64u << 20;

// Loops over short reads and retries on EINTR. A zero-byte read (end of file before `size` bytes)
// or any other error returns false, with the buffer possibly part-filled.
bool ReadAt(int fd, void* buffer, std::size_t size, std::uint64_t offset)
{
    auto* bytes = static_cast<char*>(buffer);
    while (size > 0) {
        ssize_t n = pread(fd, bytes, size, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return true;
}

// The machine this process runs on, as its own program file names it.
Elf64_Half ProgramMachine()
{
    // Worked out once, on first call, as a function-local static. If the program file cannot be
    // read, EM_NONE is kept for the rest of the process.
    static Elf64_Half machine = [] {
        ElfW(Ehdr) header{};
        UniqueFd fd(open("/proc/self/exe", O_RDONLY | O_CLOEXEC));
        if (!fd.Valid() || !ReadAt(fd.Get(), &header, sizeof header, 0))
            return static_cast<Elf64_Half>(EM_NONE);
        return static_cast<Elf64_Half>(header.e_machine);
    }();
    return machine;
}

// Fixed at compile time and compared with e_ident, so a 64-bit process refuses 32-bit objects and
// the reverse.
constexpr unsigned char kOwnClass = sizeof(void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char kOwnData =
    __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? ELFDATA2LSB : ELFDATA2MSB;

// The file offset of `address` in the segment that loads it.
std::optional<std::uint64_t> FileOffset(const std::vector<ElfW(Phdr)>& segments, std::uint64_t address)
{
    for (const auto& segment : segments) {
        // The subtraction runs only after `address >= p_vaddr`, so it cannot wrap. Only bytes held
        // in the file count, not the tail up to p_memsz. Example: p_vaddr 0x1000, p_offset 0x800,
        // p_filesz 0x400, address 0x1100 gives 0x900.
        if (segment.p_type == PT_LOAD && address >= segment.p_vaddr && address - segment.p_vaddr < segment.p_filesz)
            return segment.p_offset + (address - segment.p_vaddr);
    }
    return std::nullopt;
}

} // namespace

ElfDynamicInfo::Verdict ElfDynamicInfo::Read(const std::filesystem::path& file, ElfDynamicInfo& info)
{
    // Clears fields left by an earlier call. A Malformed result can still leave entries read
    // before the failure.
    info = ElfDynamicInfo{};
    UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    // Folders, devices and FIFOs are NotLoadable before a byte is read.
    if (!fd.Valid() || fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode))
        return Verdict::NotLoadable;
    const auto fileSize = static_cast<std::uint64_t>(status.st_size);

    ElfW(Ehdr) header{};
    // A file shorter than the ELF header is NotLoadable, not Malformed.
    if (!ReadAt(fd.Get(), &header, sizeof header, 0) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
        header.e_ident[EI_CLASS] != kOwnClass || header.e_ident[EI_DATA] != kOwnData ||
        header.e_machine != ProgramMachine())
        return Verdict::NotLoadable;
    // e_phentsize must equal this build's Phdr size, because the table is read straight into Phdr
    // structures.
    if (header.e_phentsize != sizeof(ElfW(Phdr)) || header.e_phnum > kMaxProgramHeaders ||
        header.e_phoff > fileSize || header.e_phnum * sizeof(ElfW(Phdr)) > fileSize - header.e_phoff)
        return Verdict::Malformed;

    std::vector<ElfW(Phdr)> segments(header.e_phnum);
    if (!segments.empty() &&
        !ReadAt(fd.Get(), segments.data(), segments.size() * sizeof(ElfW(Phdr)), header.e_phoff))
        return Verdict::Malformed;
    const ElfW(Phdr)* dynamicSegment = nullptr;
    // With several PT_DYNAMIC headers, the last one is used.
    for (const auto& segment : segments) {
        if (segment.p_type == PT_DYNAMIC)
            dynamicSegment = &segment;
    }
    if (!dynamicSegment)
        return Verdict::Read;
    if (dynamicSegment->p_offset > fileSize || dynamicSegment->p_filesz > fileSize - dynamicSegment->p_offset ||
        dynamicSegment->p_filesz / sizeof(ElfW(Dyn)) > kMaxDynamicEntries)
        return Verdict::Malformed;

    // The division drops a trailing partial entry.
    std::vector<ElfW(Dyn)> entries(dynamicSegment->p_filesz / sizeof(ElfW(Dyn)));
    if (!entries.empty() &&
        !ReadAt(fd.Get(), entries.data(), entries.size() * sizeof(ElfW(Dyn)), dynamicSegment->p_offset))
        return Verdict::Malformed;

    std::optional<std::uint64_t> stringTableAddress;
    std::uint64_t stringTableSize = 0;
    // The first pass only finds the string table and flags, since DT_STRTAB may follow the entries
    // that need it. Both passes stop at DT_NULL.
    for (const auto& entry : entries) {
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag == DT_STRTAB)
            stringTableAddress = entry.d_un.d_ptr;
        else if (entry.d_tag == DT_STRSZ)
            stringTableSize = entry.d_un.d_val;
        else if (entry.d_tag == DT_FLAGS_1)
            info.noDefaultLibraries = (entry.d_un.d_val & DF_1_NODEFLIB) != 0;
    }
    std::string strings;
    if (stringTableAddress) {
        auto offset = FileOffset(segments, *stringTableAddress);
        // DT_STRTAB without DT_STRSZ gives an empty table, and then any string entry below is
        // Malformed.
        if (!offset || stringTableSize > kMaxStringTable || *offset > fileSize ||
            stringTableSize > fileSize - *offset)
            return Verdict::Malformed;
        strings.resize(stringTableSize);
        if (!strings.empty() && !ReadAt(fd.Get(), strings.data(), strings.size(), *offset))
            return Verdict::Malformed;
    }
    // Table "\0libm\0" (size 6): offset 1 gives "libm"; offset 6 is past the end and gives
    // nullopt. So does a string without a NUL after it.
    auto text = [&strings](std::uint64_t offset) -> std::optional<std::string> {
        if (offset >= strings.size())
            return std::nullopt;
        std::size_t end = strings.find('\0', offset);
        if (end == std::string::npos)
            return std::nullopt;
        return strings.substr(offset, end - offset);
    };
    for (const auto& entry : entries) {
        if (entry.d_tag == DT_NULL)
            break;
        if (entry.d_tag != DT_NEEDED && entry.d_tag != DT_FILTER && entry.d_tag != DT_AUXILIARY &&
            entry.d_tag != DT_SONAME && entry.d_tag != DT_RPATH && entry.d_tag != DT_RUNPATH)
            continue;
        auto value = text(entry.d_un.d_val);
        // One unresolvable string fails the whole object instead of skipping that entry.
        if (!value)
            return Verdict::Malformed;
        switch (entry.d_tag) {
        case DT_NEEDED:
            info.needed.push_back(std::move(*value));
            break;
        case DT_FILTER:
        case DT_AUXILIARY:
            info.filters.push_back(std::move(*value));
            break;
        case DT_SONAME:
            // A repeated DT_SONAME, DT_RPATH or DT_RUNPATH replaces the earlier value.
            info.soname = std::move(*value);
            break;
        case DT_RPATH:
            info.rpath = std::move(*value);
            break;
        // Only DT_RUNPATH reaches here, as the filter above lets through just these six tags.
        default:
            info.runpath = std::move(*value);
            break;
        }
    }
    return Verdict::Read;
}

} // namespace os::kernel
