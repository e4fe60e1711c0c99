// At the layer limit the commands that add a layer are off: duplicating
// stayed enabled there and did nothing.
#include <gtest/gtest.h>

#include "app/actionRules.h"

TEST(ActionRulesLayerLimit, DuplicateNeedsRoomForOneMoreLayer) {
    SActionGates g;
    g.ac = true;
    g.file = true;
    g.windowCount = 1;
    g.view = true;
    for (auto& row : g.edit)
        for (bool& v : row) v = true;
    g.single = g.raster = g.alpha = g.activeVisible = true;
    g.layerCount = 2;
    g.canLayerDelete = true;
    for (const bool room : {true, false}) {
        g.canLayerAdd = room;
        EXPECT_EQ(actionRule(ActLyrDup, g).enabled, room);
        EXPECT_EQ(actionRule(ActLyrNew, g).enabled, room);
        // Deleting never needs room.
        EXPECT_TRUE(actionRule(ActLyrDel, g).enabled);
    }
}
