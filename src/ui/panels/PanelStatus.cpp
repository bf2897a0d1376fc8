#include "ui/panels/PanelStatus.h"

namespace duoscope::ui {

QString stateName(const PanelStatus& status) {
    struct Visitor {
        QString operator()(const ClearStatus&) const { return QStringLiteral("clear"); }
        QString operator()(const LoadingStatus&) const { return QStringLiteral("loading"); }
        QString operator()(const LoadedStatus&) const { return QStringLiteral("loaded"); }
        QString operator()(const ErrorStatus&) const { return QStringLiteral("error"); }
    };
    return std::visit(Visitor{}, status);
}

} // namespace duoscope::ui
