#include "text/charset.h"

#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unorm2.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "text/charset_tables.h"
#include "text/utf8_origin.h"

namespace qinghe {

namespace charset_detail {

namespace {

constexpr const char* kGbkConverter = "windows-936-2000";

std::unique_ptr<Tables> BuildTables() {
    auto t = std::make_unique<Tables>();
    std::memset(t.get(), 0, sizeof(Tables));
    for (char32_t c = 0; c < 0x10000; ++c) {
        if (u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NFC_QUICK_CHECK) == UNORM_MAYBE) {
            t->combinesBackward[c >> 6] |= std::uint64_t{1} << (c & 63);
        }
    }

    UErrorCode status = U_ZERO_ERROR;
    UConverter* cnv = ucnv_open(kGbkConverter, &status);
    // A stopping callback tells a real mapping from a substitution.
    ucnv_setFromUCallBack(cnv, UCNV_FROM_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    ucnv_setToUCallBack(cnv, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    if (U_FAILURE(status)) {
        // Without converter data only ASCII converts; the rest becomes "?" / U+FFFD.
        ucnv_close(cnv);
        for (char32_t c = 1; c < 0x80; ++c)
            t->toGbk[c] = static_cast<std::uint16_t>(c);
        return t;
    }

    for (char32_t c = 1; c < 0x10000; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF)
            continue;
        const UChar unit = static_cast<UChar>(c);
        char out[4];
        status = U_ZERO_ERROR;
        const int n = ucnv_fromUChars(cnv, out, sizeof out, &unit, 1, &status);
        if (U_FAILURE(status))
            continue;
        if (n == 1)
            t->toGbk[c] = static_cast<unsigned char>(out[0]);
        if (n == 2) {
            t->toGbk[c] = static_cast<std::uint16_t>(static_cast<unsigned char>(out[0]) << 8 |
                                                     static_cast<unsigned char>(out[1]));
        }
    }

    UChar units[4];
    for (int b = 0x80; b <= 0xFF; ++b) {
        const char in = static_cast<char>(b);
        status = U_ZERO_ERROR;
        if (ucnv_toUChars(cnv, units, 4, &in, 1, &status) == 1 && U_SUCCESS(status)) {
            t->fromGbkSingle[b - 0x80] = units[0];
        }
    }
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
        if (t->fromGbkSingle[lead - 0x80] != 0)
            continue;
        for (int trail = 0; trail <= 0xFF; ++trail) {
            const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            status = U_ZERO_ERROR;
            if (ucnv_toUChars(cnv, units, 4, in, 2, &status) == 1 && U_SUCCESS(status)) {
                t->fromGbk[lead - 0x81][trail] = units[0];
            }
        }
    }
    ucnv_close(cnv);

    for (char32_t c = 0; c < 0x10000; ++c) {
        const std::uint16_t g = t->toGbk[c];
        if (g > 0xFF && !t->CombinesBackward(c)) {
            const unsigned char bytes[2] = {static_cast<unsigned char>(g >> 8),
                                            static_cast<unsigned char>(g & 0xFF)};
            std::memcpy(&t->twoByteGbk[c], bytes, 2);
        }
    }

    t->everyMappingRoundTrips = true;
    for (char32_t c = 0x80; c < 0x10000; ++c) {
        const std::uint16_t g = t->toGbk[c];
        if (g == 0)
            continue;
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(g > 0xFF ? g >> 8 : g),
                                       static_cast<std::uint8_t>(g & 0xFF)};
        const std::uint8_t* p = bytes;
        if (DecodeGbk(*t, p, bytes + (g > 0xFF ? 2 : 1)) != c)
            t->everyMappingRoundTrips = false;
    }
    return t;
}

}  // namespace

const Tables& GetTables() {
    static const std::unique_ptr<Tables> tables = BuildTables();
    return *tables;
}

char32_t ComposeIn936(char32_t base, char32_t mark) {
    static const UNormalizer2* const nfc = [] {
        UErrorCode status = U_ZERO_ERROR;
        const UNormalizer2* n = unorm2_getNFCInstance(&status);
        return U_SUCCESS(status) ? n : nullptr;
    }();
    if (nfc == nullptr)
        return 0;
    const UChar32 composed =
        unorm2_composePair(nfc, static_cast<UChar32>(base), static_cast<UChar32>(mark));
    if (composed <= 0 || composed >= 0x10000)
        return 0;
    return GetTables().toGbk[composed] != 0 ? static_cast<char32_t>(composed) : 0;
}

}  // namespace charset_detail

namespace {

using charset_detail::Tables;

bool IsThreeByteCharacter(const std::uint8_t* p, const std::uint8_t* end) {
    if (end - p < 3)
        return false;
    const unsigned b0 = p[0];
    return b0 - 0xE1 <= 0xEF - 0xE1 && b0 != 0xED && ((p[1] ^ 0x80u) | (p[2] ^ 0x80u)) <= 0x3F;
}

char32_t DecodeThreeBytes(const std::uint8_t* p) {
    return static_cast<char32_t>((p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
}

// Writes the characters at p that are three bytes in UTF-8 and two plain bytes
// in code page 936 (twoByte), while out stays below stop; advances p past them
// and returns the new end of the output. A loop with no call in it, so that
// everything it uses stays in registers.
char* PutTwoByteCharacters(const std::uint16_t* twoByte, const std::uint8_t*& p,
                           const std::uint8_t* end, char* out, const char* stop) {
    const std::uint8_t* in = p;
    while (out < stop && IsThreeByteCharacter(in, end)) {
        const std::uint16_t bytes = twoByte[DecodeThreeBytes(in)];
        if (bytes == 0)
            break;
        std::memcpy(out, &bytes, 2);
        out += 2;
        in += 3;
    }
    p = in;
    return out;
}

// Writes characters in code page 936 into a buffer the caller sized. With
// composing on, a base character followed by a mark is written as the
// precomposed character where code page 936 has one (pair by pair, so a second
// mark can compose with the first result). It notes whether the text written
// would convert back to what it was written from, and can record character
// boundaries for that way back.
class GbkWriter {
public:
    // out holds capacity bytes, enough for all that is written.
    GbkWriter(const Tables& t, char* out, std::size_t capacity, bool composing)
        : m_t(t), m_begin(out), m_end(out + capacity), m_out(out), m_composing(composing) {}

    // From now on records checkpoints (input offset from in, output offset) in
    // origin: at the first character boundary at or after every kCheckpointGap
    // output bytes. They are at least that far apart, so there are at most
    // inputSize / kCheckpointGap + 1 of them (no output is longer than its input).
    void RecordCheckpoints(const std::uint8_t* in, std::size_t inputSize, Utf8Origin& origin) {
        const std::size_t most = inputSize / Utf8Origin::kCheckpointGap + 1;
        origin.checkU.resize(most);
        origin.checkG.resize(most);
        m_in = in;
        m_checkU = origin.checkU.data();
        m_checkG = origin.checkG.data();
        m_checkpoints = 0;
        m_nextMark = 0;
    }

    std::size_t checkpoints() const { return m_checkpoints; }

    // Call before writing the character that starts at input p.
    void AtCharacter(const std::uint8_t* p) {
        if (size() >= m_nextMark)
            Record(p, size());
    }

    void PutAscii(const std::uint8_t* p, std::size_t n) {
        const std::size_t at = size();
        for (std::size_t mark = std::max(m_nextMark, at); mark < at + n; mark = m_nextMark)
            Record(p + (mark - at), mark);
        std::memcpy(m_out, p, n);
        m_out += n;
        m_prev = p[n - 1];
        m_prevAt = m_out - 1;
    }

    void Put(char32_t c) {
        if (m_composing && m_prevAt != nullptr && m_t.CombinesBackward(c)) {
            if (const char32_t composed = charset_detail::ComposeIn936(m_prev, c)) {
                m_out = m_prevAt;
                m_lossy = true;
                PutMapped(composed);
                return;
            }
        }
        PutMapped(c);
    }

    // Writes the run of well-formed three-byte UTF-8 sequences at p (leads E1..EC
    // and EE..EF, which take any continuation bytes: the bulk of a Chinese text)
    // and returns where it ends. The same as AtCharacter and Put for each
    // character: the plain two-byte characters in a loop of their own that
    // stops for anything else, and for a checkpoint.
    const std::uint8_t* PutThreeByteRun(const std::uint8_t* p, const std::uint8_t* end) {
        for (;;) {
            // At or past the mark the loop below writes nothing.
            const char* const stop =
                m_begin + std::min(m_nextMark, static_cast<std::size_t>(m_end - m_begin));
            const std::uint8_t* const start = p;
            m_out = PutTwoByteCharacters(m_t.twoByteGbk, p, end, m_out, stop);
            if (p != start) {
                m_prevAt = m_out - 2;
                m_prev = DecodeThreeBytes(p - 3);
            }
            if (!IsThreeByteCharacter(p, end))
                return p;
            // A checkpoint is due, or the character is no plain two-byte one.
            AtCharacter(p);
            const char32_t c = DecodeThreeBytes(p);
            p += 3;
            Put(c);
        }
    }

    std::size_t size() const { return static_cast<std::size_t>(m_out - m_begin); }
    // Whether a "?" stands for another character or a pair was composed.
    bool lossy() const { return m_lossy; }

private:
    void PutMapped(char32_t c) {
        m_prev = c;
        m_prevAt = m_out;
        const std::uint16_t g = c < 0x10000 ? m_t.toGbk[c] : 0;
        if (g == 0) {
            *m_out++ = '?';
            m_lossy = true;  // '?' maps to itself, so this stands for another character
        } else if (g <= 0xFF) {
            *m_out++ = static_cast<char>(g);
        } else {
            *m_out++ = static_cast<char>(g >> 8);
            *m_out++ = static_cast<char>(g & 0xFF);
        }
    }

    void Record(const std::uint8_t* in, std::size_t out) {
        m_checkU[m_checkpoints] = static_cast<std::uint32_t>(in - m_in);
        m_checkG[m_checkpoints] = static_cast<std::uint32_t>(out);
        ++m_checkpoints;
        m_nextMark = out + Utf8Origin::kCheckpointGap;
    }

    const Tables& m_t;
    char* m_begin;
    char* m_end;
    char* m_out;
    bool m_composing;
    bool m_lossy = false;
    char32_t m_prev = 0;
    char* m_prevAt = nullptr;  // where the previous character's bytes start
    const std::uint8_t* m_in = nullptr;
    std::uint32_t* m_checkU = nullptr;
    std::uint32_t* m_checkG = nullptr;
    std::size_t m_checkpoints = 0;
    std::size_t m_nextMark = static_cast<std::size_t>(-1);  // no recording
};

bool IsHighSurrogate(char16_t u) {
    return u >= 0xD800 && u <= 0xDBFF;
}
bool IsLowSurrogate(char16_t u) {
    return u >= 0xDC00 && u <= 0xDFFF;
}

void AppendUnits(Utf16& out, char32_t c) {
    if (c < 0x10000) {
        out.push_back(static_cast<char16_t>(c));
    } else {
        out.push_back(static_cast<char16_t>(0xD7C0 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 | (c & 0x3FF)));
    }
}

// Units up to the first zero unit, surrogate pairs joined; a lone surrogate
// stays a surrogate code point.
template <typename F>
void ForEachCodePoint(const Utf16& units, F&& f) {
    for (std::size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        char32_t c = units[i];
        if (IsHighSurrogate(units[i]) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
        }
        f(c);
    }
}

std::size_t UnitsBeforeZero(const Utf16& units) {
    std::size_t n = 0;
    while (n < units.size() && units[n] != 0)
        ++n;
    return n;
}

Text EncodeGbk(const Utf16& units, bool composing) {
    std::string out(UnitsBeforeZero(units) * 2, '\0');
    if (out.empty())
        return {};
    GbkWriter writer(charset_detail::GetTables(), out.data(), out.size(), composing);
    ForEachCodePoint(units, [&](char32_t c) { writer.Put(c); });
    out.resize(writer.size());
    return Text(std::move(out));
}

// Any other code page ICU knows, by its Windows name or its IBM name.
UConverter* OpenCodePage(int codePage) {
    for (const char* prefix : {"windows-", "ibm-"}) {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* cnv = ucnv_open((prefix + std::to_string(codePage)).c_str(), &status);
        if (U_SUCCESS(status))
            return cnv;
        ucnv_close(cnv);
    }
    return nullptr;
}

}  // namespace

Utf16 Utf8ToUtf16(const Bytes& bytes) {
    Utf16 out;
    out.reserve(bytes.size());
    const std::uint8_t* p = bytes.data();
    const std::uint8_t* end = p + bytes.size();
    while (p < end)
        AppendUnits(out, charset_detail::DecodeUtf8(p, end));
    return out;
}

Text Utf16ToGbk(const Utf16& units) {
    return EncodeGbk(units, true);
}

namespace {

// Utf8ToAnsi, with the checkpoints and size of the origin when origin is given
// and the UTF-8 can stand for the text.
Text ConvertUtf8(const Bytes& bytes, Utf8Origin* origin) {
    if (origin != nullptr) {
        origin->taken.clear();
        origin->buffer.reset();
        origin->utf8Size = 0;
        origin->checkU.clear();
        origin->checkG.clear();
    }
    // A U+0000 ends the text, and in UTF-8 only U+0000 holds a zero byte.
    // An empty Bytes has no buffer: memchr must not see its null pointer.
    if (bytes.empty())
        return {};
    const std::uint8_t* p = bytes.data();
    std::size_t n = bytes.size();
    if (const void* zero = std::memchr(p, 0, n)) {
        n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - p);
    }
    if (n == 0)
        return {};
    const std::uint8_t* const begin = p;
    const std::uint8_t* const end = p + n;

    const Tables& t = charset_detail::GetTables();
    const bool keepOrigin =
        origin != nullptr && n >= Utf8Origin::kMinSize && t.everyMappingRoundTrips;
    // Every character takes at least as many UTF-8 bytes as its 936 form.
    std::string out(n, '\0');
    GbkWriter writer(t, out.data(), out.size(), true);
    if (keepOrigin)
        writer.RecordCheckpoints(begin, n, *origin);
    while (p < end) {
        const std::uint8_t* run = p;
        p = charset_detail::SkipAscii(p, end);
        if (p != run) {
            writer.PutAscii(run, static_cast<std::size_t>(p - run));
            if (p == end)
                break;
        }
        p = writer.PutThreeByteRun(p, end);
        if (p < end && *p >= 0x80) {
            writer.AtCharacter(p);
            writer.Put(charset_detail::DecodeUtf8(p, end));
        }
    }
    out.resize(writer.size());
    if (keepOrigin) {
        // DecodeUtf8 gives U+FFFD for ill-formed input, which 936 lacks: a
        // lossless text was well-formed.
        if (writer.lossy()) {
            origin->checkU.clear();
            origin->checkG.clear();
        } else {
            origin->utf8Size = n;
            origin->checkU.resize(writer.checkpoints());
            origin->checkG.resize(writer.checkpoints());
        }
    }
    return Text(std::move(out));
}

}  // namespace

Text Utf8ToAnsi(const Bytes& bytes) {
    return ConvertUtf8(bytes, nullptr);
}

Text Utf8ToAnsi(Bytes bytes, Utf8Origin& origin) {
    Text text = ConvertUtf8(bytes, &origin);
    if (origin.utf8Size > 0) {
        std::vector<std::uint8_t>& taken = bytes.vec();
        taken.resize(origin.utf8Size);  // a zero byte ended the text
        origin.taken = std::move(taken);
    }
    return text;
}

Utf16 CodePageToUtf16(const Text& text, int codePage) {
    Utf16 out;
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* end = p + text.size();
    if (codePage == kCodePageGbk) {
        const Tables& t = charset_detail::GetTables();
        out.reserve(text.size() + 1);
        while (p < end)
            AppendUnits(out, charset_detail::DecodeGbk(t, p, end));
    } else if (codePage == kCodePageUtf8) {
        out.reserve(text.size() + 1);
        while (p < end)
            AppendUnits(out, charset_detail::DecodeUtf8(p, end));
    } else {
        UConverter* cnv = OpenCodePage(codePage);
        if (cnv == nullptr)
            return {};
        out.resize(text.size() * 2 + 2);
        UErrorCode status = U_ZERO_ERROR;
        const int n = ucnv_toUChars(cnv, reinterpret_cast<UChar*>(out.data()),
                                    static_cast<int32_t>(out.size()), text.data(),
                                    static_cast<int32_t>(text.size()), &status);
        ucnv_close(cnv);
        if (U_FAILURE(status))
            return {};
        out.resize(static_cast<std::size_t>(n));
    }
    out.push_back(0);
    return out;
}

Text Utf16ToCodePage(const Utf16& units, int codePage) {
    if (codePage == kCodePageGbk)
        return EncodeGbk(units, false);
    if (codePage == kCodePageUtf8) {
        std::string out;
        out.reserve(UnitsBeforeZero(units) * 3);
        char buf[4];
        ForEachCodePoint(units,
                         [&](char32_t c) { out.append(buf, charset_detail::EncodeUtf8(c, buf)); });
        return Text(std::move(out));
    }
    const std::size_t n = UnitsBeforeZero(units);
    if (n == 0)
        return {};
    UConverter* cnv = OpenCodePage(codePage);
    if (cnv == nullptr)
        return {};
    UErrorCode status = U_ZERO_ERROR;
    std::string out(n * static_cast<std::size_t>(ucnv_getMaxCharSize(cnv)) + 1, '\0');
    const int written = ucnv_fromUChars(cnv, out.data(), static_cast<int32_t>(out.size()),
                                        reinterpret_cast<const UChar*>(units.data()),
                                        static_cast<int32_t>(n), &status);
    ucnv_close(cnv);
    if (U_FAILURE(status))
        return {};
    out.resize(static_cast<std::size_t>(written));
    return Text(std::move(out));
}

Text Gbk(std::u8string_view utf8) {
    return Gbk(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
}

Text Gbk(std::string_view utf8) {
    return Utf8ToAnsi(Bytes(utf8));
}

std::string Utf8Of(const Text& text) {
    return AnsiToUtf8(text).str();
}

Text AnsiToUtf8(const Text& text) {
    // The same as through UTF-16 (no code-page-936 character is a surrogate),
    // in one pass: whole tables and lists are converted at once.
    if (text.empty())
        return {};
    const Tables& t = charset_detail::GetTables();
    const auto* p = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto* const end = p + text.size();
    // One byte can give three (0x80 is U+20AC; a lone lead byte U+FFFD).
    std::string out(text.size() * 3, '\0');
    char* o = out.data();
    while (p < end) {
        const std::uint8_t* run = p;
        p = charset_detail::SkipAscii(p, end);
        std::memcpy(o, run, static_cast<std::size_t>(p - run));
        o += p - run;
        while (p < end && *p >= 0x80)
            o += charset_detail::EncodeUtf8(charset_detail::DecodeGbk(t, p, end), o);
    }
    out.resize(static_cast<std::size_t>(o - out.data()));
    return Text(std::move(out));
}

std::optional<Text> Utf8ToAnsiWhole(const Bytes& bytes) {
    const std::string_view in = bytes.view();
    if (in.find('\0') != std::string_view::npos)
        return std::nullopt;
    // Every "?" written stands for a "?" given or for a character 936 lacks
    // (ill-formed input decodes to U+FFFD, which it lacks); composing never
    // writes one. So the text is whole when the counts agree.
    Text out = Utf8ToAnsi(bytes);
    const auto marks = [](std::string_view s) { return std::count(s.begin(), s.end(), '?'); };
    if (marks(out.view()) != marks(in))
        return std::nullopt;
    return out;
}

}  // namespace qinghe
