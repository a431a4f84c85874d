// vistaloom-photo-edit: the photo-editing plug-in on one picture file (photo_edit_program.h).
#include <iostream>

#include "extensions/photo-edit/photo_edit_program.h"

int main(int argc, char** argv) { return vl::photoedit::runPhotoEditProgram(argc, argv, std::cout, std::cerr); }
