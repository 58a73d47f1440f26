// The command line's own texts in the user's language: the locale the
// environment names (LC_ALL, LC_MESSAGES, LANG, with LANGUAGE as gettext
// reads it) picks Chinese for zh_CN and English otherwise, and a Qt
// translation source (i18n/veltrum_zh_CN.ts, built into the program) holds
// the Chinese lines. A line the catalogue does not hold is printed as it is.
#pragma once

#include <QRegularExpression>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace terminal::app {

enum class ELanguage { English, Chinese };

// The language of messages for the environment getenv reads.
ELanguage MessageLanguage(const std::function<const char*(const char*)>& getenv);

class CCatalogue {
public:
    // Reads the messages of a translation source (.ts XML); false with error.
    bool Load(const QByteArray& source, std::string& error);
    // The built-in Chinese catalogue.
    static const CCatalogue& Chinese();

    // Each line of text as the catalogue translates it; a line without a
    // translation stays as it is.
    std::string Translate(std::string_view text) const;
    std::size_t Size() const { return m_exact.size() + m_templates.size(); }

private:
    QString TranslateLine(const QString& line) const;

    struct STemplate {
        QRegularExpression source; // %1... as groups, runs of spaces as any run
        QString translation;       // %1... filled from the groups
        int literal = 0;           // characters that are not placeholders: the most specific first
    };
    std::unordered_map<QString, QString> m_exact;
    std::vector<STemplate> m_templates;
};

// Sets the program's text hook (CommandIo.h) to the Chinese catalogue when
// the environment asks for Chinese; true when it did.
bool InstallMessageLanguage();

} // namespace terminal::app
