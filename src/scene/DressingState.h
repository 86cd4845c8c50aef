#pragma once

class Achievements;

// Putting his clothes and sticker rewards on (ZibSceneDressing.cpp).
struct DressingState {
    Achievements* stickers = nullptr; // the sticker store to read; unset, the shared one
};
