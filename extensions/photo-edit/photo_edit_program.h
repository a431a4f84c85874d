#pragma once
// vistaloom-photo-edit: the photo-editing plug-in run on one picture file.
//
//   vistaloom-photo-edit (--finish | --cancel) [--output FILE] PICTURE
//
// The picture is opened as the library would hand it over: a placeholder, the upright picture fitted
// into the device screen's pixels (never enlarged), and the full-size picture, which the export
// crops from. Prior adjustment data beside the picture is offered and declined. --finish renders
// the mock-up in its starting state once the blurred background is ready and writes the result
// (edit_output.h); --cancel ends without output.
//
// Standard output gets one line per event:
//   input PATH SIZE bytes WIDTHxHEIGHT TYPE
//   adjustment offered IDENTIFIER VERSION: declined
//   done OUTPUT WIDTHxHEIGHT IDENTIFIER VERSION PAYLOAD-BYTES
//   cancelled
//   failed: REASON                       (exit 1)
// A picture that is missing, a video or unreadable exits with 2, as does a bad command line.

#include <iosfwd>

namespace vl::photoedit {

int runPhotoEditProgram(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace vl::photoedit
