// Whether the program renders an event file without a window (batch
// rendering). Messages that only inform are left out then; the batch
// renderer switches it on before it plays and off after.
#pragma once

bool isBatchRendering();
// Returns the previous setting. User-interface thread only.
bool setBatchRendering(bool on);
