// Shop data for the list and home page checks: a long catalogue for paging and a choice of banners.
#pragma once

#include "demo_data.h"

#include <QByteArray>

// Replaces the shop's items with `count` plain ones (frames and wallpapers by turns, every third on sale),
// most sold first in their order, with ids "b1", "b2", ...
void useShopCatalogue(DemoData& data, int count);

// Adds `count` items with ids "g1", "g2", ... titled "Товар N": every kind and rarity by turns, some in each
// collection, prices from free to a few thousand, some on sale, new, featured, limited, switched off or
// outside their sale window; their pictures are stored with them. The shop and console benchmarks use it.
void addGeneratedShopItems(DemoData& data, int count);

// A 1 × 1 GIF of two frames (red, blue) that loops for ever: the smallest animated picture.
QByteArray loopingGif();

// Makes exactly `count` collections (up to three) featured: the home page shows that many banners.
void setShopBanners(DemoData& data, int count);

// Items for the item sheet's states: "i40", a frame taken off sale; "i41", a cover whose answers carry no
// viewer's price (the server charges the final one, 60).
void addSheetItems(DemoData& data);
