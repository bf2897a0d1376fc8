// Tooltips that hold names or paths: shown as the plain text they are.
#pragma once

#include <QString>

namespace duoscope::ui {

// Returns `text` so that a tooltip shows it exactly. Qt shows a tooltip as rich text whenever
// Qt::mightBeRichText() guesses so (a name such as "<b>x<!--y" would show a bold "x" and hide the
// rest): such a text is escaped into rich text that shows its characters and line breaks as they
// are. Any other text is returned unchanged.
QString plainToolTip(const QString& text);

} // namespace duoscope::ui
