// CSV splitting and encoding detection.
#include "terminal/import/CsvReader.h"

#include "common/Text.h"

#include <algorithm>


namespace terminal {
namespace {

bool IsUtf8(const std::string& s)
{
    std::size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        int extra;
        if (c < 0x80)
            extra = 0;
        else if (c >= 0xC2 && c <= 0xDF)
            extra = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            extra = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            extra = 3;
        else
            return false;
        if (extra > 0 && i + std::size_t(extra) >= s.size())
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + std::size_t(k)]) & 0xC0) != 0x80)
                return false;
        i += std::size_t(extra) + 1;
    }
    return true;
}

std::string Normalise(std::string name)
{
    const auto first = name.find_first_not_of(" \t");
    const auto last = name.find_last_not_of(" \t");
    name = first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
    for (char& c : name)
        if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    return name;
}

} // namespace

bool CCsvReader::ReadLines(std::string& piece)
{
    // Pieces end at a line feed, which never occurs inside a multi-byte
    // character in either encoding, so each piece decodes on its own.
    piece.resize(std::max<std::size_t>(m_pieceBytes, 1));
    m_in.read(piece.data(), std::streamsize(piece.size()));
    piece.resize(std::size_t(m_in.gcount()));
    if (m_in && !piece.empty() && piece.back() != '\n') {
        std::string rest;
        std::getline(m_in, rest);
        piece += rest;
        if (!m_in.eof())
            piece += '\n';
    }
    m_atEnd = !m_in || m_in.peek() == std::char_traits<char>::eof();
    return !piece.empty();
}

bool CCsvReader::Fill(std::string& error)
{
    std::string piece;
    if (!ReadLines(piece))
        return false;
    if (m_gbk) {
        std::string text = common::GbkToUtf8(piece);
        // The conversion replaces what is not GBK; a round trip tells.
        if (common::Utf8ToGbk(text) != piece) {
            error = m_name + ": the text is neither UTF-8 nor GBK";
            return false;
        }
        m_text += text;
    } else {
        m_text += piece;
    }
    return true;
}

bool CCsvReader::Open(const std::filesystem::path& path, std::string& error)
{
    m_name = path.string();
    // A folder opens like a file here and reads as empty.
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (std::filesystem::is_directory(status)) {
        error = m_name + ": is a folder, not a CSV file";
        return false;
    }
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
        error = m_name + ": is not a regular file";
        return false;
    }
    m_in.open(path, std::ios::binary);
    if (!m_in) {
        error = m_name + ": cannot be read";
        return false;
    }
    char bom[3] = {};
    m_in.read(bom, 3);
    const std::streamoff start = m_in.gcount() == 3 && std::string(bom, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    // The encoding is the file's: UTF-8 only if every piece is.
    m_in.clear();
    m_in.seekg(start);
    m_gbk = false;
    for (std::string piece; ReadLines(piece);)
        if (!IsUtf8(piece)) {
            m_gbk = true;
            break;
        }
    m_in.clear();
    m_in.seekg(start);
    if (!m_in) {
        error = m_name + ": cannot be read";
        return false;
    }

    std::vector<std::string> header;
    if (!Next(header, error)) {
        if (error.empty())
            error = m_name + ": the file is empty (a header line is needed)";
        return false;
    }
    m_header = header;
    for (std::size_t i = 0; i < header.size(); ++i) {
        const std::string key = Normalise(header[i]);
        if (key.empty())
            continue;
        if (!m_columns.emplace(key, int(i)).second && !m_repeatedNamesAllowed) {
            error = At("the column \"" + header[i] + "\" appears twice");
            return false;
        }
    }
    return true;
}

int CCsvReader::Column(const std::string& name) const
{
    auto it = m_columns.find(Normalise(name));
    return it == m_columns.end() ? -1 : it->second;
}

void CCsvReader::AddAlias(const std::string& name, const std::string& alias)
{
    const std::string key = Normalise(name);
    if (key.empty() || m_columns.count(key))
        return;
    auto it = m_columns.find(Normalise(alias));
    if (it != m_columns.end())
        m_columns.emplace(key, it->second);
}

int CCsvReader::Column(std::initializer_list<const char*> names) const
{
    for (const char* name : names)
        if (int c = Column(name); c >= 0)
            return c;
    return -1;
}

bool CCsvReader::Next(std::vector<std::string>& fields, std::string& error)
{
    error.clear();
    for (;;) {
        if (m_pos >= m_text.size()) {
            m_text.clear();
            m_pos = 0;
            if (!Fill(error))
                return false;
        }
        const std::size_t start = m_pos;
        const int line = m_line;
        ERecord result = ReadRecord(fields, error);
        while (result == ERecord::NeedMore) {
            // The record runs past the piece: keep it, read on, start again.
            m_text.erase(0, start);
            const bool more = Fill(error);
            if (!error.empty())
                return false;
            m_pos = 0;
            m_line = line;
            result = ReadRecord(fields, error);
            if (result == ERecord::NeedMore && !more) {
                error = At("a quoted field is not closed");
                return false;
            }
        }
        if (result == ERecord::Error)
            return false;
        const bool blank = fields.size() == 1 && Normalise(fields[0]).empty();
        if (blank)
            continue;
        if (!m_header.empty() && fields.size() != m_header.size()) {
            error = At("expected " + std::to_string(m_header.size()) + " fields, found " +
                       std::to_string(fields.size()));
            return false;
        }
        if (m_filter)
            m_filter(fields);
        return true;
    }
}

CCsvReader::ERecord CCsvReader::ReadRecord(std::vector<std::string>& fields, std::string& error)
{
    fields.assign(1, std::string());
    m_recordLine = m_line;
    bool quoted = false;
    bool wasQuoted = false;
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos++];
        if (quoted) {
            if (c == '"') {
                if (m_pos >= m_text.size() && !m_atEnd)
                    return ERecord::NeedMore; // a doubled quote may follow
                if (m_pos < m_text.size() && m_text[m_pos] == '"') {
                    fields.back() += '"';
                    ++m_pos;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n')
                    ++m_line;
                fields.back() += c;
            }
            continue;
        }
        if (c == '"' && fields.back().empty() && !wasQuoted) {
            quoted = wasQuoted = true;
        } else if (c == ',') {
            fields.emplace_back();
            wasQuoted = false;
        } else if (c == '\n') {
            ++m_line;
            return ERecord::Done;
        } else if (c == '\r') {
            // Part of a CRLF line end, or the end of the last line; a CR
            // alone would join two lines into one.
            if (m_pos < m_text.size() && m_text[m_pos] != '\n') {
                error = At("a line ends in a carriage return alone (CR line ends); save the "
                           "file with LF or CRLF line ends");
                return ERecord::Error;
            }
        } else if (wasQuoted) {
            error = At("text after a closing quote");
            return ERecord::Error;
        } else {
            fields.back() += c;
        }
    }
    // The piece ended inside the record: a quoted field needs more text; an
    // unquoted last line without a line feed is complete.
    return quoted ? ERecord::NeedMore : ERecord::Done;
}

std::string CCsvReader::At(const std::string& reason) const
{
    return m_name + ":" + std::to_string(m_recordLine) + ": " + reason;
}

} // namespace terminal
