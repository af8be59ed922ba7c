// The texts of pavacli --version and of --help around its groups of
// options (CliHelp in cli/options.h puts them together).
#pragma once

namespace pava {

extern const char kCliHelpUsage[];
extern const char kCliHelpEnd[];
extern const char kCliVersion[];

// Exit statuses of pavacli.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;   // a picture could not be read, converted or saved
inline constexpr int kExitUsage = 2;    // a bad command line, refused before any work
inline constexpr int kExitExists = 15;  // an output file exists and --force was not given

}  // namespace pava
