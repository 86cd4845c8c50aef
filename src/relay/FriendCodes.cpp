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
    // Nothing after the digit that looks like something else in the pixel font or read aloud: no 0 or O,
    // 1 or I, and of Z/2, S/5 and B/8 only the digits (a Z or an S typed is read as the digit).
    static const QString rest = QString::fromLatin1(alphabet);
    auto* random = QRandomGenerator::system();
    QString code = words[random->bounded(int(words.size()))] + u'-';
    code += QChar(u'2' + random->bounded(8));
    for (int i = 0; i < 3; ++i)
        code += rest[random->bounded(int(rest.size()))];
    return code;
}

} // namespace FriendCodes
