/*
 * Reads a panel's status record: the tag of its state and, for a loaded tree, the path it can be
 * read from again and a phrase on how it was read. The functions keep no state.
 */
#include "ui/panels/PanelStatus.h"

#include "ui/panels/Utf8.h"

namespace duoscope::ui {

QString stateName(const PanelStatus& status) {
    // Needs an overload for each alternative of PanelStatus; std::visit does not compile if one is
    // missing.
    struct Visitor {
        QString operator()(const ClearStatus&) const { return QStringLiteral("clear"); }
        QString operator()(const LoadingStatus&) const { return QStringLiteral("loading"); }
        QString operator()(const LoadedStatus&) const { return QStringLiteral("loaded"); }
        QString operator()(const ErrorStatus&) const { return QStringLiteral("error"); }
    };
    return std::visit(Visitor{}, status);
}

QByteArray loadedFrom(const LoadedStatus& loaded) {
    // Walks other than a snapshot need a non-null `tree` here.
    return loaded.walk == trees::SideWalk::Snapshot ? loaded.path
                                                    : toBytes(loaded.tree->rootPath());
}

QString walkText(const LoadedStatus& loaded) {
    switch (loaded.walk) {
    case trees::SideWalk::Find:
        return QStringLiteral("Walked on the other machine by find, over SSH");
    case trees::SideWalk::Sftp:
        return QStringLiteral("Walked on the other machine over SFTP");
    case trees::SideWalk::Snapshot:
        return QStringLiteral("Read from the snapshot %1").arg(fromUtf8(loaded.path));
    // A local tree gets an empty text.
    case trees::SideWalk::Local:
        break;
    }
    return {};
}

} // namespace duoscope::ui
