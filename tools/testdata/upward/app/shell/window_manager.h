#pragma once
#include "platform/ui/view.h"
