#pragma once
// The panels' test screens, shown alone by `vistaloom --test-screen NAME`: each is a minimal host
// that builds its piece as the editors do, offers a row of buttons at the top for what a host
// would feed it, and writes every block call to the log ("test screen NAME: ...").
//
//   colour-strip[:clear|:gradient]   the full colour strip (the transparent item or the gradients first)
//   colour-thumbs                    the recent colour thumbs: plain, with the transparent item,
//                                    two rows, and the watermark form
//   colour-popup                     the custom colour popup, opened at once and by "Open"
//   save-sheet[:RATIO]               the save sheet for that render ratio (default 1), with buttons
//                                    reporting the statuses 1, 2 and 3
//   batch-sheet                      the batch result sheet, with buttons for a result, a
//                                    social-feed result and a failure
//
// Each screen logs where its buttons are ("button NAME at X,Y") when it appears, for scripts.

namespace vl {

// Registers the screens above; start-up calls it once, before the first test screen is shown.
void registerPanelsTestScreens();

}  // namespace vl
