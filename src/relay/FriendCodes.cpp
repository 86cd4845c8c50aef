#include "relay/FriendCodes.h"

#include <QRandomGenerator>
#include <QStringList>

namespace FriendCodes {

QString make() {
    static const QStringList words{
        "OTTER", "BADGER", "HERON", "MAGPIE", "PIGEON", "FOX",  "HARE", "MOLE", "STOAT", "WREN",  "ROBIN",
        "FINCH", "TOAD",   "NEWT",  "VOLE",   "OWL",    "LARK", "PLUM", "PEAR", "FIG",   "KALE",  "LEEK",
        "BEAN",  "TOAST",  "SCONE", "BUN",    "JAM",    "TEA",  "MOSS", "FERN", "OAK",   "ASH",   "ELM",
        "PINE",  "REED",   "COVE",  "DUNE",   "FELL",   "GLEN", "MOOR", "TARN", "BROOK", "CLOUD", "FROST",
        "EMBER", "COMET",  "ORBIT", "PIXEL",  "HORN",   "TAIL", "PAW",  "BOOT", "KITE",  "DRUM"};
    // No 0/O or 1/I after the digit, so a code read aloud is typed right.
    static const QString rest = QStringLiteral("ABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    auto* random = QRandomGenerator::system();
    QString code = words[random->bounded(int(words.size()))] + u'-';
    code += QChar(u'2' + random->bounded(8));
    for (int i = 0; i < 3; ++i)
        code += rest[random->bounded(int(rest.size()))];
    return code;
}

} // namespace FriendCodes
