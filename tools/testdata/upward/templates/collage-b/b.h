#pragma once
#include "b_parts.h"
