#pragma once

#include "world/Thing.h"

#include <QDate>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

// His shop and the chaos menu, and the thing menu (ZibSceneShop.cpp).
struct ShopState {
    // One row of the shop: a thing kind's key, the row's title and the price in points.
    struct Row {
        QString key;
        QString title;
        int cost;
    };
    struct Section {
        QString name;
        std::vector<Row> rows;
    };

    ShopState() = default;
    ShopState(const ShopState&) = delete;
    ShopState& operator=(const ShopState&) = delete;
    ~ShopState() { delete open; }

    Thing::Ptr menuThing; // the thing whose menu opened last
    QPointer<QMenu> open; // the menu on screen, if any
    // Today's local date; tests set their own.
    std::function<QDate()> today = [] { return QDate::currentDate(); };
    // Shows a built menu. Unset, it pops up at the pointer and deletes itself when closed.
    std::function<void(QMenu*)> popup;
    // Builds the "Send him visiting" submenu under `parent`; set by the visit wiring.
    std::function<QMenu*(QMenu* parent)> visitSubmenu;
    // Gone with the scene; callbacks that outlive a frame check it.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
