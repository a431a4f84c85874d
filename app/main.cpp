// Vistaloom: the program's entry point. Hands control to the desktop host, which runs the UI loop.
#include "app/application_setup.h"
#include "platform/host/desktop.h"

int main(int argc, char** argv) {
    return host::runDesktopApplication(argc, argv, [] { vl::installApplication(); });
}
