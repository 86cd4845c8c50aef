#include "kit/Logging.h"
#include "visits/VisitWindow.h"

void PlainVisitWindow::pack(const VisitNet::Peer& peer, const QString& title) {
    (void)title;
    if (sendDefaultPack) sendDefaultPack(peer);
}

void PlainVisitWindow::reply(const QString& name, bool stranger, const QString& title) {
    (void)name;
    (void)stranger;
    (void)title;
    if (sendPlainReply) sendPlainReply();
}
