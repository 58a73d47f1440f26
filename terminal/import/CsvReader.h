// CCsvReader: one CSV file in UTF-8 (with or without a byte order mark) or
// GBK, read in pieces of whole lines so that large exports need little
// memory, split into records with quoted fields, and its header turned into
// a column lookup. Errors carry the file and line.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace terminal {

class CCsvReader {
public:
    static constexpr std::size_t kDefaultPiece = 4 << 20;
    // pieceBytes: how much is read at a time (a piece always ends at a line
    // end, so it may be longer).
    explicit CCsvReader(std::size_t pieceBytes = kDefaultPiece) : m_pieceBytes(pieceBytes) {}

    // A header may name a column twice (the holdings report does); Column()
    // then finds the first. Refused otherwise, as imports need one meaning
    // per name.
    void AllowRepeatedNames() { m_repeatedNamesAllowed = true; }

    // Reads and decodes the file and its header. False with error set
    // ("<file>: <reason>") when it cannot be read, is in neither encoding,
    // or has no header.
    bool Open(const std::filesystem::path& path, std::string& error);

    // Column of a header name (case-insensitive for ASCII, surrounding
    // blanks ignored), or -1.
    int Column(const std::string& name) const;
    // The first of the names that is present, or -1.
    int Column(std::initializer_list<const char*> names) const;
    const std::vector<std::string>& Header() const { return m_header; }
    // Lets Column(name) find the column headed alias when no column is
    // headed name (an export's "收盘" read as "close"); after Open.
    void AddAlias(const std::string& name, const std::string& alias);

    // Called on each record Next returns, before the caller sees it (codes
    // and dates of an export's forms rewritten into the import's).
    using FRecordFilter = std::function<void(std::vector<std::string>&)>;
    void SetRecordFilter(FRecordFilter filter) { m_filter = std::move(filter); }

    // The next record after the header; false at the end or on a malformed
    // record (then error is set). Blank lines are skipped.
    bool Next(std::vector<std::string>& fields, std::string& error);
    // The line on which the record last returned by Next starts.
    int Line() const { return m_recordLine; }
    // "<file>:<line>: reason" for the current record.
    std::string At(const std::string& reason) const;
    std::string Name() const { return m_name; }

private:
    enum class ERecord { Done, NeedMore, Error };
    ERecord ReadRecord(std::vector<std::string>& fields, std::string& error);
    // Reads the next piece of whole lines into m_text (decoded to UTF-8).
    // False at the end of the file or on undecodable text (error set).
    bool Fill(std::string& error);
    bool ReadLines(std::string& piece);

    std::size_t m_pieceBytes;
    std::string m_name;
    std::ifstream m_in;
    bool m_gbk = false;
    bool m_repeatedNamesAllowed = false;
    bool m_atEnd = false; // the last piece has been read
    std::string m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
    int m_recordLine = 0;
    std::vector<std::string> m_header;
    std::map<std::string, int> m_columns;
    FRecordFilter m_filter;
};

} // namespace terminal
