#include "ui/panels/ToolTipText.h"

#include <QTextDocument>

namespace duoscope::ui {

QString plainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    // "pre" keeps line breaks and runs of spaces, and never wraps inside a name.
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

} // namespace duoscope::ui
