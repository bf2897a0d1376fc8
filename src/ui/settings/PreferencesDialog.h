// The non-modal Preferences dialog: the diff tool and the update check. Changes apply as they
// are made; the dialog only closes.
#pragma once

#include "ui/settings/Preferences.h"

#include <QDialog>

class QCheckBox;
class QFormLayout;
class QLineEdit;

namespace duoscope::ui {

class PreferencesDialog final : public QDialog {
    Q_OBJECT

public:
    explicit PreferencesDialog(const Preferences& preferences, QWidget* parent = nullptr);

    const Preferences& preferences() const { return m_preferences; }
    // Shows `preferences` in the fields without announcing a change.
    void setPreferences(const Preferences& preferences);

    // The form, for sections that other options add, and the fields, for tests.
    QFormLayout* form() const { return m_form; }
    QLineEdit* diffProgramField() const { return m_diffProgram; }
    QLineEdit* diffArgumentsField() const { return m_diffArguments; }
    QCheckBox* updateCheckBox() const { return m_checkForUpdates; }

signals:
    // After each edit, with all values.
    void preferencesChanged(const duoscope::ui::Preferences& preferences);

private:
    void readFields();

    Preferences m_preferences;
    QFormLayout* m_form;
    QLineEdit* m_diffProgram;
    QLineEdit* m_diffArguments;
    QCheckBox* m_checkForUpdates;
    bool m_filling = false;
};

} // namespace duoscope::ui
