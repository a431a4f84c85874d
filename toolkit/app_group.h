#pragma once
// Configuration shared by the application and its plug-ins: the app group (the shared settings
// suite and container, see base::UserDefaults::suite and base::paths::groupContainerDirectory)
// and the application's URL scheme.

namespace vl {

// Names the shared settings suite of the application and its plug-ins.
inline constexpr char kAppGroupIdentifier[] = "group.app.vistaloom";
// The application's bundle identifier (its Info.json "CFBundleIdentifier"); the photo-editing
// plug-in names its adjustment data's format with it.
inline constexpr char kAppBundleIdentifier[] = "app.vistaloom";
// The application's URL scheme; an address whose text contains "zirazerededu:" hands shared
// photos over.
inline constexpr char kURLScheme[] = "zirazerededu";
// The shared-photo inbox: an array of file names in the app group container, under this key of
// the shared suite, written by the share plug-in.
inline constexpr char kSharedPhotoInboxKey[] = "zirazerededu-share";

}  // namespace vl
