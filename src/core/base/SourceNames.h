#pragma once

#include <string_view>

namespace vorlix {

// The name in a list of paths that stands for the already open standard
// input; also the source name of what was read from it.
inline constexpr std::string_view kStandardInput = "-";
// The source name of the clipboard's text: no path holds a NUL, so no file
// can be taken for it. Front ends show a text of their own for it.
inline constexpr std::string_view kClipboardSource{"\0clipboard", 10};

} // namespace vorlix
