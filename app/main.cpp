// Vistaloom: the program's entry point. Hands an address to the instance that is already running,
// or starts the application on the desktop host, which runs the UI loop.
#include <memory>
#include <string>
#include <vector>

#include "app/application_setup.h"
#include "app/instance_channel.h"
#include "platform/base/dispatch.h"
#include "platform/base/log.h"
#include "platform/base/paths.h"
#include "platform/host/desktop.h"
#include "platform/services/desktop_wallpaper.h"
#include "platform/ui/application.h"
#include "app/shell/sd_iphone_version.h"

int main(int argc, char** argv) {
    // Making this run's temporary folder also removes the ones that runs killed earlier left.
    (void)base::paths::temporaryDirectory();
    // The window's title names the device as its maker does ("iPhone 13"), from the device table.
    host::setDeviceNameLookup([](const std::string& identifier) { return vl::SDiPhoneVersion::deviceName(identifier); });
    // Registered before the options are read: --help lists them, and a test-screen run shows one.
    vl::registerTestScreens();
    const std::vector<std::string> urls = vl::urlArguments(argc, argv);
    std::unique_ptr<vl::InstanceChannel> channel;
    // Runs without a window (snapshots, scripts, --help, --version, a command line that the host
    // refuses) neither listen nor hand over.
    const base::Result<host::Options> options = host::parseOptions(argc, argv);
    const bool windowed = options && !options->help && !options->version && host::checkOptions(*options) &&
                          !vl::isScriptedRun(argc, argv);
    // Scripted runs only log the programs that would set the desktop's wallpaper.
    services::DesktopWallpaper::setDryRun(vl::isScriptedRun(argc, argv));
    if (windowed) {
        const auto socketPath = vl::InstanceChannel::defaultSocketPath();
        auto listening = vl::InstanceChannel::listen(socketPath, [](const std::string& url) {
            base::DispatchQueue::main().async([url] { ui::Application::shared().handleIncomingURL({url, ""}); });
        });
        if (listening) {
            channel = std::move(*listening);
        } else if (vl::InstanceChannel::isRunning(socketPath) && !urls.empty()) {
            bool handedOver = true;
            for (const std::string& url : urls) {
                if (base::Status s = vl::InstanceChannel::send(socketPath, url); !s) {
                    base::log::warning(s.error() + "; starting a new window instead");
                    handedOver = false;
                    break;
                }
            }
            if (handedOver) return 0;
        } else if (!vl::InstanceChannel::isRunning(socketPath)) {
            base::log::warning(listening.error());
        }
    }
    // Test screens (--test-screen) run without installApplication; they find their registries here.
    vl::installFeatureRegistries();
    return host::runDesktopApplication(argc, argv, [&urls] { vl::installApplication(urls); });
}
