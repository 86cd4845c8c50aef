#pragma once

#include "kit/FlakesNode.h"
#include "kit/SpriteNode.h"
#include "kit/Texture.h"

#include <QImage>
#include <QPointF>
#include <QRect>
#include <random>
#include <vector>

// Where and how the test snow falls.
struct SnowField {
    double width = 160;       // the flakes are made at x in 0...width
    double top = 134;         // and at this y
    double bigChance = 0.25;  // of a 6-point flake at alpha 0.9 (else 3 points at 0.65), each drawn apart
    double slowest = 3;       // points a step
    double speedRange = 9;    // points a step above the slowest
    double sway = 1;          // points a step, the whole range across
    double floor = 10;        // below this y a flake fades
    double fadePerStep = 0.2; // of its alpha
};

// Snow for the renderer's tests, seeded: flakes made along the top of a field, falling by their own
// speed with a sideways sway, fading out once they reach the floor.
class FallingSnow {
public:
    explicit FallingSnow(SnowField field = {})
        : field_(field) {}

    void add(kit::FlakesNode& node, int count) {
        for (int k = 0; k < count; ++k)
            falling_.push_back({node.newId(),
                                {unit_(random_) * field_.width, field_.top},
                                unit_(random_) < field_.bigChance ? 6.0 : 3.0,
                                unit_(random_) < field_.bigChance ? 0.9 : 0.65,
                                field_.slowest + unit_(random_) * field_.speedRange});
    }

    // Every flake one step on; those faded out are gone.
    void step(kit::FlakesNode& node) {
        auto& list = node.change();
        list.clear();
        std::erase_if(falling_, [&](Falling& f) {
            f.at += QPointF(unit_(random_) * field_.sway - field_.sway / 2, -f.speed);
            if (f.at.y() < field_.floor) f.alpha -= field_.fadePerStep;
            if (f.alpha <= 0) return true;
            list.push_back({f.at, f.side, f.alpha, f.id});
            return false;
        });
    }

private:
    SnowField field_;
    struct Falling {
        quint64 id;
        QPointF at;
        double side, alpha, speed;
    };
    std::vector<Falling> falling_;
    std::mt19937 random_{15};
    std::uniform_real_distribution<double> unit_{0, 1};
};

// An opaque orange sprite of `size` with a see-through `hole`, for the snow to fall behind and show
// through in the middle.
inline kit::SpriteNode::Ptr holedSprite(QSize size, const QRect& hole) {
    QImage picture(size, QImage::Format_ARGB32_Premultiplied);
    picture.fill(QColor(250, 120, 0));
    for (int y = hole.top(); y <= hole.bottom(); ++y)
        for (int x = hole.left(); x <= hole.right(); ++x)
            picture.setPixel(x, y, 0);
    return kit::SpriteNode::make(kit::Texture::fromImage(picture));
}
