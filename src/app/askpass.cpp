// duoscope-askpass: what ssh runs (as SSH_ASKPASS) to ask a person loading a remote side from the
// window, which gives ssh no terminal. ssh passes its question as the only argument and reads the
// answer from standard output.
#include "ui/window/SshPrompt.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString text = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    return duoscope::ui::runSshPrompt(text,
                                      duoscope::ui::sshPromptKind(qgetenv("SSH_ASKPASS_PROMPT")));
}
