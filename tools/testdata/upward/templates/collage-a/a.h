#pragma once
#include "templates/collage-b/b.h"
#include "canvas/lab_base_view.h"
