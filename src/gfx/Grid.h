// The playfield's grid as it lies on the screen: 8 columns and 6 rows of 36-pixel
// cells from the top-left corner. Here, not beside the cell encoding, so the
// cursor can move over the grid without knowing what a cell holds.
#pragma once

enum { GridColumns = 8, GridRows = 6, TileSize = 36 };
