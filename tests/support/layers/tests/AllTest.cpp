// Tests include every layer.
#include "app/cli/Cli.h"
#include "base/Bad.cpp"
