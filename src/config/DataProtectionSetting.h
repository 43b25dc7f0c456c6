// DataProtectionSetting: the setting that holds the default pass phrase of data protection, kept in a file of the
// installed platform folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace CorvaneUtility::Configuration {

// The default pass phrase is what data protection uses when its caller passes none. It is a setting rather than
// a constant of the program, so an installation can choose its own; without the setting the pass phrase is the
// historical default, so data protected by earlier versions stays readable.
//
// The file is "<installed platform folder>/dataprotection.conf" (the installed platform folder of the host
// root), text with one "name=value" per line; blank lines and lines starting with '#' are ignored, blanks around
// the name and the value are dropped. The pass phrase is the value of "DefaultPassPhrase", used as its UTF-8
// bytes. Only the installation should be able to write the file, and it is written readable by its owner only.
class DataProtectionSetting {
public:
    static constexpr std::string_view kBuiltInDefault = "7B1E52C0-3A9F-4d2e-8C61-05DF4A9B2E77";
    static constexpr std::string_view kPassPhraseName = "DefaultPassPhrase";

    static std::filesystem::path File();

    // The configured default pass phrase, or kBuiltInDefault when the file or the name is absent. False when the
    // file exists but cannot be read: guessing a pass phrase then would turn protected data into garbage.
    static bool DefaultPassPhrase(std::string& passPhrase);

    // Writes the setting file (creating the folders it needs), keeping every other line of an existing file.
    static bool SetDefaultPassPhrase(std::string_view passPhrase);
};

} // namespace CorvaneUtility::Configuration
