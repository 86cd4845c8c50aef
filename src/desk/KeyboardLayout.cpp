#include "desk/KeyboardLayout.h"

#include "kit/Logging.h"

#include <QStringList>
#include <cstdlib>
#include <vector>
#include <xcb/xcb.h>

namespace desk {

namespace {

std::unique_ptr<KeyboardLayout>& sharedSlot() {
    static std::unique_ptr<KeyboardLayout> slot;
    return slot;
}

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, FreeDeleter>;

// X key codes are evdev's plus 8. The key left of Z (KEY_102ND), left of 1 (KEY_GRAVE) and the
// backslash key (KEY_BACKSLASH).
constexpr xcb_keycode_t extraKeyCode = 86 + 8;
constexpr xcb_keycode_t leftOfOneCode = 41 + 8;
constexpr xcb_keycode_t backslashCode = 43 + 8;

// The symbols of one key, every group and level; empty when the server has none for it.
std::vector<xcb_keysym_t> symbolsOf(xcb_connection_t* c, const xcb_setup_t* setup, xcb_keycode_t key) {
    if (key < setup->min_keycode || key > setup->max_keycode) return {};
    Reply<xcb_get_keyboard_mapping_reply_t> map(
        xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, key, 1), nullptr));
    if (!map) return {};
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
    return std::vector<xcb_keysym_t>(syms, syms + xcb_get_keyboard_mapping_keysyms_length(map.get()));
}

} // namespace

KeyboardLayout& KeyboardLayout::shared() {
    auto& slot = sharedSlot();
    if (!slot) {
        if (auto x = X11KeyboardLayout::read())
            slot = std::move(x);
        else
            slot = std::make_unique<PretendKeyboardLayout>();
    }
    return *slot;
}

void KeyboardLayout::install(std::unique_ptr<KeyboardLayout> layout) {
    sharedSlot() = std::move(layout);
}

std::optional<KeyboardKind> KeyboardLayout::kindOfModel(const QString& model) {
    const QString m = model.trimmed().toLower();
    if (m.isEmpty()) return std::nullopt;
    if (m == QLatin1String("pc102") || m == QLatin1String("pc105") || m.startsWith(QLatin1String("pc105")) ||
        m.endsWith(QLatin1String("_iso")) || m.endsWith(QLatin1String("iso")))
        return KeyboardKind::iso;
    if (m == QLatin1String("pc101") || m == QLatin1String("pc104") || m.startsWith(QLatin1String("pc104")) ||
        m.endsWith(QLatin1String("_ansi")) || m.endsWith(QLatin1String("ansi")))
        return KeyboardKind::ansi;
    return std::nullopt;
}

std::unique_ptr<X11KeyboardLayout> X11KeyboardLayout::read() {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return nullptr;
    }
    auto result = std::make_unique<X11KeyboardLayout>();
    const xcb_setup_t* setup = xcb_get_setup(c);
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    for (int i = 0; i < screenNumber && screens.rem; ++i)
        xcb_screen_next(&screens);

    // "_XKB_RULES_NAMES": rules, model, layout, variant and options, each ended by a zero byte.
    const char name[] = "_XKB_RULES_NAMES";
    Reply<xcb_intern_atom_reply_t> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr));
    if (atom && atom->atom != XCB_ATOM_NONE && screens.rem) {
        Reply<xcb_get_property_reply_t> names(xcb_get_property_reply(
            c, xcb_get_property(c, 0, screens.data->root, atom->atom, XCB_ATOM_STRING, 0, 1024), nullptr));
        if (names && names->format == 8) {
            const QByteArray bytes(static_cast<const char*>(xcb_get_property_value(names.get())),
                                   xcb_get_property_value_length(names.get()));
            const QList<QByteArray> parts = bytes.split('\0');
            if (parts.size() > 1) result->model = QString::fromLatin1(parts[1]);
        }
    }

    for (const xcb_keysym_t sym : symbolsOf(c, setup, extraKeyCode))
        if (sym != 0) result->extraKeyMapped = true;
    // Each key's first symbol: what it types unshifted in the first group.
    const auto firstTyped = [&](xcb_keycode_t key) {
        const std::vector<xcb_keysym_t> syms = symbolsOf(c, setup, key);
        return syms.empty() ? QString() : typed(syms.front());
    };
    result->caps_ = {firstTyped(leftOfOneCode), firstTyped(extraKeyCode), firstTyped(backslashCode)};
    xcb_disconnect(c);

    result->kind_ =
        kindOfModel(result->model).value_or(result->extraKeyMapped ? KeyboardKind::iso : KeyboardKind::ansi);
    qCInfo(logDesk) << "keyboard model" << result->model << "extra key" << result->extraKeyMapped << "->"
                    << (result->kind_ == KeyboardKind::iso ? "ISO" : "ANSI") << "caps"
                    << result->caps_.leftOfOne << result->caps_.leftOfZ << result->caps_.backslash;
    return result;
}

QString X11KeyboardLayout::typed(quint32 keysym) {
    // The dead accents type their mark once the next key comes; the cap shows the mark.
    switch (keysym) {
    case 0xfe50: // dead_grave
        return QStringLiteral("`");
    case 0xfe51: // dead_acute
        return QString(QChar(0x00B4));
    case 0xfe52: // dead_circumflex
        return QStringLiteral("^");
    case 0xfe53: // dead_tilde
        return QStringLiteral("~");
    case 0xfe57: // dead_diaeresis
        return QString(QChar(0x00A8));
    default:
        break;
    }
    // Latin-1 symbols are their own code points; the rest of Unicode is 0x01000000 plus the code point.
    char32_t point = 0;
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        point = keysym;
    else if (keysym >= 0x01000100 && keysym <= 0x0110ffff)
        point = keysym - 0x01000000;
    return point ? QString::fromUcs4(&point, 1) : QString();
}

} // namespace desk
