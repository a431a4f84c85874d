#pragma once
// The catalogue's test screens (vistaloom --test-screen NAME): "catalogue" shows the phone's
// catalogue full screen with a search field above the list (text searches the list, an empty
// field ends the search), "catalogue-ipad" the 180-point tablet sidebar and "catalogue-search"
// the search popup's catalogue under a text field whose every change searches. Each reports every
// choice to the log: "test screen NAME: chose TYPE at row ROW".

namespace vl {

void registerCatalogueTestScreens();

}  // namespace vl
