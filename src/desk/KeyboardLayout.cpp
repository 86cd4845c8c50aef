#include "desk/KeyboardLayout.h"

#include "kit/Logging.h"

#include <QStringList>
#include <cstdlib>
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

// The key left of Z: evdev KEY_102ND, plus the X offset of 8.
constexpr xcb_keycode_t extraKeyCode = 86 + 8;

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
    auto result = std::unique_ptr<X11KeyboardLayout>(new X11KeyboardLayout);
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

    if (extraKeyCode >= setup->min_keycode && extraKeyCode <= setup->max_keycode) {
        Reply<xcb_get_keyboard_mapping_reply_t> map(
            xcb_get_keyboard_mapping_reply(c, xcb_get_keyboard_mapping(c, extraKeyCode, 1), nullptr));
        if (map) {
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
            const int count = xcb_get_keyboard_mapping_keysyms_length(map.get());
            for (int i = 0; i < count; ++i)
                if (syms[i] != 0) result->extraKeyMapped = true;
        }
    }
    xcb_disconnect(c);

    result->kind_ =
        kindOfModel(result->model).value_or(result->extraKeyMapped ? KeyboardKind::iso : KeyboardKind::ansi);
    qCInfo(logDesk) << "keyboard model" << result->model << "extra key" << result->extraKeyMapped << "->"
                    << (result->kind_ == KeyboardKind::iso ? "ISO" : "ANSI");
    return result;
}

} // namespace desk
