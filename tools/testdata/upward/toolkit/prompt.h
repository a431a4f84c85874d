#pragma once
#include "controls/alert.h"
#include "app/shell/window_manager.h"
