// The non-modal Preferences dialog: the diff tool, the time tolerance, what else the comparison
// looks at (the Options menu's rule switches), the ignore patterns (the user's own list beside
// those of the named sets) and the update check. Changes apply as they
// are made, the patterns with their Apply button; the dialog only closes.
#pragma once

#include "ui/settings/Preferences.h"
#include "ui/settings/RuleSwitches.h"

#include <QDialog>
#include <array>
#include <optional>

class QCheckBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace duoscope::ui {

class PreferencesDialog final : public QDialog {
    Q_OBJECT

public:
    // `knownDiffTools` are the programs tried when no diff tool is chosen, named in its field.
    PreferencesDialog(const Preferences& preferences, const QStringList& knownDiffTools,
                      QWidget* parent = nullptr);

    const Preferences& preferences() const { return m_preferences; }
    // Shows `preferences` in the fields without announcing a change.
    void setPreferences(const Preferences& preferences);

    // The patterns of a text, one per line, blank lines and lines starting with "#" skipped; or,
    // when one cannot be used, nothing and the reason in `error`.
    static std::optional<QStringList> parsePatterns(const QString& text, QString* error);

    // The form, for sections that other options add, and the fields, for tests.
    QFormLayout* form() const { return m_form; }
    QLineEdit* diffProgramField() const { return m_diffProgram; }
    QLineEdit* diffArgumentsField() const { return m_diffArguments; }
    QCheckBox* updateCheckBox() const { return m_checkForUpdates; }
    QSpinBox* timeToleranceField() const { return m_timeTolerance; }
    QCheckBox* ruleBox(RuleSwitch which) const {
        return m_ruleBoxes[static_cast<std::size_t>(which)];
    }
    QPlainTextEdit* ignorePatternsField() const { return m_ignorePatterns; }
    // The field of a named set's patterns, on its own page beside the user's list.
    QPlainTextEdit* ignoreSetField(trees::IgnoreSet set) const {
        return m_setPatterns[static_cast<std::size_t>(set)];
    }
    QTabWidget* patternPages() const { return m_patternPages; }
    QPushButton* applyPatternsButton() const { return m_applyPatterns; }
    // Why the patterns in the field cannot be used; hidden while they can.
    QLabel* patternsErrorLabel() const { return m_patternsError; }

signals:
    // After each edit, with all values.
    void preferencesChanged(const duoscope::ui::Preferences& preferences);

private:
    void readFields();
    void checkPatterns();
    void applyPatterns();
    // The lists in the fields, or nothing and the reason one cannot be used.
    std::optional<Preferences> fieldPatterns(QString* error) const;

    Preferences m_preferences;
    QFormLayout* m_form;
    QLineEdit* m_diffProgram;
    QLineEdit* m_diffArguments;
    QCheckBox* m_checkForUpdates;
    QSpinBox* m_timeTolerance;
    std::array<QCheckBox*, ruleSwitches.size()> m_ruleBoxes{};
    QPlainTextEdit* m_ignorePatterns;
    std::array<QPlainTextEdit*, trees::ignoreSetCount> m_setPatterns{};
    QTabWidget* m_patternPages;
    QPushButton* m_applyPatterns;
    QLabel* m_patternsError;
    bool m_filling = false;
};

} // namespace duoscope::ui
