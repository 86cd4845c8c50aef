#pragma once

#include "gfx/Colours.h"

#include <QString>

// What a pixel body is drawn from: its body sprite and its own recolouring.
struct PixelLook {
    QString body;
    Colours colours;

    // The pet.
    static PixelLook main() { return {QStringLiteral("body"), {}}; }
    // Baz, the blue rival.
    static PixelLook rival() {
        return {QStringLiteral("body_baz"),
                {{u'b', 0x6FB3F2}, {u'd', 0x4A8FD8}, {u'l', 0xB5DBFF}, {u'c', 0xE6F4FF}, {u'f', 0x3F5F8A}}};
    }
};

enum class Face { angry, livid, content, scared, drunk, out, asleep, focused };

enum class ArmPose { rest, swing, up, flail, hold, dance, cradle };
