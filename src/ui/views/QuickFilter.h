// The quick filter under the totals line: a name to look for, or a pattern with `*` and `?`.
#pragma once

#include "trees/NameFilter.h"

#include <QWidget>

class QLineEdit;

namespace duoscope::ui {

// Hidden until opened (Ctrl+F); Escape clears it and gives the focus back.
class QuickFilter final : public QWidget {
    Q_OBJECT

public:
    explicit QuickFilter(QWidget* parent = nullptr);

    // Shows the field and puts the focus in it.
    void open();
    // Empties the field and hides it.
    void clear();
    const trees::NameFilter& filter() const { return m_filter; }
    // What the totals line says of a filter that hides `rows` rows (empty without a filter).
    QString hiddenNote(std::size_t rows) const;

    QLineEdit* field() const { return m_field; }

signals:
    void filterChanged();
    // After Escape: the view may take the focus back.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* m_field;
    trees::NameFilter m_filter;
};

} // namespace duoscope::ui
