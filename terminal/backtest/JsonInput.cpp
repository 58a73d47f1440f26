// Bounded reading and parsing of JSON input.
#include "terminal/backtest/JsonInput.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace terminal::backtest {

namespace {

template <class Json>
Json ParseBounded(const std::string& text)
{
    return Json::parse(text, [](int depth, typename Json::parse_event_t, Json&) {
        if (depth > kMaxJsonDepth)
            throw Json::other_error::create(
                601, "nested deeper than " + std::to_string(kMaxJsonDepth) + " levels", nullptr);
        return true;
    });
}

std::string Quoted(const std::string& path)
{
    return "\"" + path + "\"";
}

} // namespace

nlohmann::json ParseJson(const std::string& text)
{
    return ParseBounded<nlohmann::json>(text);
}

nlohmann::ordered_json ParseOrderedJson(const std::string& text)
{
    return ParseBounded<nlohmann::ordered_json>(text);
}

bool ReadBoundedFile(const std::string& path, std::uintmax_t maxBytes, std::string& text,
                     std::string& error)
{
    // Judged before reading: a folder reads as empty text, and a device such
    // as /dev/zero never ends.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::file_status status = fs::status(path, ec);
    if (fs::is_directory(status)) {
        error = Quoted(path) + " is a folder";
        return false;
    }
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        error = Quoted(path) + " is not a regular file";
        return false;
    }
    const auto tooLarge = [&] {
        error = Quoted(path) + " is larger than " +
                (maxBytes >= (1u << 20) ? std::to_string(maxBytes >> 20) + " MB"
                                        : std::to_string(maxBytes) + " bytes");
        return false;
    };
    const std::uintmax_t size = fs::is_regular_file(status) ? fs::file_size(path, ec) : 0;
    if (!ec && size > maxBytes)
        return tooLarge();
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot open " + Quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    // Bounded as well: the file may have grown since it was looked at.
    std::string bytes(static_cast<std::size_t>(std::min<std::uintmax_t>(size, maxBytes)) + 1, '\0');
    std::size_t got = 0;
    while (file && got < bytes.size()) {
        file.read(bytes.data() + got, static_cast<std::streamsize>(bytes.size() - got));
        got += static_cast<std::size_t>(file.gcount());
        if (file && got == bytes.size() && got <= maxBytes)
            bytes.resize(std::min<std::size_t>(bytes.size() * 2, maxBytes + 1));
    }
    if (file.bad()) {
        error = "cannot read " + Quoted(path) + ": " + std::strerror(errno);
        return false;
    }
    if (got > maxBytes)
        return tooLarge();
    bytes.resize(got);
    text = std::move(bytes);
    return true;
}

} // namespace terminal::backtest
