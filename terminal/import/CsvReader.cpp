// CSV splitting and encoding detection.
#include "terminal/import/CsvReader.h"

#include "common/Text.h"

#include <fstream>
#include <sstream>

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

bool CCsvReader::Open(const std::filesystem::path& path, std::string& error)
{
    m_name = path.string();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = m_name + ": cannot be read";
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    std::string raw = buffer.str();
    if (raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
        raw.erase(0, 3);
    if (IsUtf8(raw)) {
        m_text = std::move(raw);
    } else {
        m_text = common::GbkToUtf8(raw);
        // The conversion replaces what is not GBK; a round trip tells.
        if (common::Utf8ToGbk(m_text) != raw) {
            error = m_name + ": the text is neither UTF-8 nor GBK";
            return false;
        }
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
        if (!m_columns.emplace(key, int(i)).second) {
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
    while (m_pos < m_text.size()) {
        if (!ReadRecord(fields, error))
            return false;
        const bool blank = fields.size() == 1 && Normalise(fields[0]).empty();
        if (!blank) {
            if (!m_header.empty() && fields.size() != m_header.size()) {
                error = At("expected " + std::to_string(m_header.size()) + " fields, found " +
                           std::to_string(fields.size()));
                return false;
            }
            return true;
        }
    }
    return false;
}

bool CCsvReader::ReadRecord(std::vector<std::string>& fields, std::string& error)
{
    fields.assign(1, std::string());
    m_recordLine = m_line;
    bool quoted = false;
    bool wasQuoted = false;
    while (m_pos < m_text.size()) {
        const char c = m_text[m_pos++];
        if (quoted) {
            if (c == '"') {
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
            return true;
        } else if (c == '\r') {
            // part of a CRLF line end
        } else if (wasQuoted) {
            error = At("text after a closing quote");
            return false;
        } else {
            fields.back() += c;
        }
    }
    if (quoted) {
        error = At("a quoted field is not closed");
        return false;
    }
    return true;
}

std::string CCsvReader::At(const std::string& reason) const
{
    return m_name + ":" + std::to_string(m_recordLine) + ": " + reason;
}

} // namespace terminal
