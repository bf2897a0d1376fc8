#include "ui/settings/PreferencesDialog.h"

#include "ui/actions/DiffTool.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace duoscope::ui {

PreferencesDialog::PreferencesDialog(const Preferences& preferences, QWidget* parent)
    : QDialog(parent)
    , m_preferences(preferences)
    , m_form(new QFormLayout)
    , m_diffProgram(new QLineEdit)
    , m_diffArguments(new QLineEdit)
    , m_checkForUpdates(new QCheckBox(QStringLiteral("Check for a newer version at start-up"))) {
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(false);
    setWindowModality(Qt::NonModal);

    m_diffProgram->setPlaceholderText(
        QStringLiteral("The first found of %1").arg(knownDiffTools().join(QStringLiteral(", "))));
    m_diffProgram->setAccessibleName(QStringLiteral("Diff tool program"));
    m_diffProgram->setClearButtonEnabled(true);
    m_diffArguments->setAccessibleName(QStringLiteral("Diff tool arguments"));
    m_diffArguments->setToolTip(
        QStringLiteral("Split as a shell would split them, but never run by a shell; {left} and "
                       "{right} stand for the two files"));
    m_form->addRow(QStringLiteral("Diff tool:"), m_diffProgram);
    m_form->addRow(QStringLiteral("Arguments:"), m_diffArguments);
    m_form->addRow(QString(), m_checkForUpdates);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_form);
    layout->addStretch(1);
    layout->addWidget(buttons);

    setPreferences(preferences);
    connect(m_diffProgram, &QLineEdit::textEdited, this, &PreferencesDialog::readFields);
    connect(m_diffArguments, &QLineEdit::textEdited, this, &PreferencesDialog::readFields);
    connect(m_checkForUpdates, &QCheckBox::toggled, this, &PreferencesDialog::readFields);
}

void PreferencesDialog::setPreferences(const Preferences& preferences) {
    m_filling = true;
    m_preferences = preferences;
    m_diffProgram->setText(preferences.diffProgram);
    m_diffArguments->setText(preferences.diffArguments);
    m_checkForUpdates->setChecked(preferences.checkForUpdates);
    m_filling = false;
}

void PreferencesDialog::readFields() {
    if (m_filling)
        return;
    Preferences next = m_preferences;
    next.diffProgram = m_diffProgram->text();
    next.diffArguments = m_diffArguments->text();
    next.checkForUpdates = m_checkForUpdates->isChecked();
    if (next == m_preferences)
        return;
    m_preferences = next;
    emit preferencesChanged(m_preferences);
}

} // namespace duoscope::ui
