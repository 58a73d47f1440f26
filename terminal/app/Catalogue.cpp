// The command line's translation catalogue.
#include "terminal/app/Catalogue.h"

#include "terminal/command/CommandIo.h"

#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdlib>

namespace terminal::app {

namespace {

// "zh_CN.UTF-8" -> true; the catalogue is Simplified Chinese.
bool NamesChinese(std::string_view locale)
{
    return locale.substr(0, 5) == "zh_CN" || locale == "zh" || locale.substr(0, 3) == "zh." ||
           locale.substr(0, 7) == "zh_Hans" || locale.substr(0, 5) == "zh_SG";
}

// A source line as a pattern: %1... match any text, a run of two or more
// spaces (the summary's alignment) any run of spaces.
QRegularExpression SourcePattern(const QString& source, int& literal)
{
    QString pattern = QStringLiteral("^");
    literal = 0;
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source[i];
        if (c == QLatin1Char('%') && i + 1 < source.size() && source[i + 1].isDigit()) {
            pattern += QStringLiteral("(.*?)");
            ++i;
        } else if (c == QLatin1Char(' ') && i + 1 < source.size() && source[i + 1] == QLatin1Char(' ')) {
            while (i + 1 < source.size() && source[i + 1] == QLatin1Char(' '))
                ++i;
            pattern += QStringLiteral(" +");
            ++literal;
        } else {
            pattern += QRegularExpression::escape(QString(c));
            ++literal;
        }
    }
    return QRegularExpression(pattern + QStringLiteral("$"));
}

bool HasPlaceholder(const QString& source)
{
    static const QRegularExpression placeholder(QStringLiteral("%\\d"));
    return source.contains(placeholder);
}

} // namespace

ELanguage MessageLanguage(const std::function<const char*(const char*)>& getenv)
{
    auto value = [&getenv](const char* name) {
        const char* v = getenv(name);
        return std::string_view(v != nullptr ? v : "");
    };
    std::string_view locale = value("LC_ALL");
    if (locale.empty())
        locale = value("LC_MESSAGES");
    if (locale.empty())
        locale = value("LANG");
    // As gettext does: no messages but the program's own in the C locale;
    // otherwise LANGUAGE's first entry comes before the locale.
    if (locale.empty() || locale == "C" || locale == "POSIX" || locale.substr(0, 2) == "C.")
        return ELanguage::English;
    std::string_view language = value("LANGUAGE");
    if (!language.empty())
        locale = language.substr(0, language.find(':'));
    return NamesChinese(locale) ? ELanguage::Chinese : ELanguage::English;
}

bool CCatalogue::Load(const QByteArray& source, std::string& error)
{
    m_exact.clear();
    m_templates.clear();
    QXmlStreamReader xml(source);
    QString from, to;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == QStringLiteral("source"))
            from = xml.readElementText();
        else if (xml.isStartElement() && xml.name() == QStringLiteral("translation"))
            to = xml.readElementText();
        else if (xml.isEndElement() && xml.name() == QStringLiteral("message")) {
            if (!from.isEmpty() && !to.isEmpty()) {
                if (HasPlaceholder(from)) {
                    STemplate t;
                    t.source = SourcePattern(from, t.literal);
                    t.translation = to;
                    m_templates.push_back(std::move(t));
                } else {
                    m_exact[from] = to;
                }
            }
            from.clear();
            to.clear();
        }
    }
    if (xml.hasError()) {
        error = xml.errorString().toStdString() + " at line " + std::to_string(xml.lineNumber());
        return false;
    }
    std::stable_sort(m_templates.begin(), m_templates.end(),
                     [](const STemplate& a, const STemplate& b) { return a.literal > b.literal; });
    return true;
}

const CCatalogue& CCatalogue::Chinese()
{
    static const CCatalogue catalogue = [] {
        CCatalogue c;
        QFile file(QStringLiteral(":/i18n/veltrum_zh_CN.ts"));
        std::string error;
        if (file.open(QIODevice::ReadOnly))
            c.Load(file.readAll(), error);
        return c;
    }();
    return catalogue;
}

QString CCatalogue::TranslateLine(const QString& line) const
{
    if (auto it = m_exact.find(line); it != m_exact.end())
        return it->second;
    for (const STemplate& t : m_templates) {
        const QRegularExpressionMatch match = t.source.match(line);
        if (!match.hasMatch())
            continue;
        QString out;
        for (qsizetype i = 0; i < t.translation.size(); ++i) {
            const QChar c = t.translation[i];
            if (c == QLatin1Char('%') && i + 1 < t.translation.size() && t.translation[i + 1].isDigit()) {
                out += match.captured(t.translation[i + 1].digitValue());
                ++i;
            } else {
                out += c;
            }
        }
        return out;
    }
    return line;
}

std::string CCatalogue::Translate(std::string_view text) const
{
    const QStringList lines = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                                  .split(QLatin1Char('\n'));
    QStringList out;
    out.reserve(lines.size());
    for (const QString& line : lines)
        out << (line.isEmpty() ? line : TranslateLine(line));
    return out.join(QLatin1Char('\n')).toStdString();
}

bool InstallMessageLanguage()
{
    if (MessageLanguage([](const char* name) { return std::getenv(name); }) != ELanguage::Chinese)
        return false;
    g_localise = [](std::string_view text) { return CCatalogue::Chinese().Translate(text); };
    return true;
}

} // namespace terminal::app
