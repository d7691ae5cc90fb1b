#pragma once

// The reader's widgets take their roles from the application's one
// accessibility factory.
#include "ui/widgets/accessible_roles.h"
