#pragma once

#include "core/base/Flow.h"

#include <gsf/gsf-infile.h>

#include <functional>
#include <string_view>

namespace vorlix::formats {

enum class WordTextRead { Read, Damaged, NotFollowed, Encrypted };

// The text of a Word 97-2003 document in reading order, by the piece table
// in its table stream: main text, footnotes, headers, comments and text
// boxes as Word shows them, whatever order a fast save left their bytes in
// (field codes such as HYPERLINK "mailto:..." come before the text they
// show). A non-breaking hyphen is read as a hyphen, an optional one as
// nothing. `document` is the file's WordDocument stream, `root` the storage
// it lies in. NotFollowed (nothing handed on): no piece table to follow, or
// one that lied and gave nothing, and the stream is to be read another way;
// Damaged: the table lied (a piece ending before it starts, or running past
// the stream, which gives what the stream holds of it); Encrypted: nothing
// to read.
// `flow`: what `text` last answered.
WordTextRead ReadWordText(GsfInfile* root, GsfInput* document, const std::function<Flow(std::string_view)>& text,
                          Flow& flow);

} // namespace vorlix::formats
