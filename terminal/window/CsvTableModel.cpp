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
    m_labels.assign(m_header.size(), QString());
    m_texts.assign(m_header.size(), FCellText());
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
    m_labels.clear();
    m_texts.clear();
    endResetModel();
}

void CCsvTableModel::SetColumnLabel(int column, const QString& label)
{
    if (column < 0 || column >= columnCount())
        return;
    m_labels[static_cast<std::size_t>(column)] = label;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

void CCsvTableModel::SetColumnText(int column, FCellText text)
{
    if (column < 0 || column >= columnCount())
        return;
    m_texts[static_cast<std::size_t>(column)] = std::move(text);
    if (rowCount() > 0)
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
}

int CCsvTableModel::ColumnOf(const QString& name) const
{
    for (std::size_t c = 0; c < m_header.size(); ++c)
        if (m_header[c] == name)
            return static_cast<int>(c);
    return -1;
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
    const QString text = static_cast<std::size_t>(column) < cells.size()
                             ? cells[static_cast<std::size_t>(column)]
                             : QString();
    const FCellText& shown = m_texts[static_cast<std::size_t>(column)];
    return shown && !text.isEmpty() ? shown(text) : text;
}

QVariant CCsvTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= columnCount())
        return {};
    const QString& label = m_labels[static_cast<std::size_t>(section)];
    return label.isEmpty() ? m_header[static_cast<std::size_t>(section)] : label;
}

} // namespace terminal
