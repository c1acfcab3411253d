/*
 * Turns each signal of the watched model into one word and collects the words in the order the
 * signals arrive, until take() hands them over and starts afresh. All connections are made in the
 * constructor, so changes made to the model earlier are not seen. A test typically calls take()
 * once to drop the words of its setup, performs a step, then compares the next take() with the
 * expected line.
 */
#pragma once
// Records an item model's change signals as short words ("rowsInserted(1)", "reset",
// "header(0:Nome)"), so that a test compares the whole list a step caused in one assertion.
// Header changes read the new header text at once, as a view may.

#include <QAbstractItemModel>
#include <QObject>
#include <QStringList>

namespace gridfixture {

class ModelSignalRecorder : public QObject {
public:
    explicit ModelSignalRecorder(QAbstractItemModel* model)
        : m_model(model) {
        // Writes a range as short as it can: rows 2 to 2 give "2", rows 2 to 4 give "2-4".
        auto span = [](int first, int last) {
            return first == last ? QString::number(first) : QStringLiteral("%1-%2").arg(first).arg(last);
        };
        connect(model, &QAbstractItemModel::modelReset, this, [this] { m_log << QStringLiteral("reset"); });
        connect(model, &QAbstractItemModel::rowsInserted, this,
                [this, span](const QModelIndex&, int f, int l) {
                    m_log << QStringLiteral("rowsInserted(%1)").arg(span(f, l));
                });
        connect(model, &QAbstractItemModel::rowsRemoved, this,
                [this, span](const QModelIndex&, int f, int l) {
                    m_log << QStringLiteral("rowsRemoved(%1)").arg(span(f, l));
                });
        // The destination is the row before which the block lands, counted before the move: row 0
        // moved just below row 1 reads "rowsMoved(0>2)".
        connect(model, &QAbstractItemModel::rowsMoved, this,
                [this, span](const QModelIndex&, int f, int l, const QModelIndex&, int dest) {
                    m_log << QStringLiteral("rowsMoved(%1>%2)").arg(span(f, l)).arg(dest);
                });
        connect(model, &QAbstractItemModel::columnsInserted, this,
                [this, span](const QModelIndex&, int f, int l) {
                    m_log << QStringLiteral("columnsInserted(%1)").arg(span(f, l));
                });
        connect(model, &QAbstractItemModel::columnsRemoved, this,
                [this, span](const QModelIndex&, int f, int l) {
                    m_log << QStringLiteral("columnsRemoved(%1)").arg(span(f, l));
                });
        connect(model, &QAbstractItemModel::layoutChanged, this,
                [this] { m_log << QStringLiteral("layout"); });
        // Only the rows are kept; columns and roles are left out, so changes to different cells of
        // one row read the same.
        connect(model, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& tl, const QModelIndex& br) {
                    m_log << (tl.row() == br.row()
                                  ? QStringLiteral("dataChanged(%1)").arg(tl.row())
                                  : QStringLiteral("dataChanged(%1-%2)").arg(tl.row()).arg(br.row()));
                });
        connect(model, &QAbstractItemModel::headerDataChanged, this, [this](Qt::Orientation o, int f, int l) {
            QStringList titles;
            // Both ends are included, as in the signal: sections 0 to 1 read
            // "header(0:Nome,Valor)" if those are their titles.
            for (int s = f; s <= l; ++s)
                titles << m_model->headerData(s, o).toString();
            m_log << QStringLiteral("header(%1:%2)").arg(f).arg(titles.join(u','));
        });
    }

    // The signals since the last call, space-separated.
    QString take() {
        const QString s = m_log.join(u' ');
        m_log.clear();
        return s;
    }

private:
    // Not owned; used only while one of the model's own signals is being handled.
    QAbstractItemModel* m_model;
    QStringList m_log;
};

} // namespace gridfixture
