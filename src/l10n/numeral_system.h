#pragma once

// The numeral system is one of the application's stored records.
#include "domain/numeral_system.h"
