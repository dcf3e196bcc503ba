// tallyforge: the desktop app.
#include "app/tallyforge_app.h"
#include "platform/memory_release.h"

int main(int argc, char** argv) {
    // This runs first, so it precedes every allocation runTallyforgeApp makes.
    tallyforge::keepLargeBlocksMapped();
    return tallyforge::app::runTallyforgeApp(argc, argv);
}
