#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace desk {

// Which physical layout the keyboard has: ISO boards have the extra key left of Z and the tall
// Return key; ANSI boards (and the rest) have neither.
enum class KeyboardKind { ansi, iso };

// What the layout types, unshifted, on the keys whose caps differ most between layouts and makers: the
// key left of 1, the extra key of ISO boards (left of Z) and the backslash key (above Return on ANSI
// boards, beside it on ISO ones). Empty where it is not known.
struct Keycaps {
    QString leftOfOne, leftOfZ, backslash;
    bool operator==(const Keycaps&) const = default;
};

// Tells the physical keyboard's layout type. One facility with a pretend stand-in for tests and
// previews; the X11 one reads the server's keyboard description once.
class KeyboardLayout {
public:
    virtual ~KeyboardLayout() = default;

    // The process-wide source, made on first use: the X11 reader when a display answers, else a
    // pretend ANSI board.
    static KeyboardLayout& shared();
    // Replaces the shared source (tests, previews). A null pointer goes back to choosing on next use.
    static void install(std::unique_ptr<KeyboardLayout> layout);

    virtual KeyboardKind kind() const = 0;
    virtual Keycaps keycaps() const { return {}; }

    // The kind an XKB keyboard model names: the 102- and 105-key PC models and the ISO variants of
    // other makers' models are ISO, the 101- and 104-key models ANSI; nothing when the name does not
    // say.
    static std::optional<KeyboardKind> kindOfModel(const QString& model);
};

class PretendKeyboardLayout final : public KeyboardLayout {
public:
    explicit PretendKeyboardLayout(KeyboardKind kind = KeyboardKind::ansi, Keycaps caps = {})
        : kind_(kind)
        , caps_(std::move(caps)) {}
    KeyboardKind kind() const override { return kind_; }
    Keycaps keycaps() const override { return caps_; }

private:
    KeyboardKind kind_;
    Keycaps caps_;
};

// The X server's keyboard: the model of the rules the server was given (_XKB_RULES_NAMES on the root
// window), and when that does not say, whether the key left of Z has any symbols in the keymap; the caps
// are what the keymap's first symbols of those keys type.
class X11KeyboardLayout final : public KeyboardLayout {
public:
    // Nothing when no display answers.
    static std::unique_ptr<X11KeyboardLayout> read();
    KeyboardKind kind() const override { return kind_; }
    Keycaps keycaps() const override { return caps_; }

    // The character a key symbol types: Latin-1 and Unicode symbols, and the dead accents as their
    // marks; empty for the rest (function keys, unknown symbols).
    static QString typed(quint32 keysym);

    QString model;               // as the rules name it; empty when unset
    bool extraKeyMapped = false; // the key left of Z has symbols

private:
    KeyboardKind kind_ = KeyboardKind::ansi;
    Keycaps caps_;
};

} // namespace desk
