// The prompt ssh shows through SSH_ASKPASS when a remote side is loaded from the window, which has
// no terminal: a password, a key's passphrase, or whether to trust a host key never seen before.
#pragma once

#include <QDialog>
#include <QString>
#include <optional>

class QLineEdit;

namespace duoscope::ui {

// What ssh asks for: SSH_ASKPASS_PROMPT says "confirm" for a yes/no question and "none" for a
// notice; otherwise it wants a typed answer.
enum class SshPromptKind { Answer, Confirm, Notice };

SshPromptKind sshPromptKind(const QByteArray& askpassPrompt);

// Shows ssh's text exactly as ssh gives it (plain text, never markup) and takes the answer. A
// password or passphrase is typed unseen; the answer to a host-key question ("yes", "no" or a
// fingerprint) is typed in the open. Nothing is remembered.
class SshPromptDialog final : public QDialog {
    Q_OBJECT

public:
    SshPromptDialog(const QString& text, SshPromptKind kind, QWidget* parent = nullptr);

    // The answer typed, once accepted; for Confirm and Notice, empty.
    QString answer() const;

private:
    QLineEdit* m_answer = nullptr;
};

// Runs the prompt as the askpass program does: shows `text`, and on acceptance writes the answer
// and a line break to standard output and returns 0; on refusal returns 1.
int runSshPrompt(const QString& text, SshPromptKind kind);

} // namespace duoscope::ui
