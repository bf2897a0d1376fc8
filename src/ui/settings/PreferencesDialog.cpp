/*
 * Builds the Preferences form and keeps m_preferences as the values last set or announced. Edits
 * take one of two paths. The diff tool, tolerance, rule and update fields go through readFields(),
 * which stores and announces a change at once. The pattern fields only reach checkPatterns(),
 * which validates the text and enables the Apply button; applyPatterns() then stores and announces
 * the lists. Both paths start from a copy of m_preferences, so neither carries along the other's
 * pending edits.
 */
#include "ui/settings/PreferencesDialog.h"

#include "trees/IgnorePatterns.h"
#include "ui/look/Metrics.h"
#include "ui/look/Palette.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <limits>

namespace duoscope::ui {

// The widgets are created without a parent; the layouts and the tab widget they are added to bring
// them under the dialog, which then owns them. All fields, including the two arrays filled in
// loops, must exist before setPreferences() runs near the end, because it writes to them all.
PreferencesDialog::PreferencesDialog(const Preferences& preferences,
                                     const QStringList& knownDiffTools, QWidget* parent)
    : QDialog(parent)
    , m_preferences(preferences)
    , m_form(new QFormLayout)
    , m_diffProgram(new QLineEdit)
    , m_diffArguments(new QLineEdit)
    , m_checkForUpdates(new QCheckBox(QStringLiteral("Check for a newer version at start-up")))
    , m_timeTolerance(new QSpinBox)
    , m_ignorePatterns(new QPlainTextEdit)
    , m_patternPages(new QTabWidget)
    , m_applyPatterns(new QPushButton(QStringLiteral("Apply patterns")))
    , m_patternsError(new QLabel) {
    setWindowTitle(QStringLiteral("Preferences"));
    setModal(false);
    setWindowModality(Qt::NonModal);
    setMinimumWidth(emPixels(30));

    m_diffProgram->setPlaceholderText(
        QStringLiteral("The first found of %1").arg(knownDiffTools.join(QStringLiteral(", "))));
    m_diffProgram->setAccessibleName(QStringLiteral("Diff tool program"));
    m_diffProgram->setClearButtonEnabled(true);
    m_diffArguments->setAccessibleName(QStringLiteral("Diff tool arguments"));
    m_diffArguments->setToolTip(
        QStringLiteral("Split into words as a shell splits them (quotes and backslashes, nothing "
                       "expanded), but never run by a shell; {left} and {right} stand for the two "
                       "files"));
    m_form->addRow(QStringLiteral("Diff tool:"), m_diffProgram);
    m_form->addRow(QStringLiteral("Arguments:"), m_diffArguments);

    // Applied when editing ends, not on every digit typed: each value compares the trees again.
    m_timeTolerance->setRange(0, std::numeric_limits<int>::max());
    m_timeTolerance->setSuffix(QStringLiteral(" s"));
    m_timeTolerance->setKeyboardTracking(false);
    m_timeTolerance->setAccessibleName(QStringLiteral("Time tolerance in seconds"));
    m_timeTolerance->setToolTip(
        QStringLiteral("Under Time, times that differ by at most this many seconds count as "
                       "equal (2 for disks that keep times in steps of two seconds)"));
    m_form->addRow(QStringLiteral("Time tolerance:"), m_timeTolerance);

    auto* rules = new QVBoxLayout;
    for (const RuleSwitch which : ruleSwitches) {
        auto* box = new QCheckBox(ruleSwitchText(which));
        box->setToolTip(ruleSwitchToolTip(which));
        // Indexed by the enumerator's value, as ruleBox() looks it up. The array has as many
        // places as ruleSwitches has entries, so the enumerators must stay numbered from 0 without
        // gaps.
        m_ruleBoxes[static_cast<std::size_t>(which)] = box;
        rules->addWidget(box);
    }
    m_form->addRow(QStringLiteral("Comparison rules:"), rules);

    // Room for six lines plus a small margin: with a line spacing of 17 pixels, 102 plus
    // emPixels(0.75). The set fields share it, so the pages are equally high.
    const int fieldHeight = m_ignorePatterns->fontMetrics().lineSpacing() * 6 + emPixels(0.75);
    const auto setUpField = [fieldHeight](QPlainTextEdit* field, const QString& name) {
        field->setAccessibleName(name);
        // Tab moves on to the next field; otherwise it would insert a tab character into a
        // pattern.
        field->setTabChangesFocus(true);
        // A long pattern scrolls sideways instead of wrapping, so that one visible line is one
        // pattern.
        field->setLineWrapMode(QPlainTextEdit::NoWrap);
        field->setFixedHeight(fieldHeight);
    };
    setUpField(m_ignorePatterns, QStringLiteral("Ignore patterns"));
    m_ignorePatterns->setPlaceholderText(QStringLiteral(".git\nnode_modules/\n*.o\nbuild/output"));
    m_ignorePatterns->setToolTip(QStringLiteral(
        "One pattern per line; blank lines and lines starting with # are skipped.\n"
        "A pattern without / matches a name at any depth, one with / a path from the root.\n"
        "* and ? match within a name, [...] one of a set; a trailing / matches folders only.\n"
        "Paths that match are left out of both trees; applying reloads them."));
    m_patternPages->setDocumentMode(true);
    m_patternPages->addTab(m_ignorePatterns, QStringLiteral("Yours"));
    m_patternPages->setTabToolTip(0, QStringLiteral("Always left out"));
    for (const trees::IgnoreSetInfo& info : trees::ignoreSets()) {
        auto* field = new QPlainTextEdit;
        const QString title = QString::fromUtf8(info.title);
        setUpField(field, title + QStringLiteral(" patterns"));
        field->setToolTip(m_ignorePatterns->toolTip());
        // Stored by the set's value, not by page number: the user's own list takes page 0, so the
        // two differ.
        m_setPatterns[static_cast<std::size_t>(info.set)] = field;
        const int page = m_patternPages->addTab(field, title);
        m_patternPages->setTabToolTip(
            page, QStringLiteral("Left out while \"%1\" is on in the Options menu").arg(title));
    }
    m_form->addRow(QStringLiteral("Ignore patterns:"), m_patternPages);
    m_patternsError->setWordWrap(true);
    // Keeps characters such as < in a message from being taken for rich text, which a label would
    // otherwise detect by itself.
    m_patternsError->setTextFormat(Qt::PlainText);
    m_patternsError->setAccessibleName(QStringLiteral("Ignore patterns error"));
    m_patternsError->hide();
    auto* patternsRow = new QHBoxLayout;
    patternsRow->addWidget(m_patternsError, 1);
    patternsRow->addWidget(m_applyPatterns, 0, Qt::AlignTop);
    m_applyPatterns->setToolTip(QStringLiteral("Leave out what the patterns match and reload "
                                               "both trees"));
    m_form->addRow(QString(), patternsRow);
    m_form->addRow(QString(), m_checkForUpdates);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    // The Close button has the reject role, so pressing it emits rejected(). Nothing is undone by
    // closing, as changes were announced when made.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_form);
    layout->addStretch(1);
    layout->addWidget(buttons);

    // Filled before the signals are connected, so the first filling reaches no slot;
    // setPreferences() calls checkPatterns() itself to set the error label and the Apply button.
    setPreferences(preferences);
    // textEdited() is emitted for the user's edits only, not for setText(). The check boxes and
    // the spin box also signal changes made by code, which is why readFields() needs m_filling.
    connect(m_diffProgram, &QLineEdit::textEdited, this, &PreferencesDialog::readFields);
    connect(m_diffArguments, &QLineEdit::textEdited, this, &PreferencesDialog::readFields);
    connect(m_checkForUpdates, &QCheckBox::toggled, this, &PreferencesDialog::readFields);
    connect(m_timeTolerance, &QSpinBox::valueChanged, this, &PreferencesDialog::readFields);
    for (QCheckBox* box : m_ruleBoxes)
        connect(box, &QCheckBox::toggled, this, &PreferencesDialog::readFields);
    // Not connected to readFields(): a half-typed pattern must not reload the trees.
    connect(m_ignorePatterns, &QPlainTextEdit::textChanged, this,
            &PreferencesDialog::checkPatterns);
    for (QPlainTextEdit* field : m_setPatterns)
        connect(field, &QPlainTextEdit::textChanged, this, &PreferencesDialog::checkPatterns);
    connect(m_applyPatterns, &QPushButton::clicked, this, &PreferencesDialog::applyPatterns);
}

// Replaces the fields' contents, including pattern text not yet applied. While m_filling is set,
// readFields() returns at once. Without it, a new state with the update check off and a tolerance
// of 2 would fire toggled() while the spin box still held the old 0, and that 0 would be stored
// and announced.
void PreferencesDialog::setPreferences(const Preferences& preferences) {
    m_filling = true;
    m_preferences = preferences;
    m_diffProgram->setText(preferences.diffProgram);
    m_diffArguments->setText(preferences.diffArguments);
    m_checkForUpdates->setChecked(preferences.checkForUpdates);
    m_timeTolerance->setValue(preferences.timeToleranceSeconds);
    for (const RuleSwitch which : ruleSwitches)
        ruleBox(which)->setChecked(ruleSwitchValue(preferences, which));
    m_ignorePatterns->setPlainText(preferences.ignorePatterns.join(u'\n'));
    for (const trees::IgnoreSetInfo& info : trees::ignoreSets())
        ignoreSetField(info.set)->setPlainText(preferences.patternsOf(info.set).join(u'\n'));
    m_filling = false;
    // The pattern fields also signal while being filled, when some still hold the old lists; this
    // last check sees them all in their final state.
    checkPatterns();
}

// Accepts or refuses the text as a whole: one unusable pattern gives no list at all. `error` may
// be null and is written only on failure, so a caller that shows it must start with an empty
// string.
std::optional<QStringList> PreferencesDialog::parsePatterns(const QString& text, QString* error) {
    const QByteArray bytes = text.toUtf8();
    std::vector<std::string> lines =
        trees::IgnorePatterns::splitLines(std::string_view(bytes.constData(), bytes.size()));
    // The same rules as everywhere patterns are given.
    const trees::IgnorePatternsResult checked = trees::IgnorePatterns::create(lines);
    if (!checked.patterns) {
        if (error)
            *error = QString::fromStdString(checked.error);
        return std::nullopt;
    }
    QStringList patterns;
    for (const std::string& line : lines)
        patterns << QString::fromStdString(line);
    return patterns;
}

void PreferencesDialog::readFields() {
    if (m_filling)
        return;
    // Starting from the stored values keeps the pattern lists as last applied, whatever is typed
    // in their fields.
    Preferences next = m_preferences;
    next.diffProgram = m_diffProgram->text();
    next.diffArguments = m_diffArguments->text();
    next.checkForUpdates = m_checkForUpdates->isChecked();
    next.timeToleranceSeconds = m_timeTolerance->value();
    for (const RuleSwitch which : ruleSwitches)
        ruleSwitchValue(next, which) = ruleBox(which)->isChecked();
    // A signal that leaves the values as they were, such as one after a change already stored,
    // causes no new comparison.
    if (next == m_preferences)
        return;
    // Stored before the signal, so that a slot calling preferences() gets the new values.
    m_preferences = next;
    emit preferencesChanged(m_preferences);
}

// Gives the stored preferences with the pattern lists from the fields, so the result can differ
// from m_preferences in those lists only. The user's list is parsed first, then the sets in order;
// the first failure ends the work, so one error is reported at a time.
std::optional<Preferences> PreferencesDialog::fieldPatterns(QString* error) const {
    Preferences next = m_preferences;
    const std::optional<QStringList> own = parsePatterns(m_ignorePatterns->toPlainText(), error);
    if (!own)
        return std::nullopt;
    next.ignorePatterns = *own;
    for (const trees::IgnoreSetInfo& info : trees::ignoreSets()) {
        QString setError;
        const std::optional<QStringList> patterns =
            parsePatterns(ignoreSetField(info.set)->toPlainText(), &setError);
        if (!patterns) {
            // The set's title tells which page holds the bad pattern; an error in the user's own
            // list has no such prefix. Both arguments go in with one arg() call, so a "%1" inside
            // the message is not replaced.
            if (error)
                *error = QStringLiteral("%1: %2").arg(QString::fromUtf8(info.title), setError);
            return std::nullopt;
        }
        next.patternsOf(info.set) = *patterns;
    }
    return next;
}

void PreferencesDialog::checkPatterns() {
    QString error;
    const std::optional<Preferences> next = fieldPatterns(&error);
    // The text stays as typed: a refused pattern is shown with its reason, for mending.
    m_patternsError->setText(error);
    m_patternsError->setVisible(!next);
    if (!next) {
        // Worked out at each failed check, so the colour suits the palette in use then. Lightness
        // runs from 0 to 255: a window colour of #202020 gives 32 and counts as dark.
        const bool dark = palette().color(QPalette::Window).lightness() < 128;
        QPalette errorPalette = m_patternsError->palette();
        errorPalette.setColor(QPalette::WindowText, roleTextColor(ColorRole::Danger, dark));
        m_patternsError->setPalette(errorPalette);
    }
    // Enabled only when all lists are usable and at least one differs from the applied one; typing
    // a change and taking it back disables the button again.
    m_applyPatterns->setEnabled(next && *next != m_preferences);
}

void PreferencesDialog::applyPatterns() {
    // Parses the fields afresh, as checkPatterns() keeps no result. The reason for a failure is
    // not needed, since the label already shows it.
    const std::optional<Preferences> next = fieldPatterns(nullptr);
    if (!next || *next == m_preferences)
        return;
    m_preferences = *next;
    // The fields now match m_preferences, but their text did not change, so checkPatterns() will
    // not run to disable the button.
    m_applyPatterns->setEnabled(false);
    emit preferencesChanged(m_preferences);
}

} // namespace duoscope::ui
