// Keyword files and pastes from anywhere: whatever the bytes, reading a file
// gives well-formed UTF-8, and splitting it gives keywords without line ends,
// each either stored whole or refused.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "store/keyword_import.h"
#include "text/charset.h"

namespace {

void Require(bool condition) {
    if (!condition)
        std::abort();
}

void CheckLines(const qinghe::Bytes& utf8) {
    const qinghe::KeywordLines lines = qinghe::SplitKeywordLines(utf8);
    for (const qinghe::Text& keyword : lines.storable) {
        Require(!keyword.empty());
        Require(keyword.view().find_first_of("\r\n") == std::string_view::npos);
        // Stored whole: no "?" stands for a lost character, so the keyword
        // survives the way to UTF-8 and back.
        const qinghe::Text back = qinghe::AnsiToUtf8(keyword);
        Require(qinghe::Utf8ToAnsi(qinghe::Bytes(back.view())) == keyword);
    }
    for (const qinghe::Bytes& line : lines.unstorable) {
        Require(!line.empty());
        Require(line.view().find_first_of("\r\n") == std::string_view::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const qinghe::Bytes content(data, size);
    for (const qinghe::KeywordFileKind kind :
         {qinghe::KeywordFileKind::Text, qinghe::KeywordFileKind::Csv}) {
        const qinghe::Bytes read = qinghe::ReadKeywordFile(content, kind);
        Require(qinghe::IsWellFormedUtf8(read.view()));
        CheckLines(read);
    }
    if (qinghe::IsWellFormedUtf8(content.view()))
        CheckLines(content);
    return 0;
}
