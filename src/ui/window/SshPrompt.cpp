/*
 * Shows one ssh prompt as a modal dialog and reports the outcome the way an askpass program must:
 * by exit status and standard output. The prompt kind decides whether there is an input field and
 * which buttons appear, and runSshPrompt() ties the dialog to the output.
 */
#include "ui/window/SshPrompt.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

namespace duoscope::ui {

namespace {

// ssh's question about an unknown host key: its answer is a word or a fingerprint, not a secret.
bool asksAboutHostKey(const QString& text) {
    // The bracket is left open on purpose of matching both "(yes/no)" and the longer
    // "(yes/no/[fingerprint])".
    return text.contains(QLatin1String("(yes/no"));
}

} // namespace

SshPromptKind sshPromptKind(const QByteArray& askpassPrompt) {
    if (askpassPrompt == "confirm")
        return SshPromptKind::Confirm;
    if (askpassPrompt == "none")
        return SshPromptKind::Notice;
    return SshPromptKind::Answer;
}

SshPromptDialog::SshPromptDialog(const QString& text, SshPromptKind kind, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("SSH"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    layout->addWidget(label);
    if (kind == SshPromptKind::Answer) {
        m_answer = new QLineEdit(this);
        // Typing is hidden unless the text is recognised as a host-key question, so an unfamiliar
        // prompt errs towards hiding the answer.
        if (!asksAboutHostKey(text))
            m_answer->setEchoMode(QLineEdit::Password);
        label->setBuddy(m_answer);
        layout->addWidget(m_answer);
    }
    auto* buttons = new QDialogButtonBox(kind == SshPromptKind::Notice
                                             ? QDialogButtonBox::Ok
                                             : QDialogButtonBox::Ok | QDialogButtonBox::Cancel,
                                         this);
    if (kind == SshPromptKind::Confirm) {
        buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Yes"));
        buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("No"));
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    if (m_answer)
        m_answer->setFocus();
}

QString SshPromptDialog::answer() const {
    return m_answer ? m_answer->text() : QString();
}

int runSshPrompt(const QString& text, SshPromptKind kind) {
    SshPromptDialog dialog(text, kind);
    if (dialog.exec() != QDialog::Accepted)
        return 1;
    // For Confirm and Notice the answer is empty and only the line break is written; the return
    // value 0 carries the "yes".
    const QByteArray answer = dialog.answer().toUtf8() + '\n';
    std::fwrite(answer.constData(), 1, static_cast<std::size_t>(answer.size()), stdout);
    // Standard output is usually a pipe to ssh here and therefore buffered, so the answer is
    // pushed out before returning.
    std::fflush(stdout);
    return 0;
}

} // namespace duoscope::ui
