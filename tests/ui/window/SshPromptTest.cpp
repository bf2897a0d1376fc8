// The prompt ssh asks through when the window loads a remote side: ssh's text shown as it is,
// answers typed where the keyboard is.
#include "ui/window/SshPrompt.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace duoscope::ui {
namespace {

using namespace Qt::StringLiterals;

// All three cases pass the same empty hint to sshPromptKind, so only the text can decide whether
// typing is hidden. The host key question is the one that must echo.
TEST(SshPrompt, ShowsTheTextAsItIsAndTakesTheTypedAnswer) {
    struct Case {
        QString text;
        QLineEdit::EchoMode echo;
    };
    const Case cases[] = {
        {u"user@<b>host</b>'s password: "_s, QLineEdit::Password},
        {u"Enter passphrase for key '/home/u/.ssh/id_ed25519': "_s, QLineEdit::Password},
        {u"The authenticity of host '[127.0.0.1]:2222' can't be established.\n"
         u"ED25519 key fingerprint is SHA256:abc.\n"
         u"Are you sure you want to continue connecting (yes/no/[fingerprint])? "_s,
         QLineEdit::Normal},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.text.toStdString());
        SshPromptDialog dialog(each.text, sshPromptKind({}));
        dialog.show();
        // Until the window is active there is no reliable focus widget to type into.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        const auto* label = dialog.findChild<QLabel*>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), each.text);
        // The text alone would compare equal in a rich text label too. The plain format is what
        // keeps "<b>" visible as characters.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);

        // Asks for the focused widget and not for a child of the dialog, so the test fails if the
        // user would have to click first.
        auto* typed = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(typed, nullptr);
        EXPECT_EQ(typed->echoMode(), each.echo);
        QTest::keyClicks(typed, u"yes it's me"_s);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.answer(), u"yes it's me"_s);
    }
}

// Escape must reject even though an answer has already been typed.
TEST(SshPrompt, EscapeRefusesAndAConfirmationAsksNothingToType) {
    SshPromptDialog asked(u"Password: "_s, SshPromptKind::Answer);
    asked.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&asked));
    QTest::keyClicks(QApplication::focusWidget(), u"secret"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(asked.result(), QDialog::Rejected);

    SshPromptDialog confirm(u"Allow use of key?"_s, sshPromptKind("confirm"));
    EXPECT_EQ(confirm.findChild<QLineEdit*>(), nullptr);
    QStringList buttons;
    // The ampersands that mark shortcut keys are removed and the texts sorted, so neither
    // shortcuts nor the button order of a platform matters.
    for (const QPushButton* button : confirm.findChildren<QPushButton*>())
        buttons << button->text().remove(u'&');
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{u"No"_s, u"Yes"_s}));
    EXPECT_EQ(sshPromptKind("none"), SshPromptKind::Notice);
}

} // namespace
} // namespace duoscope::ui
