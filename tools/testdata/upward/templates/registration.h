#pragma once
#include "templates/collage-a/a.h"
