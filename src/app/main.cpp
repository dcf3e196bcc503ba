// tallyforge: the desktop app.
#include "app/tallyforge_app.h"

int main(int argc, char** argv) {
    return tallyforge::app::runTallyforgeApp(argc, argv);
}
