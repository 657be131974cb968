// The folders the system keeps its files in, mapped onto the XDG base directories and
// created on demand:
//   common data folder  (the shared application data, ...\Trevik\Corvane):
//                         $XDG_DATA_HOME/Trevik/Corvane      (default ~/.local/share/...)
//   configuration        (registry, INI files): $XDG_CONFIG_HOME/Trevik (default ~/.config/Trevik)
//   documents folder     XDG_DOCUMENTS_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (what desktops
//                        write, in the user's language), else $XDG_DOCUMENTS_DIR, else
//                        ~/Documents, else the home folder
//   temporary folder     $TMPDIR, else /tmp
//   program folder       the folder of the running program
#pragma once
#include <filesystem>
#include <string_view>

namespace platform {

std::filesystem::path CommonDataFolder();   // created when missing; empty when it cannot be
std::filesystem::path ConfigFolder();       // created when missing
std::filesystem::path DocumentsFolder();
std::filesystem::path TempFolder();
std::filesystem::path HomeFolder();         // $HOME when absolute, else the account's home
// One folder of $XDG_CONFIG_HOME/user-dirs.dirs (name such as "XDG_DOCUMENTS_DIR"), with $HOME
// expanded; empty when the file or the entry is missing or unreadable.
std::filesystem::path UserDirFromFile(const char* name);
// The same entry read from the file's text.
std::filesystem::path UserDirInText(std::string_view text, const char* name);
// Creates the folder and its missing parents; true when it exists afterwards.
bool EnsureFolder(const std::filesystem::path& folder);

}  // namespace platform
