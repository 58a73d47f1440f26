// The lower half reaching into the upper half.
#  include "base/Base.h"
#include "app/core/Core.h"
#include "app/cli/Cli.h"
