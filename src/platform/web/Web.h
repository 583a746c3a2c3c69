// What the browser's own files share: the page's input (WebInput.cpp), the
// game pad (WebPad.cpp) and the main loop's turns with the browser
// (WebFrames.cpp). Web.cpp puts them together behind Platform.h.
#pragma once

// Has the page's input ready to be handed over (Module.sendInput) from now on.
void ListenToThePage();
// Queues in SDL's queue what the page sent since the last call.
void ReadPageInput();

// Queues the changes of what the pad holds since the last call.
void ReadPad();
// True while a pad with the standard mapping is connected.
bool PadPresent();
