// INI-file profile functions. A bare file name ("QUENLINK.INI") is looked up in the
// configuration folder (platform::ConfigFolder()); a path is used as it is. Section and key
// names compare without case. Writes go through a temporary file and a rename.
#pragma once
#include <string>

namespace platform {

int GetPrivateProfileIntA(const char* section, const char* key, int defaultValue, const char* file);
std::string GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                                     const char* file);
bool WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* file);
std::string ResolveProfilePath(const char* file);

}  // namespace platform
