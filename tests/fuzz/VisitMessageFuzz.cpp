// Fuzz target for the visit record decoder: any bytes from a peer must decode to nothing or to a clean
// record that survives its own wire form, without a crash, a leak or a sanitizer report.

#include "visits/VisitMessage.h"
#include "visits/VisitText.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "visit record property broken: %s\n", what);
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto m = VisitMessage::decode(bytes)) {
        check(size <= size_t(VisitMessage::maxBytes), "decoded more than the line limit");
        // A name cut at 20 characters may end in a blank that a second cleaning trims; a third changes
        // nothing more.
        const VisitMessage twice = m->cleaned();
        check(twice.cleaned() == twice, "cleaning does not settle");
        check(VisitMessage::kinds().contains(m->kind), "unknown kind decoded");
        check(!m->colour || (*m->colour >= 0 && *m->colour <= 0xFFFFFF), "colour out of range");
        check(!m->events || m->events->size() <= VisitMessage::maxEvents, "too many events");
        const VisitMessage sent = m->fitted();
        const QByteArray wire = sent.encode();
        check(wire.size() <= VisitMessage::maxBytes, "a sent record is over the line limit");
        check(!wire.contains('\n'), "a sent record holds a line feed");
        const auto again = VisitMessage::decode(wire);
        check(again && *again == sent.cleaned(), "a sent record does not read back the same");
    }
    // The same bytes as a name and a note.
    const QString text = QString::fromUtf8(bytes);
    check(VisitText::characters(VisitMessage::tidyName(text)).size() <= VisitMessage::nameCharacters,
          "name too long");
    if (const auto note = VisitMessage::tidyNote(text)) {
        check(VisitText::characters(*note).size() <= VisitMessage::noteCharacters, "note too long");
        for (QChar c : *note)
            check(c.category() != QChar::Other_Control, "control character in a note");
    }
    return 0;
}
