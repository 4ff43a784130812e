#pragma once

#include <string>
#include <vector>

// The program's command-line arguments after its own name, as UTF-8. An
// argument that is not valid UTF-16 stays in the list as an empty text.
std::vector<std::string> CommandLineArgumentsUtf8();
// UTF-16 to UTF-8; empty for no text or text that cannot be converted. Only
// the first 32767 units are taken, the longest command line there is.
std::string WideToUtf8(const wchar_t* text);
