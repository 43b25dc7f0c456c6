// RecordLine: the text of one log record as it is written to the log file.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace tracekit {

// One record is one line of UTF-8:
//   2025-01-31 14:03:07.123 pid=1234 tid=1240 level=2 [paneHost] NvWinDlg.cpp:123 ==> CNvWinDlg::extSetTopMost
// The time is local time with milliseconds. Line breaks and other control characters inside the text are
// written as escapes ("\n", "\r", "\x07") so that a record never spans two lines; tabs stay as they are.
class RecordLine {
public:
    struct Fields {
        std::u16string_view module;
        std::uint32_t level = 0;
        std::u16string_view sourceFile;
        std::uint32_t line = 0;
        std::u16string_view text;
    };

    // `day` receives the record's local date as "YYYYMMDD", which names the file it belongs in.
    static std::string Format(const Fields& fields, const timespec& now, long processId, long threadId,
                              std::string& day);
};

} // namespace tracekit
