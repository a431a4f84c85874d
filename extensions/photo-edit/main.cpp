// vistaloom-photo-edit: the photo-editing plug-in, run by the host on one picture file
// (platform/host/photo_editing_extension.h).
#include "extensions/photo-edit/photo_editing_view_controller.h"
#include "platform/base/bundle.h"
#include "platform/host/photo_editing_extension.h"
#include "platform/ui/view_controller.h"

int main(int argc, char** argv) {
    // Its own resources: the bundle beside the program, or the folder the variable names.
    base::Bundle::setMainBundleName("RetouchDeskPlugins.bundle", "VISTALOOM_PHOTO_EDIT_RESOURCES");
    host::PhotoEditingExtension extension;
    extension.principalClass = vl::photoedit::kPrincipalClassName;
    extension.displayName = "Vistaloom Device Mock-up";
    extension.makePrincipal = [] { return ui::makeController<vl::photoedit::PhotoEditingViewController>(); };
    extension.maxLongSide = vl::photoedit::kExportLongSide;
    return host::runPhotoEditingExtension(argc, argv, extension);
}
