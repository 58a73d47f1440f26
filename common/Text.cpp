// GBK <-> UTF-8 conversion through iconv, and the GBK path helpers.
#include "common/Text.h"

#include <cerrno>
#include <charconv>
#include <iconv.h>

namespace common {
namespace {

bool IsAscii(std::string_view text)
{
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

// Length of the UTF-8 sequence that starts with lead, 1 for a stray byte.
std::size_t Utf8SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    if (lead >= 0xE0)
        return lead <= 0xEF ? 3 : 1;
    if (lead >= 0xC2)
        return 2;
    return 1;
}

// Bytes to skip after an input sequence the converter rejected: a GBK
// character that does not map is two bytes when its lead and trail look
// right; an unmappable UTF-8 character is skipped whole.
std::size_t SkipLength(const char* in, std::size_t left, bool fromGbk)
{
    const auto lead = static_cast<unsigned char>(in[0]);
    std::size_t n = 1;
    if (fromGbk) {
        if (lead >= 0x81 && lead <= 0xFE && left >= 2) {
            const auto trail = static_cast<unsigned char>(in[1]);
            if (trail >= 0x40 && trail <= 0xFE && trail != 0x7F)
                n = 2;
        }
    } else {
        n = Utf8SequenceLength(lead);
        if (n > left)
            n = 1;
        for (std::size_t i = 1; i < n; ++i)
            if ((static_cast<unsigned char>(in[i]) & 0xC0) != 0x80)
                return 1;
    }
    return n;
}

std::string Convert(std::string_view input, const char* to, const char* from,
                    bool fromGbk)
{
    if (IsAscii(input))
        return std::string(input);
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        // Without a converter keep what is plain ASCII.
        std::string out(input);
        for (char& c : out)
            if (static_cast<unsigned char>(c) >= 0x80)
                c = '?';
        return out;
    }
    std::string out;
    out.reserve(input.size() * 2);
    char buffer[1024];
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    while (inLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof(buffer);
        const std::size_t rc = iconv(cd, &in, &inLeft, &dst, &dstLeft);
        out.append(buffer, dst - buffer);
        if (rc != static_cast<std::size_t>(-1))
            continue;
        if (errno == E2BIG)
            continue;
        // EILSEQ (invalid or unmappable) or EINVAL (cut at the end).
        const std::size_t skip = errno == EINVAL ? inLeft : SkipLength(in, inLeft, fromGbk);
        out.push_back('?');
        in += skip;
        inLeft -= skip;
    }
    iconv_close(cd);
    return out;
}

} // namespace

std::string GbkToUtf8(std::string_view gbk)
{
    return Convert(gbk, "UTF-8", "GBK", true);
}

std::string Utf8ToGbk(std::string_view utf8)
{
    return Convert(utf8, "GBK", "UTF-8", false);
}

bool FitsGbk(std::string_view utf8)
{
    return GbkToUtf8(Utf8ToGbk(utf8)) == utf8;
}

std::filesystem::path GbkPathToFs(std::string_view gbkPath)
{
    // UTF-8 never uses 0x5C inside a multi-byte character, so the
    // separators can be replaced after the conversion.
    std::string utf8 = GbkToUtf8(gbkPath);
    for (char& c : utf8)
        if (c == '\\')
            c = '/';
    return std::filesystem::path(utf8);
}

std::size_t FindFirstSeparator(std::string_view text, std::size_t from)
{
    std::size_t i = from;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (IsSeparator(text[i]))
            return i;
        i += (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) ? 2 : 1;
    }
    return std::string_view::npos;
}

std::size_t FindLastSeparator(std::string_view text)
{
    std::size_t last = std::string_view::npos;
    for (std::size_t i = FindFirstSeparator(text); i != std::string_view::npos;
         i = FindFirstSeparator(text, i + 1))
        last = i;
    return last;
}

std::string FixedText(double value, int decimals)
{
    // Room for the largest double with the decimals any text uses.
    char buffer[512];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed,
                                   decimals);
    return end.ec == std::errc() ? std::string(buffer, end.ptr) : std::string();
}

} // namespace common
