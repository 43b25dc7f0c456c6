// SsiProcessor: server-side includes: expands "<!--#include ... -->" and "<!--#exec ... -->" directives of a
// page into the text sent to the client.
#pragma once

#include <functional>
#include <string>
#include <stop_token>
#include <string_view>

namespace server {

class SsiProcessor {
public:
    static constexpr int kMaxNesting = 6;
    // A command of "#exec" may run this long and print this much; then it is stopped and the rest dropped.
    static constexpr int kExecTimeLimitMs = 5000;
    static constexpr std::size_t kMaxExecOutput = 1 << 20;
    // How often a command's wait looks for a stop request.
    static constexpr int kStopCheckMs = 50;

    struct Settings {
        std::string root;          // "virtual" includes are below it
        std::string canonicalRoot; // no include may lead outside it
        std::function<bool(std::string_view path)> isSsi; // whether an included file is itself expanded
        // Takes each message for the error log.
        std::function<void(const std::string& message)> report;
        // A command still running when a stop is requested is ended at once.
        std::stop_token stop;
    };

    explicit SsiProcessor(Settings settings) : m_settings(std::move(settings)) {}

    // Expands the page into `out`. False when the page itself cannot be opened.
    bool Run(const std::string& path, std::string& out);

private:
    bool Process(const std::string& path, int level, std::string& out);
    void Include(std::string_view arguments, const std::string& currentPath, int level, std::string& out);
    void Exec(std::string_view arguments, const std::string& currentPath, std::string& out);
    void Error(const std::string& message);

    Settings m_settings;
};

} // namespace server
