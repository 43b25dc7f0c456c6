// The C entry points of tracekit.so.
#pragma GCC visibility push(default)
#include "orsa/tracekit.h"
#pragma GCC visibility pop

#include "RecordLine.h"
#include "ServerRegistry.h"
#include "UniText.h"

#include <string>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr uint32_t kSuccess = 0x20FF0000u;
constexpr uint32_t kInvalidArgument = 0xE0FF0007u;
constexpr uint32_t kFailure = 0xE0FF0001u;

std::u16string_view View(const char16_t* text)
{
    // A null pointer reads as empty text, so every entry point accepts null strings.
    return text ? std::u16string_view(text) : std::u16string_view();
}

std::string Narrow(const char16_t* text)
{
    return peers::unitext::Utf16ToUtf8(View(text));
}

} // namespace

extern "C" {

ORSA_LOG_HANDLE Log_ConstructServer(const char16_t* folder)
{
    // Only one server is built this way; later calls get the first one's handle, whatever folder
    // they pass.
    return tracekit::ServerRegistry::Instance().ConstructDefault(Narrow(folder));
}

uint32_t Log_SetLogFilePath(ORSA_LOG_HANDLE handle, const char16_t* reserved, const char16_t* folder,
                            const char16_t* prefix)
{
    (void)reserved;
    auto server = tracekit::ServerRegistry::Instance().Find(handle);
    // An unknown handle, or a null or empty folder, is refused before the server is touched. The
    // reserved argument is ignored.
    if (!server || View(folder).empty())
        return kInvalidArgument;
    return server->SetLogFilePath(Narrow(folder), Narrow(prefix));
}

ORSA_LOG_HANDLE Log_GetDefaultHandle(void)
{
    return tracekit::ServerRegistry::Instance().DefaultHandle();
}

uint32_t Log_GetLogLevel(ORSA_LOG_HANDLE handle, const char16_t* module)
{
    auto server = tracekit::ServerRegistry::Instance().Find(handle);
    // An unknown handle answers threshold 0.
    return server ? server->Threshold(View(module)) : 0;
}

uint32_t Log_Flush(ORSA_LOG_HANDLE handle, const char16_t* module, uint32_t level, const char16_t* sourceFile,
                   uint32_t line, const char16_t* text, uint32_t byteLength)
{
    // The shared pointer keeps the server alive until Append returns, even if Log_Destroy runs
    // meanwhile on another thread.
    auto server = tracekit::ServerRegistry::Instance().Find(handle);
    if (!server)
        return kInvalidArgument;
    tracekit::RecordLine::Fields fields;
    fields.module = View(module);
    fields.level = level;
    fields.sourceFile = View(sourceFile);
    fields.line = line;
    // An odd byte count leaves half a code unit over, which is not text.
    if (text)
        fields.text = std::u16string_view(text, byteLength / sizeof(char16_t));
    timespec now {};
    // Wall-clock time, because both the stamp and the file's day are calendar values.
    clock_gettime(CLOCK_REALTIME, &now);
    std::string day;
    std::string record = tracekit::RecordLine::Format(fields, now, static_cast<long>(getpid()),
                                                      static_cast<long>(syscall(SYS_gettid)), day);
    // kFailure stands for every dropped record, with no further detail.
    return server->Append(record, day) ? kSuccess : kFailure;
}

void Log_Destroy(ORSA_LOG_HANDLE handle)
{
    tracekit::ServerRegistry::Instance().Destroy(handle);
}

} // extern "C"
