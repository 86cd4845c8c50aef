#pragma once

#include <QString>
#include <memory>
#include <optional>

namespace desk {

// Which physical layout the keyboard has: ISO boards have the extra key left of Z and the tall
// Return key; ANSI boards (and the rest) have neither.
enum class KeyboardKind { ansi, iso };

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

    // The kind an XKB keyboard model names: the 102- and 105-key PC models and the ISO variants of
    // other makers' models are ISO, the 101- and 104-key models ANSI; nothing when the name does not
    // say.
    static std::optional<KeyboardKind> kindOfModel(const QString& model);
};

class PretendKeyboardLayout final : public KeyboardLayout {
public:
    explicit PretendKeyboardLayout(KeyboardKind kind = KeyboardKind::ansi)
        : kind_(kind) {}
    KeyboardKind kind() const override { return kind_; }

private:
    KeyboardKind kind_;
};

// The X server's keyboard: the model of the rules the server was given (_XKB_RULES_NAMES on the root
// window), and when that does not say, whether the key left of Z has any symbols in the keymap.
class X11KeyboardLayout final : public KeyboardLayout {
public:
    // Nothing when no display answers.
    static std::unique_ptr<X11KeyboardLayout> read();
    KeyboardKind kind() const override { return kind_; }

    QString model;               // as the rules name it; empty when unset
    bool extraKeyMapped = false; // the key left of Z has symbols

private:
    KeyboardKind kind_ = KeyboardKind::ansi;
};

} // namespace desk
