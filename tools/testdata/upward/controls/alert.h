#pragma once
#include "platform/ui/view.h"
#include "toolkit/prompt.h"
#include "app/shell/window_manager.h"
