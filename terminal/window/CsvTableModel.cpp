// Reading a table file into the model and typing its columns.
#include "terminal/window/CsvTableModel.h"

#include "terminal/import/CsvReader.h"

#include <QDate>

namespace terminal {

namespace {

QDate DateOf(const QString& text)
{
    if (text.size() != 8)
        return {};
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? QDate(v / 10000, v / 100 % 100, v % 100) : QDate();
}

bool IsNumber(const QString& text)
{
    bool ok = false;
    text.toDouble(&ok);
    return ok;
}

// The narrowest kind every non-empty cell of the column fits; a column of
// empty cells stays text.
CCsvTableModel::EColumnKind KindOfColumn(const std::vector<std::vector<QString>>& rows,
                                         std::size_t column)
{
    bool dates = true, numbers = true, any = false;
    for (const auto& row : rows) {
        if (column >= row.size() || row[column].isEmpty())
            continue;
        any = true;
        dates = dates && DateOf(row[column]).isValid();
        numbers = numbers && IsNumber(row[column]);
        if (!dates && !numbers)
            break;
    }
    if (!any)
        return CCsvTableModel::EColumnKind::Text;
    if (dates)
        return CCsvTableModel::EColumnKind::Date;
    return numbers ? CCsvTableModel::EColumnKind::Number : CCsvTableModel::EColumnKind::Text;
}

} // namespace

bool CCsvTableModel::Load(const std::filesystem::path& path, std::string& error)
{
    beginResetModel();
    m_header.clear();
    m_rows.clear();
    m_kinds.clear();
    CCsvReader reader;
    reader.AllowRepeatedNames();
    bool ok = reader.Open(path, error);
    if (ok) {
        for (const std::string& name : reader.Header())
            m_header.push_back(QString::fromStdString(name).trimmed());
        std::vector<std::string> fields;
        while (reader.Next(fields, error)) {
            std::vector<QString> row;
            row.reserve(fields.size());
            for (const std::string& f : fields)
                row.push_back(QString::fromStdString(f).trimmed());
            m_rows.push_back(std::move(row));
        }
        ok = error.empty();
    }
    if (ok) {
        for (std::size_t c = 0; c < m_header.size(); ++c)
            m_kinds.push_back(KindOfColumn(m_rows, c));
    } else {
        m_header.clear();
        m_rows.clear();
    }
    endResetModel();
    return ok;
}

void CCsvTableModel::Clear()
{
    beginResetModel();
    m_header.clear();
    m_rows.clear();
    m_kinds.clear();
    endResetModel();
}

int CCsvTableModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CCsvTableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_header.size());
}

QVariant CCsvTableModel::SortValue(int row, int column) const
{
    const std::vector<QString>& cells = m_rows[static_cast<std::size_t>(row)];
    const QString text =
        static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)]
                                                        : QString();
    switch (KindOf(column)) {
    case EColumnKind::Date: return DateOf(text);
    case EColumnKind::Number: return text.isEmpty() ? QVariant() : QVariant(text.toDouble());
    case EColumnKind::Text: break;
    }
    return text;
}

QVariant CCsvTableModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount())
        return {};
    const int column = index.column();
    if (role == kSortRole)
        return SortValue(index.row(), column);
    if (role == Qt::TextAlignmentRole)
        return KindOf(column) == EColumnKind::Number
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                   : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    if (KindOf(column) == EColumnKind::Date) {
        const QDate date = SortValue(index.row(), column).toDate();
        return date.toString(QStringLiteral("yyyy-MM-dd"));
    }
    const std::vector<QString>& cells = m_rows[static_cast<std::size_t>(index.row())];
    return static_cast<std::size_t>(column) < cells.size() ? cells[static_cast<std::size_t>(column)]
                                                           : QString();
}

QVariant CCsvTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= columnCount())
        return {};
    return m_header[static_cast<std::size_t>(section)];
}

} // namespace terminal
