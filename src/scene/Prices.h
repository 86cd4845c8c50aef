#pragma once

// The fixed prices, in points, of what the shop sells beside things: the party hat and the four paid
// pranks. Things are priced in their stock rows (ZibScene::stock(), rare(), seasonal()). The shop menu,
// the menu panel and the purchases themselves all read these.
namespace Prices {

inline constexpr int hat = 800;
inline constexpr int windUp = 30;
inline constexpr int shoot = 100;
inline constexpr int piano = 200;
inline constexpr int bomb = 400;

} // namespace Prices
